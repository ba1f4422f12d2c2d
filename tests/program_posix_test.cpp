// The program end to end in what only POSIX systems have: symbolic links,
// devices, permission bits, FIFOs, and standard streams that are closed,
// non-blocking, failing or the output file itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "page_folder.h"
#include "program_runner.h"
#include "test_files.h"

// gcc says so with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif

namespace {

void links_to_page(const PageFolder& f) {
  std::filesystem::create_symlink("in.html", f.file("soft.html"));
  std::filesystem::create_hard_link(f.file("in.html"), f.file("hard.html"));
}

void dangling_link(const PageFolder& f) { std::filesystem::create_symlink("target.txt", f.file("link.txt")); }

class PosixFileCases : public testing::TestWithParam<FailureCase> {};

TEST_P(PosixFileCases, EndWithTheirStatusLineAndFiles) { expect_run_as_described(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Runs, PosixFileCases,
    testing::Values(
        FailureCase{"same_file_by_links", links_to_page, "soft.html hard.html\n", 1,
                    error_line("hard.html", "input file is also the output file"), nullptr, nullptr},
        FailureCase{"full_device", no_set_up, "in.html /dev/full\n", 1,
                    error_line("/dev/full", "write error", "No space left on device"), nullptr, nullptr},
        FailureCase{"read_error", no_set_up, "/proc/self/mem out.txt\n", 1,
                    error_line("/proc/self/mem", "read error", "Input/output error"), "out.txt", ""},
        FailureCase{"null_device_as_both", no_set_up, "/dev/null /dev/null\n", 0, "", nullptr, nullptr},
        FailureCase{"dangling_link_as_output_creates_its_target", dangling_link, "in.html link.txt\n", 0, "",
                    "target.txt", links.c_str()}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(Permissions, FilesTheUserMayNotUseAreReported) {
  struct Case {
    const char* answers;
    std::string err;
  };
  for (const Case& c : {Case{"locked.html out.txt\n", error_line("locked.html", "Permission denied")},
                        Case{"in.html locked.html\n", error_line("locked.html", "Permission denied")}}) {
    SCOPED_TRACE(c.answers);
    PageFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(folder.file("in.html"), std::filesystem::perms::all);
    write_bytes(folder.file("locked.html"), page);
    std::filesystem::permissions(folder.file("locked.html"), std::filesystem::perms::none);
    const ProgramRun run = run_program(folder.path(), c.answers, {.as_nobody = true});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(folder.exists("out.txt"));
    std::filesystem::permissions(folder.file("locked.html"), std::filesystem::perms::owner_read);
    EXPECT_EQ(read_bytes(folder.file("locked.html")), page);
  }
}

TEST(Fifo, OutputToAFifoReachesItsReader) {
  PageFolder folder;
  ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_bytes(folder.file("fifo")); });
  const ProgramRun run = run_program(folder.path(), "in.html fifo\n");
  reader.join();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(received, links);
}

// Opens a FIFO for writing once a reader has it open, and writes `bytes`;
// gives up after five seconds. A reader that has gone makes the write fail
// rather than raise SIGPIPE in the tests.
void feed_fifo(const std::string& name, const std::string& bytes) {
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int fd = -1;
  while ((fd = open(name.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (fd >= 0) {
    const ssize_t ignored = write(fd, bytes.data(), bytes.size());
    static_cast<void>(ignored);
    close(fd);
  }
}

// An output FIFO whose reader leaves after ten bytes: a write error like
// any other, with the prompts still written.
TEST(Fifo, AnOutputFifoWhoseReaderHasGoneIsAWriteError) {
  PageFolder folder;
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "<a href=\"http://example.com/" + std::to_string(i) + "\">x</a>\r\n";
  write_bytes(folder.file("big.html"), big);
  ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = open(folder.file("fifo").c_str(), O_RDONLY | O_CLOEXEC);
    char first[10];
    if (fd >= 0 && read(fd, first, sizeof first) > 0) close(fd);
  });
  const ProgramRun run = run_program(folder.path(), "big.html fifo\n", {.deadline_ms = 10000});
  reader.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line("fifo", "write error", "Broken pipe"));
  EXPECT_EQ(run.out, prompts);
}

TEST(Fifo, AsBothFilesIsRefused) {
  PageFolder folder;
  ASSERT_EQ(mkfifo(folder.file("f").c_str(), 0600), 0);
  std::thread writer([&] { feed_fifo(folder.file("f"), page); });
  const ProgramRun run = run_program(folder.path(), "f f\n", {.deadline_ms = 5000});
  writer.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line("f", "input file is also the output file"));
  EXPECT_EQ(run.out, prompts);
}

// A FIFO that standard output writes to is refused as the input before the
// output is opened: the program holds that writer to its end, so reading
// the FIFO would wait for ever. No prompt goes into it.
TEST(Fifo, ThatStandardOutputWritesIsRefusedAsTheInput) {
  PageFolder folder;
  ASSERT_EQ(mkfifo(folder.file("f").c_str(), 0600), 0);
  std::string received = "not read";
  std::thread reader([&] { received = read_bytes(folder.file("f")); });
  const ProgramRun run =
      run_program(folder.path(), "f out.txt\n",
                  {.output_to = OutputTo::path, .deadline_ms = 5000, .output_path = folder.file("f")});
  reader.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line("f", "input file is also the standard output"));
  EXPECT_EQ(received, "");
  EXPECT_FALSE(folder.exists("out.txt"));
}

// A loop device over an image file, detached again when the object goes.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    FILE* losetup = popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
    if (losetup == nullptr) return;
    char name[256] = "";
    if (fgets(name, sizeof name, losetup) != nullptr) name_ = name;
    if (pclose(losetup) != 0) name_.clear();
    if (!name_.empty() && name_.back() == '\n') name_.pop_back();
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice() {
    if (!name_.empty()) {
      const int ignored = std::system(("losetup -d " + name_).c_str());
      static_cast<void>(ignored);
    }
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

TEST(BlockDevice, AsBothFilesIsRefusedByAnyNodeOfIt) {
  PageFolder folder;
  const std::string image = page + std::string(65536 - page.size(), '\0');
  write_bytes(folder.file("image"), image);
  const LoopDevice loop(folder.file("image"));
  if (loop.name().empty()) GTEST_SKIP() << "no loop device could be set up (it needs the superuser)";
  struct stat device {};
  ASSERT_EQ(stat(loop.name().c_str(), &device), 0);
  ASSERT_EQ(mknod(folder.file("node").c_str(), S_IFBLK | 0600, device.st_rdev), 0);
  for (const std::string& output : {loop.name(), folder.file("node")}) {
    SCOPED_TRACE(output);
    const ProgramRun run = run_program(folder.path(), loop.name() + " " + output + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, error_line(output, "input file is also the output file"));
  }
  EXPECT_EQ(read_bytes(folder.file("image")), image);
}

// Two loop devices are two files, though both are block devices: the page is
// read from the one and its list written at the start of the other.
TEST(BlockDevice, TwoDevicesAreTwoFiles) {
  PageFolder folder;
  write_bytes(folder.file("page.img"), page + std::string(65536 - page.size(), '\0'));
  write_bytes(folder.file("list.img"), std::string(65536, '\0'));
  const LoopDevice input(folder.file("page.img"));
  const LoopDevice output(folder.file("list.img"));
  if (input.name().empty() || output.name().empty()) {
    GTEST_SKIP() << "no two loop devices could be set up (it needs the superuser)";
  }
  const ProgramRun run = run_program(folder.path(), input.name() + " " + output.name() + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_bytes(folder.file("list.img")).substr(0, links.size() + 1), links + '\0');
}

TEST(BlockDevice, AsStandardOutputAndTheOutputIsRefused) {
  PageFolder folder;
  write_bytes(folder.file("image"), std::string(65536, '\0'));
  const LoopDevice loop(folder.file("image"));
  if (loop.name().empty()) GTEST_SKIP() << "no loop device could be set up (it needs the superuser)";
  const ProgramRun run = run_program(folder.path(), "in.html " + loop.name() + "\n",
                                     {.output_to = OutputTo::path, .output_path = loop.name()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line(loop.name(), "output file is also the standard output"));
}

// Two files on two file systems may have the same number: the device tells
// them apart, so the one is read and the other written.
TEST(SameFile, TheSameNumberOnTwoFileSystemsIsTwoFiles) {
  PageFolder folder;
  const std::string first = folder.file("first");
  const std::string second = folder.file("second");
  std::filesystem::create_directory(first);
  std::filesystem::create_directory(second);
  if (std::system(("mount -t tmpfs none " + first + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no file system could be mounted (it needs the superuser)";
  }
  if (std::system(("mount -t tmpfs none " + second + " 2>/dev/null").c_str()) != 0) {
    static_cast<void>(std::system(("umount " + first).c_str()));
    GTEST_SKIP() << "no second file system could be mounted";
  }
  write_bytes(first + "/page.html", page);
  write_bytes(second + "/links.txt", "");
  struct stat input {};
  struct stat output {};
  const bool same_number = stat((first + "/page.html").c_str(), &input) == 0 &&
                           stat((second + "/links.txt").c_str(), &output) == 0 &&
                           input.st_ino == output.st_ino;
  ProgramRun run{};
  if (same_number) run = run_program(folder.path(), "first/page.html second/links.txt\n");
  const std::string links_written = same_number ? read_bytes(second + "/links.txt") : "";
  static_cast<void>(std::system(("umount " + first + " " + second).c_str()));
  if (!same_number) GTEST_SKIP() << "this kernel numbers the files of the two file systems apart";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(links_written, links);
}

TEST(StandardInput, ThatCannotBeReadIsAReadError) {
  struct Case {
    InputFrom from;
    const char* path;
    std::string err;
  };
  std::vector<Case> cases{
      Case{InputFrom::path, "/", error_line("standard input", "read error", "Is a directory")}};
  // Under qemu-user through binfmt_misc, the program's file takes the
  // lowest free descriptor, so a closed standard input is that file.
  if (!under_emulator) {
    cases.push_back(
        Case{InputFrom::closed, "", error_line("standard input", "read error", "Bad file descriptor")});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    PageFolder folder;
    const ProgramRun run = run_program(folder.path(), "", {.input_from = c.from, .input_path = c.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "input html file:");
  }
}

// A 0x1A in standard input ends it for good, though more comes later.
TEST(StandardInput, AMarkEndsItForGood) {
  PageFolder folder;
  RunningProgram program(folder.path(), "", {.keep_input_open = true});
  program.send("in.html\x1a");
  program.wait_until_input_taken();
  // The program may be gone by now, and its pipe refuse the rest.
  const sighandler_t earlier = signal(SIGPIPE, SIG_IGN);
  try {
    program.send(" out.txt\n");
  } catch (const std::runtime_error&) {
  }
  static_cast<void>(signal(SIGPIPE, earlier));
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line("no output file name given"));
  EXPECT_FALSE(folder.exists("out.txt"));
}

TEST(StandardOutput, AFailedStandardOutputIsReportedLastWithTheListComplete) {
  struct Case {
    OutputTo to;
    const char* path;
    std::string answers;
    std::string err;
  };
  const std::string missing = error_line("missing.html", "No such file or directory");
  const std::string full = error_line("standard output", "write error", "No space left on device");
  const std::string closed = error_line("standard output", "write error", "Bad file descriptor");
  for (const Case& c : {Case{OutputTo::path, "/dev/full", "in.html out.txt\n", full},
                        Case{OutputTo::closed, "", "in.html out.txt\n", closed},
                        Case{OutputTo::path, "/dev/full", "missing.html out.txt\n", missing + full}}) {
    SCOPED_TRACE(c.answers + " to " + (c.path[0] == '\0' ? "a closed standard output" : c.path));
    PageFolder folder;
    const ProgramRun run = run_program(folder.path(), c.answers, {.output_to = c.to, .output_path = c.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    if (c.answers[0] == 'i') {
      EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
    }
  }
}

// With standard output closed and no descriptor to spare above the standard
// streams, a file that cannot be kept off descriptor 1 is not opened: the
// input with room for no descriptor, the output with room for the input's
// alone. An output so refused is neither created nor changed, and a dangling
// link's target is not created.
TEST(StandardOutput, ClosedWithNoDescriptorToSpareNamesTheLimit) {
#ifdef UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer runtime cannot start with three or four descriptors";
#endif
  if (under_emulator) GTEST_SKIP() << "qemu-user needs descriptors of its own to load the program";
  struct Case {
    const char* name;
    unsigned long limit;
    const char* output;      // the second answer
    const char* refused;     // the name in the error line
    const char* file;        // the file that the output would be
    const char* old_output;  // what that file holds before the run, or null for no file
  };
  for (const Case& c : {Case{"input", 3, "out.txt", "in.html", "out.txt", nullptr},
                        Case{"new_output", 4, "out.txt", "out.txt", "out.txt", nullptr},
                        Case{"old_output", 4, "out.txt", "out.txt", "out.txt", "old links"},
                        Case{"dangling_link", 4, "link.txt", "link.txt", "target.txt", nullptr}}) {
    SCOPED_TRACE(c.name);
    PageFolder folder;
    dangling_link(folder);
    if (c.old_output != nullptr) write_bytes(folder.file(c.file), c.old_output);
    const ProgramRun run = run_program(folder.path(), std::string("in.html ") + c.output + "\n",
                                       {.output_to = OutputTo::closed, .descriptor_limit = c.limit});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, error_line(c.refused, "Too many open files") +
                           error_line("standard output", "write error", "Bad file descriptor"));
    if (c.old_output != nullptr) {
      EXPECT_EQ(read_bytes(folder.file(c.file)), c.old_output);
    } else {
      EXPECT_FALSE(folder.exists(c.file));
    }
  }
}

TEST(StandardOutput, AGoneReaderEndsTheProgramBySigpipeUnlessItIsIgnoredOrBlocked) {
  struct Case {
    const char* name;
    bool ignored;
    bool blocked;
  };
  for (const Case& c :
       {Case{"default", false, false}, Case{"ignored", true, false}, Case{"blocked", false, true}}) {
    SCOPED_TRACE(c.name);
    PageFolder folder;
    const ProgramRun run = run_program(folder.path(), "in.html out.txt\n",
                                       {.output_to = OutputTo::gone_reader,
                                        .ignore_broken_pipe = c.ignored,
                                        .block_broken_pipe = c.blocked});
    const bool by_signal = !c.ignored && !c.blocked;
    EXPECT_EQ(run.status, by_signal ? 128 + SIGPIPE : 1);
    EXPECT_EQ(run.err, by_signal ? "" : error_line("standard output", "write error", "Broken pipe"));
    EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
  }
}

// A standard error whose reader has gone loses its lines, not the status
// and not the prompts.
TEST(StandardError, AGoneReaderLosesTheLinesButNotTheStatus) {
  struct Case {
    const char* answers;
    int status;
  };
  for (const Case& c : {Case{"missing.html out.txt\n", 1}, Case{"in.html out.txt\n", 0}}) {
    SCOPED_TRACE(c.answers);
    PageFolder folder;
    const ProgramRun run = run_program(folder.path(), c.answers, {.error_reader_gone = true});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, prompts);
  }
}

// Standard output or standard error that is the input file never changes it:
// standard output open for writing is refused before the output file is
// opened, and no line is written to standard error.
TEST(StandardStreams, ThatAreTheInputFileLeaveItUnchanged) {
  struct Case {
    const char* name;
    bool error_stream;  // the input is standard error, else standard output
    PathOpen open;
    std::string answers;
    int status;
    std::string err;      // standard error's pipe, when it is not the input
    bool output_written;  // out.txt holds the list
  };
  const std::string refused = error_line("in.html", "input file is also the standard output");
  for (const Case& c : {
           Case{"output_read_write", false, PathOpen::read_write, "in.html out.txt\n", 1, refused, false},
           Case{"output_appending", false, PathOpen::append, "in.html out.txt\n", 1, refused, false},
           Case{"output_read_only", false, PathOpen::read_only, "in.html out.txt\n", 1,
                error_line("standard output", "write error", "Bad file descriptor"), true},
           Case{"error_appending_failed_run", true, PathOpen::append, "in.html no/out.txt\n", 1, "", false},
           Case{"error_read_write_whole_run", true, PathOpen::read_write, "in.html out.txt\n", 0, "", true},
       }) {
    SCOPED_TRACE(c.name);
    PageFolder folder;
    ProgramOptions options;
    if (c.error_stream) {
      options.error_path = folder.file("in.html");
      options.error_open = c.open;
    } else {
      options.output_to = OutputTo::path;
      options.output_path = folder.file("in.html");
      options.output_open = c.open;
    }
    const ProgramRun run = run_program(folder.path(), c.answers, options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(read_bytes(folder.file("in.html")), page);
    if (c.output_written) {
      EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
    } else {
      EXPECT_FALSE(folder.exists("out.txt"));
    }
  }
}

// The pipe that standard output or standard error writes to is refused as
// the input before the output is opened, as the program holds its writer to
// its end and the read would wait for ever; when both streams write it,
// standard output is named. No prompt goes into the input.
TEST(StandardStreams, ThatArePipesTheInputWouldReadAreRefused) {
  struct Case {
    const char* name;
    const char* answers;
    OutputTo output_to;
    std::string err;
    std::string out;  // with one pipe for both, what that pipe took
  };
  const std::string output = error_line("/dev/stdout", "input file is also the standard output");
  for (const Case& c : {
           Case{"standard_output", "/dev/stdout out.txt\n", OutputTo::pipe, output, ""},
           Case{"standard_error", "/dev/stderr out.txt\n", OutputTo::pipe,
                error_line("/dev/stderr", "input file is also the standard error"), prompts},
           Case{"both", "/dev/stdout out.txt\n", OutputTo::error_pipe, output, output},
       }) {
    SCOPED_TRACE(c.name);
    PageFolder folder;
    const ProgramRun run =
        run_program(folder.path(), c.answers, {.output_to = c.output_to, .deadline_ms = 5000});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_FALSE(folder.exists("out.txt"));
  }
}

TEST(StandardOutput, AFullNonBlockingPipeIsWaitedOut) {
  PageFolder folder;
  RunningProgram program(folder.path(), "in.html out.txt\n", {.full_nonblocking_output = true});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string out = program.output_so_far(1000);
  const ProgramRun run = program.finish();
  out += run.out;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_GT(out.size(), prompts.size());
  EXPECT_EQ(out.substr(out.size() - prompts.size()), prompts);
  EXPECT_EQ(out.find_first_not_of('f'), out.size() - prompts.size());
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
}

TEST(StandardOutput, TheSameFileByAnyNameIsRefusedAndAPipeIsNot) {
  PageFolder folder;
  const ProgramRun file = run_program(folder.path(), "in.html /dev/stdout\n", {.output_to = OutputTo::file});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, error_line("/dev/stdout", "output file is also the standard output"));
  EXPECT_EQ(file.out, prompts);
  const ProgramRun pipe = run_program(folder.path(), "in.html /dev/stdout\n");
  EXPECT_EQ(pipe.status, 0);
  EXPECT_EQ(pipe.err, "");
  EXPECT_EQ(pipe.out, links + prompts);
}

void old_output(const PageFolder& f) { write_bytes(f.file("out.txt"), "old links"); }

class ClosedStandardStreams : public testing::TestWithParam<FailureCase> {};

// With standard output and standard error closed, nothing the program says
// may land in either file, whatever ends the run.
TEST_P(ClosedStandardStreams, LeaveBothFilesAsTheRunLeavesThem) {
  const FailureCase& c = GetParam();
  PageFolder folder;
  c.set_up(folder);
  const ProgramRun run =
      run_program(folder.path(), c.answers, {.output_to = OutputTo::closed, .close_standard_error = true});
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(read_bytes(folder.file("in.html")), page);
  if (c.contents != nullptr) {
    EXPECT_EQ(read_bytes(folder.file(c.output)), c.contents);
  } else {
    EXPECT_FALSE(folder.exists(c.output));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClosedStandardStreams,
    testing::Values(
        FailureCase{"a_whole_run", old_output, "in.html out.txt\n", 1, "", "out.txt", links.c_str()},
        FailureCase{"same_file", old_output, "in.html in.html\n", 1, "", "out.txt", "old links"},
        FailureCase{"missing_input", old_output, "missing.html out.txt\n", 1, "", "out.txt", "old links"},
        FailureCase{"no_output_name", no_set_up, "in.html\n", 1, "", "out.txt", nullptr},
        FailureCase{"name_too_long", no_set_up, std::string(300, 'n') + " out.txt\n", 1, "", "out.txt",
                    nullptr},
        FailureCase{"zero_byte", no_set_up, std::string("in.html out.txt\0", 16), 1, "", "out.txt", nullptr},
        FailureCase{"write_error", old_output, "in.html /dev/full\n", 1, "", "out.txt", "old links"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
