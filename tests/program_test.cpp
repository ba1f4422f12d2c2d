// The program end to end, as a user runs it: the answers it takes from
// standard input, what it writes where, and each failure it reports.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "page_folder.h"
#include "program_runner.h"
#include "system_terms.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

// Runs the program in folders prepared for each case and compares its exit status, both output
// streams and the files left behind with what is expected. Two tables drive most of the variety:
// one pairs answers on standard input with the way they are delivered, the other pairs a folder
// set-up with answers and the expected end. The separate tests cover what a table row cannot show,
// such as timing, the order of the two streams, and files held open elsewhere. Expected texts
// shared between tests come from the included headers.
struct AnswerCase {
  const char* name;
  std::string input;
  int status;
  std::string err;
  std::string out = prompts;  // the prompts shown before the dialogue stopped
};

// A zero byte gives this same line in either answer; only the prompts shown by then differ.
const std::string zero_byte_line = error_line("file name contains a zero byte");

// The test library finds this by its name and argument type, and prints the case's name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public testing::TestWithParam<std::tuple<AnswerCase, InputFrom>> {};

TEST_P(Answers, TakeTheFirstTwoWordsOfStandardInput) {
  const auto& [c, from] = GetParam();
  PageFolder folder;
  const ProgramRun run = run_program(folder.path(), c.input, {.input_from = from});
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, c.out);
  // A failed run must not even create the output file, so every row with a non-zero status also
  // checks that the name was not opened for writing.
  if (c.status == 0) {
    EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
  } else {
    EXPECT_FALSE(folder.exists("out.txt"));
  }
}

// Each of the 15 rows runs once from a pipe and once from a file, 30 tests in all. Rows with a
// zero byte need the s suffix, because a plain literal would be cut at the first zero. The byte
// 0x1a ends the input wherever it stands: "in.html\x1aout.txt" leaves one word, so the output name
// is reported missing. Bytes such as 0x85 and 0xa0, blanks in some character sets, must stay part
// of the name. A zero byte counts only up to the end of the second word.
INSTANTIATE_TEST_SUITE_P(
    StandardInput, Answers,
    testing::Combine(
        testing::Values(
            AnswerCase{"one_line", "in.html out.txt\n", 0, ""},
            AnswerCase{"white_space_around", " \t in.html \r\n\r\n \t\v\f out.txt  \r\n", 0, ""},
            AnswerCase{"more_words_ignored", "in.html out.txt extra words\nmore\n", 0, ""},
            AnswerCase{"last_word_without_line_end", "in.html\nout.txt", 0, ""},
            AnswerCase{"quotes_are_word_characters", "\"in.html\" out.txt\n", 1,
                       error_line("\"in.html\"", reason(quoted_name_error))},
            AnswerCase{"high_bytes_are_word_characters", "in.html\x85\xa0 out.txt\n", 1,
                       error_line("in.html\x85\xa0", reason(no_such_file))},
            AnswerCase{"name_with_a_blank", "in html out.txt\n", 1, error_line("in", reason(no_such_file))},
            AnswerCase{"nothing", "", 1, error_line("no input file name given")},
            AnswerCase{"only_white_space", " \r\n\t\n", 1, error_line("no input file name given")},
            AnswerCase{"one_word", "in.html\n", 1, error_line("no output file name given")},
            AnswerCase{"mark_ends_standard_input", "in.html\x1aout.txt\n", 1,
                       error_line("no output file name given")},
            AnswerCase{"mark_before_first_word", "\x1ain.html out.txt", 1,
                       error_line("no input file name given")},
            AnswerCase{"zero_byte_in_second_answer", "in.html out.txt\0.bak\n"s, 1, zero_byte_line},
            AnswerCase{"zero_byte_in_first_answer", "\0x in.html\n"s, 1, zero_byte_line, "input html file:"},
            AnswerCase{"zero_byte_after_the_answers", "in.html out.txt \0\n"s, 0, ""}),
        testing::Values(InputFrom::pipe, InputFrom::file)),
    [](const testing::TestParamInfo<std::tuple<AnswerCase, InputFrom>>& info) {
      // The suffix keeps the two runs of a row apart, as in one_line_pipe and one_line_file; the
      // test library demands unique names.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == InputFrom::pipe ? "_pipe" : "_file");
    });

TEST(Prompts, ReachAFileOrPipeTogetherAtExit) {
  for (OutputTo to : {OutputTo::pipe, OutputTo::file}) {
    PageFolder folder;
    const ProgramRun run = run_program(folder.path(), "in.html out.txt\n", {.output_to = to});
    EXPECT_EQ(run.out, prompts);
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Prompts, WaitInTheBufferWhileTheProgramWaitsForAnAnswer) {
  PageFolder folder;
  // The blank after the first word completes it, so the program has its first answer and is
  // waiting for the second. The input must stay open, or the end of file would count as the end of
  // the answers.
  RunningProgram program(folder.path(), "in.html ", {.keep_input_open = true});
  // This watches the pipe for the full 300 milliseconds, so a prompt flushed early would be
  // caught.
  EXPECT_EQ(program.output_so_far(300), "");
  program.send("out.txt\n");
  // finish closes the input and waits; only then do the prompts arrive.
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.out, prompts);
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
}

TEST(Prompts, FollowTheErrorLine) {
  PageFolder folder;
  const ProgramRun run =
      run_program(folder.path(), "missing.html out.txt\n", {.output_to = OutputTo::error_pipe});
  // With both streams on one pipe the order of the bytes is the order of writing: the error line
  // goes out at once, the buffered prompts follow at exit.
  EXPECT_EQ(run.out, error_line("missing.html", reason(no_such_file)) + prompts);
}

TEST(Prompts, ArgumentsChangeNothing) {
  PageFolder folder;
  // The arguments look like an option and a pair of file names, so a program that read them would
  // print something else or create x.txt.
  const ProgramRun run =
      run_program(folder.path(), "in.html out.txt\n", {.arguments = {"--help", "other.html", "x.txt"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, prompts);
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
  EXPECT_FALSE(folder.exists("x.txt"));
}

TEST(LongNames, A255ByteNameIsTakenAndA256ByteOneRefusedAtOnce) {
  PageFolder folder;
  // The page is copied to a name of exactly 255 bytes, which the file system under the test folder
  // must allow.
  const std::string longest(255, 'n');
  std::filesystem::copy_file(folder.file("in.html"), folder.file(longest));
  const ProgramRun taken = run_program(folder.path(), longest + " out.txt\n");
  EXPECT_EQ(taken.status, 0);
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);

  // One more letter makes 256 bytes, first as the input name and then as the output name. The
  // second name in the first round is out2.txt because out.txt already exists from the run above.
  for (const std::string& answers : {longest + "n out2.txt\n", "in.html " + longest + "n\n"}) {
    const ProgramRun refused = run_program(folder.path(), answers);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, error_line("file name longer than 255 bytes"));
    // The first letter tells the rounds apart: an answer starting with n is refused before the
    // second prompt, the one starting with in.html after it.
    EXPECT_EQ(refused.out, answers[0] == 'n' ? "input html file:" : prompts);
    EXPECT_FALSE(folder.exists("out2.txt"));
  }
}

TEST(LongNames, TheFirstFaultInAnAnswerIsTheOneReported) {
  PageFolder folder;
  struct Case {
    std::string answer;
    std::string err;
  };
  // The answer is judged byte by byte. In the first case the zero is byte 101, long before the
  // limit. In the second, byte 256 is still a letter, so the length is at fault before the zero is
  // reached. In the third, 255 letters are allowed and byte 256 is the zero, so the zero is
  // reported although the answer is 256 bytes long.
  for (const Case& c : {Case{std::string(100, 'n') + '\0' + std::string(200, 'n'), zero_byte_line},
                        Case{std::string(256, 'n') + '\0', error_line("file name longer than 255 bytes")},
                        Case{std::string(255, 'n') + '\0', zero_byte_line}}) {
    SCOPED_TRACE(testing::Message() << "answer of " << c.answer.size() << " bytes");
    const ProgramRun run = run_program(folder.path(), c.answer + " out.txt\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err) << c.answer.size();
    EXPECT_EQ(run.out, "input html file:");
  }
}

TEST(StandardOutput, AnOutputFileThatIsStandardOutputIsRefused) {
  struct Case {
    const char* answers;
    std::string err;
    std::string out;
  };
  // Standard output as the input is refused before the output is opened,
  // and the prompts are not written into it.
  for (const Case& c :
       {Case{"in.html .stdout\n", error_line(".stdout", "output file is also the standard output"), prompts},
        Case{".stdout .stdout\n", error_line(".stdout", "input file is also the standard output"), ""}}) {
    SCOPED_TRACE(c.answers);
    PageFolder folder;
    // The runner sends standard output to the file .stdout in this same folder, so the name in the
    // answers means the file the program is already writing to.
    const ProgramRun run = run_program(folder.path(), c.answers, {.output_to = OutputTo::file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    // The page must come through a refusal unchanged.
    EXPECT_EQ(read_bytes(folder.file("in.html")), page);
  }
}

// A standard input pipe that another program left non-blocking (on Windows,
// in PIPE_NOWAIT mode, where no call waits) is waited out, to a last chunk of
// one byte, and left as it was.
TEST(StandardInput, ANonBlockingPipeIsWaitedOutAndLeftNonBlocking) {
  // The first split falls between the words, the second leaves a single byte for last. A reader
  // that took a pause for the end would find no output name, or would write to out.tx.
  for (const std::vector<std::string>& chunks :
       {std::vector<std::string>{"in.html ", "out.txt"}, std::vector<std::string>{"in.html out.tx", "t"}}) {
    SCOPED_TRACE(chunks.back());
    PageFolder folder;
    RunningProgram program(folder.path(), "", {.keep_input_open = true, .nonblocking_input = true});
    for (const std::string& chunk : chunks) {
      // The pause before each chunk lets the program find the pipe empty first; without it the
      // bytes might already be waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      program.send(chunk);
    }
    const ProgramRun run = program.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, prompts);
    EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
#ifndef _WIN32
    EXPECT_TRUE(program.input_is_nonblocking());
#endif
  }
}

TEST(OtherHandles, FilesThatOthersHoldOpenAreStillReadAndWritten) {
  PageFolder folder;
  write_bytes(folder.file("out.txt"), "old links");
  // Append mode opens the page for writing without emptying it. Both streams stay open during the
  // run, so the program has to share its input with a writer and its output with a reader.
  std::ofstream page_writer(folder.file("in.html"), std::ios::binary | std::ios::app);
  std::ifstream links_reader(folder.file("out.txt"), std::ios::binary);
  // If either stream failed to open, the run would prove nothing about shared files, so the test
  // stops here.
  ASSERT_TRUE(page_writer && links_reader);
  const ProgramRun run = run_program(folder.path(), "in.html out.txt\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
}

// The old text lets a case tell an output left alone from one that was emptied or rewritten.
void old_output(const PageFolder& f) { write_bytes(f.file("out.txt"), "old links"); }
void sub_folder(const PageFolder& f) { std::filesystem::create_directory(f.file("sub")); }
// The two names share no spelling but lead to one file, so comparing names, even resolved ones,
// would not reveal it.
void hard_link_to_page(const PageFolder& f) {
  std::filesystem::create_hard_link(f.file("in.html"), f.file("hard.html"));
}

class FileCases : public testing::TestWithParam<FailureCase> {};

TEST_P(FileCases, EndWithTheirStatusLineAndFiles) { expect_run_as_described(GetParam()); }

// The rows go beyond failures: the last three expect status 0 and no error text. A missing input
// must leave an old output as it was, so the output may not be emptied before the input is known
// to open. The spelling sub/../in.html needs the folder sub to exist, as the path is followed
// through it. An empty page is no error and gives an empty output file.
INSTANTIATE_TEST_SUITE_P(
    Runs, FileCases,
    testing::Values(
        FailureCase{"missing_input_leaves_output_alone", old_output, "missing.html out.txt\n", 1,
                    error_line("missing.html", reason(no_such_file)), "out.txt", "old links"},
        FailureCase{"missing_input_creates_nothing", no_set_up, "missing.html out.txt\n", 1,
                    error_line("missing.html", reason(no_such_file)), "missing.html", nullptr},
        FailureCase{"folder_as_input", sub_folder, "sub out.txt\n", 1,
                    error_line("sub", reason(is_a_folder, "Is a directory")), "out.txt", nullptr},
        FailureCase{"output_in_missing_folder", no_set_up, "in.html nowhere/out.txt\n", 1,
                    error_line("nowhere/out.txt", reason(no_such_folder)), "nowhere", nullptr},
        FailureCase{"folder_as_output", sub_folder, "in.html sub\n", 1,
                    error_line("sub", reason(is_a_folder, "Is a directory")), nullptr, nullptr},
        FailureCase{"same_name", no_set_up, "in.html in.html\n", 1,
                    error_line("in.html", "input file is also the output file"), nullptr, nullptr},
        FailureCase{"same_file_other_spelling", sub_folder, "in.html sub/../in.html\n", 1,
                    error_line("sub/../in.html", "input file is also the output file"), nullptr, nullptr},
        FailureCase{"same_file_by_a_hard_link", hard_link_to_page, "in.html hard.html\n", 1,
                    error_line("hard.html", "input file is also the output file"), nullptr, nullptr},
        FailureCase{"null_device_output", no_set_up, "in.html "s + null_device + "\n", 0, "", nullptr,
                    nullptr},
        FailureCase{"existing_output_emptied", old_output, "in.html out.txt\n", 0, "", "out.txt",
                    links.c_str()},
        FailureCase{"empty_input", [](const PageFolder& f) { write_bytes(f.file("empty.html"), ""); },
                    "empty.html out.txt\n", 0, "", "out.txt", ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

#ifdef _WIN32
// These rows run through the same test body under a second prefix, which has to differ from the
// first. They hold only where file names ignore case and a backslash separates folders.
INSTANTIATE_TEST_SUITE_P(
    WindowsSpellings, FileCases,
    testing::Values(FailureCase{"same_file_in_capitals", no_set_up, "in.html IN.HTML\n", 1,
                                error_line("IN.HTML", "input file is also the output file"), nullptr,
                                nullptr},
                    FailureCase{"same_file_by_backslashes", sub_folder, "in.html sub\\..\\in.html\n", 1,
                                error_line("sub\\..\\in.html", "input file is also the output file"), nullptr,
                                nullptr}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(StandardOutput, APipeWhoseReaderHasGoneIsReportedAtTheEnd) {
  PageFolder folder;
  const ProgramRun run =
      run_program(folder.path(), "in.html out.txt\n", {.output_to = OutputTo::gone_reader});
  // The prompts are written out at exit, so the closed pipe is noticed only after the links are
  // complete: the status is 1, yet out.txt holds its full content.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line("standard output", "write error", reason(pipe_closed)));
  EXPECT_EQ(read_bytes(folder.file("out.txt")), links);
}
#endif

}  // namespace
