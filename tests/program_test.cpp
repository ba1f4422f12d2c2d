// The program end to end, as a user runs it: the answers it takes from
// standard input, what it writes where, and each failure it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "program_runner.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

const std::string prompts = "input html file:output file:";
const std::string page =
    "<html><a class=\"nav\" href=\"http://example.com/\">Home</a>\r\n"
    "<p>See <a href=\"http://example.org/x?a=1\">the\r\nlist</a>.</p>\r\n";
const std::string links = "http://example.com/\tHome\r\nhttp://example.org/x?a=1\tthe list\r\n";

// A folder holding the page as in.html.
struct PageFolder {
  PageFolder() { write_bytes(dir.file("in.html"), page); }
  std::string file(std::string_view name) const { return dir.file(name); }
  bool exists(std::string_view name) const { return std::filesystem::exists(dir.file(name)); }
  TempDir dir;
};

struct AnswerCase {
  const char* name;
  std::string input;
  int status;
  std::string err;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public testing::TestWithParam<std::tuple<AnswerCase, InputFrom>> {};

TEST_P(Answers, TakeTheFirstTwoWordsOfStandardInput) {
  const auto& [c, from] = GetParam();
  PageFolder folder;
  const ProgramRun run = run_program(folder.dir.path(), c.input, {.input_from = from});
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, prompts);
  if (c.status == 0) {
    EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
  } else {
    EXPECT_FALSE(folder.exists("out.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    StandardInput, Answers,
    testing::Combine(
        testing::Values(AnswerCase{"one_line", "in.html out.txt\n", 0, ""},
                        AnswerCase{"white_space_around", " \t in.html \r\n\r\n \t\v\f out.txt  \r\n", 0, ""},
                        AnswerCase{"more_words_ignored", "in.html out.txt extra words\nmore\n", 0, ""},
                        AnswerCase{"last_word_without_line_end", "in.html\nout.txt", 0, ""},
                        AnswerCase{"quotes_are_word_characters", "\"in.html\" out.txt\n", 1,
                                   "httplinks: \"in.html\": No such file or directory\n"},
                        AnswerCase{"high_bytes_are_word_characters", "in.html\x85\xa0 out.txt\n", 1,
                                   "httplinks: in.html\x85\xa0: No such file or directory\n"},
                        AnswerCase{"name_with_a_blank", "in html out.txt\n", 1,
                                   "httplinks: in: No such file or directory\n"},
                        AnswerCase{"nothing", "", 1, "httplinks: no input file name given\n"},
                        AnswerCase{"only_white_space", " \r\n\t\n", 1,
                                   "httplinks: no input file name given\n"},
                        AnswerCase{"one_word", "in.html\n", 1, "httplinks: no output file name given\n"},
                        AnswerCase{"mark_ends_standard_input", "in.html\x1aout.txt\n", 1,
                                   "httplinks: no output file name given\n"},
                        AnswerCase{"mark_before_first_word", "\x1ain.html out.txt", 1,
                                   "httplinks: no input file name given\n"}),
        testing::Values(InputFrom::pipe, InputFrom::file)),
    [](const testing::TestParamInfo<std::tuple<AnswerCase, InputFrom>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == InputFrom::pipe ? "_pipe" : "_file");
    });

TEST(Prompts, ReachAFileOrPipeTogetherAtExit) {
  for (OutputTo to : {OutputTo::pipe, OutputTo::file}) {
    PageFolder folder;
    const ProgramRun run = run_program(folder.dir.path(), "in.html out.txt\n", {.output_to = to});
    EXPECT_EQ(run.out, prompts);
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Prompts, WaitInTheBufferWhileTheProgramWaitsForAnAnswer) {
  PageFolder folder;
  RunningProgram program(folder.dir.path(), "in.html ", {.keep_input_open = true});
  EXPECT_EQ(program.output_so_far(300), "");
  program.send("out.txt\n");
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.out, prompts);
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
}

TEST(Prompts, FollowTheErrorLine) {
  PageFolder folder;
  const ProgramRun run =
      run_program(folder.dir.path(), "missing.html out.txt\n", {.output_to = OutputTo::error_pipe});
  EXPECT_EQ(run.out, "httplinks: missing.html: No such file or directory\n" + prompts);
}

TEST(Prompts, ArgumentsChangeNothing) {
  PageFolder folder;
  const ProgramRun run =
      run_program(folder.dir.path(), "in.html out.txt\n", {.arguments = {"--help", "other.html", "x.txt"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, prompts);
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
  EXPECT_FALSE(folder.exists("x.txt"));
}

TEST(LongNames, A255ByteNameIsTakenAndA256ByteOneRefusedAtOnce) {
  PageFolder folder;
  const std::string longest(255, 'n');
  std::filesystem::copy_file(folder.file("in.html"), folder.file(longest));
  const ProgramRun taken = run_program(folder.dir.path(), longest + " out.txt\n");
  EXPECT_EQ(taken.status, 0);
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);

  for (const std::string& answers : {longest + "n out2.txt\n", "in.html " + longest + "n\n"}) {
    const ProgramRun refused = run_program(folder.dir.path(), answers);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "httplinks: file name longer than 255 bytes\n");
    EXPECT_EQ(refused.out, answers[0] == 'n' ? "input html file:" : prompts);
    EXPECT_FALSE(folder.exists("out2.txt"));
  }
}

// A failure that a run can meet, set up in the page folder, with the line
// it must print and the contents that the output file must be left with.
struct FailureCase {
  const char* name;
  void (*set_up)(const PageFolder&);
  std::string answers;
  std::string err;
  const char* output;    // the file to look at afterwards, or null
  const char* contents;  // its contents then, or null when it must not exist
};

void nothing(const PageFolder& /*folder*/) {}
void old_output(const PageFolder& f) { write_bytes(f.file("out.txt"), "old links"); }
void sub_folder(const PageFolder& f) { std::filesystem::create_directory(f.file("sub")); }
void links_to_page(const PageFolder& f) {
  std::filesystem::create_symlink("in.html", f.file("soft.html"));
  std::filesystem::create_hard_link(f.file("in.html"), f.file("hard.html"));
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, AreReportedWithStatusOne) {
  const FailureCase& c = GetParam();
  PageFolder folder;
  c.set_up(folder);
  const ProgramRun run = run_program(folder.dir.path(), c.answers);
  EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, prompts);
  EXPECT_EQ(read_bytes(folder.file("in.html")), page);
  if (c.output != nullptr && c.contents != nullptr) {
    EXPECT_EQ(read_bytes(folder.file(c.output)), c.contents);
  } else if (c.output != nullptr) {
    EXPECT_FALSE(folder.exists(c.output));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Failures,
    testing::Values(
        FailureCase{"missing_input_leaves_output_alone", old_output, "missing.html out.txt\n",
                    "httplinks: missing.html: No such file or directory\n", "out.txt", "old links"},
        FailureCase{"missing_input_creates_nothing", nothing, "missing.html out.txt\n",
                    "httplinks: missing.html: No such file or directory\n", "missing.html", nullptr},
        FailureCase{"folder_as_input", sub_folder, "sub out.txt\n", "httplinks: sub: Is a directory\n",
                    "out.txt", nullptr},
        FailureCase{"output_in_missing_folder", nothing, "in.html nowhere/out.txt\n",
                    "httplinks: nowhere/out.txt: No such file or directory\n", "nowhere", nullptr},
        FailureCase{"folder_as_output", sub_folder, "in.html sub\n", "httplinks: sub: Is a directory\n",
                    nullptr, nullptr},
        FailureCase{"same_name", nothing, "in.html in.html\n",
                    "httplinks: in.html: input file is also the output file\n", nullptr, nullptr},
        FailureCase{"same_file_other_spelling", sub_folder, "in.html sub/../in.html\n",
                    "httplinks: sub/../in.html: input file is also the output file\n", nullptr, nullptr},
        FailureCase{"same_file_by_links", links_to_page, "soft.html hard.html\n",
                    "httplinks: hard.html: input file is also the output file\n", nullptr, nullptr},
        FailureCase{"full_device", nothing, "in.html /dev/full\n",
                    "httplinks: /dev/full: write error: No space left on device\n", nullptr, nullptr},
        FailureCase{"read_error", nothing, "/proc/self/mem out.txt\n",
                    "httplinks: /proc/self/mem: read error: Input/output error\n", "out.txt", ""},
        FailureCase{"null_device_output", nothing, "in.html /dev/null\n", "", nullptr, nullptr},
        FailureCase{"existing_output_emptied", old_output, "in.html out.txt\n", "", "out.txt", links.c_str()},
        FailureCase{"empty_input", [](const PageFolder& f) { write_bytes(f.file("empty.html"), ""); },
                    "empty.html out.txt\n", "", "out.txt", ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(Permissions, FilesTheUserMayNotUseAreReported) {
  struct Case {
    const char* answers;
    const char* err;
  };
  for (const Case& c : {Case{"locked.html out.txt\n", "httplinks: locked.html: Permission denied\n"},
                        Case{"in.html locked.html\n", "httplinks: locked.html: Permission denied\n"}}) {
    PageFolder folder;
    std::filesystem::permissions(folder.dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(folder.file("in.html"), std::filesystem::perms::all);
    write_bytes(folder.file("locked.html"), page);
    std::filesystem::permissions(folder.file("locked.html"), std::filesystem::perms::none);
    const ProgramRun run = run_program(folder.dir.path(), c.answers, {.as_nobody = true});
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
  const ProgramRun run = run_program(folder.dir.path(), "in.html fifo\n");
  reader.join();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(received, links);
}

}  // namespace
