// The files on POSIX: the permission bits of a file the streams create, the
// descriptors that the platform layer hands out, the files that a failed
// create leaves, and which terminals are one console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>

#include "expected.h"
#include "fault_seam.h"
#include "platform/platform_file.h"
#include "system_terms.h"
#include "test_files.h"
#include "textio/text_output_file.h"

namespace {

// A new file, and the target of a symbolic link that has none, are created
// for their owner alone, less the umask.
TEST(OpenOutput, CreatesTheFileForItsOwnerOnly) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  for (const Case& c : {Case{0, 0600}, Case{0277, 0400}}) {
    for (const char* name : {"new", "link"}) {
      SCOPED_TRACE(testing::Message() << name << " with umask " << std::oct << c.umask);
      TempDir dir;
      std::filesystem::create_symlink("target", dir.file("link"));
      const mode_t old_mask = umask(c.umask);
      {
        TextOutputFile output = open_output(dir.file(name).c_str());
        EXPECT_TRUE(stream_state(output) == clear);
      }
      umask(old_mask);
      struct stat status {};
      ASSERT_EQ(stat(dir.file(name).c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777U, c.mode);
    }
  }
}

// In a child whose standard streams are closed, both opens must still keep
// clear of descriptors 0 to 2, so that nothing meant for a standard stream
// can reach either file.
TEST(Descriptors, AnOpenFileNeverTakesAStandardStreamsPlace) {
  TempDir dir;
  const std::string name = dir.file("page.html");
  write_bytes(name, "text");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    const platform::OpenResult input = platform::open_for_reading(name.c_str());
    const platform::OpenResult output = platform::open_for_writing(dir.file("out.txt").c_str());
    const auto kept_clear = [](platform::FileHandle file) {
      const int fd = static_cast<int>(file.value);
      return fd > STDERR_FILENO && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    };
    _exit(kept_clear(input.file) && kept_clear(output.file) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// With standard output closed, a create whose descriptor cannot be kept
// leaves no file. A new name is removed again. A dangling link's open cannot
// tell whether it made the target, so the standard streams' numbers are held
// first: its descriptor needs no move, and where no number is free the open
// fails before it creates anything. Either way the closed streams' numbers
// are free again afterwards and the open ones stay open.
TEST(Descriptors, ACreateThatFailsLeavesNoFile) {
  struct Case {
    const char* name;
    const char* answer;   // the output's name
    const char* created;  // the file that the open creates
    Fault fault;
    int error;                         // 0 for an open that succeeds
    unsigned long descriptor_limit{};  // 0 for the limit that the tests have
    bool input_closed = false;         // standard input closed too
  };
  const Fault no_duplicate{Call::duplicate, 1, EMFILE, true};
  for (const Case& c : {
           Case{"new_name_that_cannot_move", "new.txt", "new.txt", no_duplicate, EMFILE},
           Case{"new_name_not_described", "new.txt", "new.txt", Fault{Call::describe, 1, cannot_describe},
                cannot_describe},
           Case{"dangling_link_needs_no_move", "link.txt", "target.txt", no_duplicate, 0},
           Case{"dangling_link_with_no_free_number", "link.txt", "target.txt",
                Fault{Call::open, 2, EMFILE, false, {}, "/"}, EMFILE},
           Case{"dangling_link_with_one_number_to_spare", "link.txt", "target.txt", no_duplicate, 0, 4},
           Case{"dangling_link_with_two_streams_closed", "link.txt", "target.txt", no_duplicate, 0, 5, true},
       }) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_symlink("target.txt", dir.file("link.txt"));
    const std::string answer = dir.file(c.answer);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(STDOUT_FILENO);
      if (c.input_closed) close(STDIN_FILENO);
      close_range(STDERR_FILENO + 1, ~0U, 0);
      const rlimit limit{c.descriptor_limit, c.descriptor_limit};
      if (c.descriptor_limit != 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
      FaultSeam faults;
      faults.plan(c.fault);
      const platform::OpenResult output = platform::open_for_writing(answer.c_str());
      const bool kept_clear = c.error != 0 || output.file.value > STDERR_FILENO;
      const auto is_open = [](int fd) { return fcntl(fd, F_GETFD) >= 0; };
      const bool streams_as_they_were =
          is_open(STDIN_FILENO) != c.input_closed && !is_open(STDOUT_FILENO) && is_open(STDERR_FILENO);
      _exit(output.error.code == c.error && kept_clear && streams_as_they_were ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::filesystem::exists(dir.file(c.created)), c.error == 0);
  }
}

// Two terminals are two consoles, and one terminal opened twice is one;
// terminals that cannot be described are taken for one.
TEST(Consoles, AreOneWhenTheyAreOneTerminal) {
  int masters[2];
  int terminals[2];
  for (int i = 0; i < 2; ++i) ASSERT_EQ(openpty(&masters[i], &terminals[i], nullptr, nullptr, nullptr), 0);
  const int again = open(ttyname(terminals[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  const auto same = [](int a, int b) { return platform::is_same_console({a}, {b}); };
  EXPECT_TRUE(same(terminals[0], again));
  EXPECT_FALSE(same(terminals[0], terminals[1]));
  {
    FaultSeam faults;
    faults.plan(Fault{Call::describe, 2, cannot_describe});
    EXPECT_TRUE(same(terminals[0], terminals[1]));
  }
  for (int fd : {again, masters[0], masters[1], terminals[0], terminals[1]}) close(fd);
}

}  // namespace
