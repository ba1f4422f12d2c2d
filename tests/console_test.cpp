// The dialogue on a real pseudo-terminal: what the user sees and when the
// program waits for more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "program_runner.h"
#include "test_files.h"

namespace {

const std::string page = "<a href=\"http://example.com/\">Home</a>\r\n";
const std::string links = "http://example.com/\tHome\r\n";

constexpr int patience = 5000;  // how long a test waits for what must come
constexpr int pause = 300;      // how long it watches for what must not come

// The program on the slave side of a new pseudo-terminal, with standard
// error there too or in the file `errors`.
class TerminalSession {
 public:
  explicit TerminalSession(const std::string& folder, const std::string& errors = "") {
    pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (!errors.empty()) {
        const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || dup2(file, STDERR_FILENO) < 0) _exit(126);
      }
      if (chdir(folder.c_str()) == 0) {
        execl(HTTPLINKS_PROGRAM, HTTPLINKS_PROGRAM, static_cast<char*>(nullptr));
      }
      _exit(127);
    }
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_for(pid_);
    }
    close(terminal_);
  }

  bool started() const { return pid_ > 0; }
  void type(const std::string& keys) {
    ASSERT_EQ(write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The screen text up to and including `wanted`, or all that came in time.
  std::string screen_until(const std::string& wanted) { return read_until_seen(terminal_, wanted, patience); }
  std::string screen_for_a_while() { return read_until_seen(terminal_, "", pause); }
  // Waits for the program to end and gives its status and the rest of the screen.
  int finish(std::string& rest) {
    rest = read_until_seen(terminal_, "", patience);
    const int status = wait_for(pid_);
    pid_ = -1;
    return status;
  }

 private:
  int terminal_ = -1;
  pid_t pid_ = -1;
};

struct TerminalFolder {
  TerminalFolder() { write_bytes(dir.file("in.html"), page); }
  TempDir dir;
};

TEST(Terminal, ShowsEachPromptBeforeItsAnswerIsTyped) {
  TerminalFolder folder;
  TerminalSession session(folder.dir.path());
  ASSERT_TRUE(session.started());
  EXPECT_EQ(session.screen_until("input html file:"), "input html file:");
  EXPECT_EQ(session.screen_for_a_while(), "");
  session.type("in.html\n");
  EXPECT_EQ(session.screen_until("output file:"), "in.html\r\noutput file:");
  session.type("out.txt\n");
  std::string rest;
  EXPECT_EQ(session.finish(rest), 0);
  EXPECT_EQ(rest, "out.txt\r\n");
  EXPECT_EQ(read_bytes(folder.dir.file("out.txt")), links);
}

TEST(Terminal, TwoNamesOnOneLineAnswerBothPrompts) {
  TerminalFolder folder;
  TerminalSession session(folder.dir.path());
  ASSERT_TRUE(session.started());
  session.screen_until("input html file:");
  session.type("in.html out.txt\n");
  std::string rest;
  EXPECT_EQ(session.finish(rest), 0);
  EXPECT_EQ(rest, "in.html out.txt\r\noutput file:");
  EXPECT_EQ(read_bytes(folder.dir.file("out.txt")), links);
}

TEST(Terminal, BlankLinesKeepItWaiting) {
  TerminalFolder folder;
  TerminalSession session(folder.dir.path());
  ASSERT_TRUE(session.started());
  session.screen_until("input html file:");
  session.type("\n  \t \n\n");
  EXPECT_EQ(session.screen_for_a_while().find("output file:"), std::string::npos);
  session.type("in.html\n");
  EXPECT_NE(session.screen_until("output file:").find("output file:"), std::string::npos);
  session.type("\n");
  EXPECT_EQ(session.screen_for_a_while(), "\r\n");
  session.type("out.txt\n");
  std::string rest;
  EXPECT_EQ(session.finish(rest), 0);
  EXPECT_EQ(read_bytes(folder.dir.file("out.txt")), links);
}

TEST(Terminal, EndOfInputAtTheFirstPromptLeavesTheSecondWaiting) {
  TerminalFolder folder;
  TerminalSession session(folder.dir.path());
  ASSERT_TRUE(session.started());
  session.screen_until("input html file:");
  session.type("\x04");
  EXPECT_EQ(session.screen_until("output file:"), "output file:");
  EXPECT_EQ(session.screen_for_a_while(), "");
  session.type("out.txt\n");
  std::string rest;
  EXPECT_EQ(session.finish(rest), 1);
  EXPECT_EQ(rest, "out.txt\r\nhttplinks: no input file name given\r\n");
}

// 0x1A, typed as Ctrl-V Ctrl-Z, ends the answer it follows and the rest of
// its line; the next line answers the second prompt.
TEST(Terminal, A0x1AEndsTheAnswerAndTheRestOfItsLine) {
  TerminalFolder folder;
  TerminalSession session(folder.dir.path());
  ASSERT_TRUE(session.started());
  session.screen_until("input html file:");
  session.type("in.html\x16\x1ajunk\n");
  EXPECT_NE(session.screen_until("output file:").find("output file:"), std::string::npos);
  session.type("out.txt\n");
  std::string rest;
  EXPECT_EQ(session.finish(rest), 0);
  EXPECT_EQ(read_bytes(folder.dir.file("out.txt")), links);
}

// An error line starts a line of its own when a prompt left the cursor
// inside one, and only then.
TEST(Terminal, AnErrorLineNeverSharesThePromptsLine) {
  struct Case {
    const char* name;
    std::string keys;  // typed at the first prompt, then at the second, if any
    std::string second_keys;
    std::string rest;
  };
  for (const Case& c :
       {Case{"end_of_input_at_second_prompt", "in.html\n", "\x04",
             "\r\nhttplinks: no output file name given\r\n"},
        Case{"both_names_on_one_line", "nosuch.html out.txt\n", "",
             "nosuch.html out.txt\r\noutput file:\r\nhttplinks: nosuch.html: No such file or directory\r\n"},
        Case{"answer_ended_by_its_line_end", "nosuch.html\n", "out.txt\n",
             "out.txt\r\nhttplinks: nosuch.html: No such file or directory\r\n"}}) {
    SCOPED_TRACE(c.name);
    TerminalFolder folder;
    TerminalSession session(folder.dir.path());
    ASSERT_TRUE(session.started());
    session.screen_until("input html file:");
    session.type(c.keys);
    if (!c.second_keys.empty()) {
      session.screen_until("output file:");
      session.type(c.second_keys);
    }
    std::string rest;
    EXPECT_EQ(session.finish(rest), 1);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(Terminal, AnErrorLineInAFileIsWrittenAsItIs) {
  TerminalFolder folder;
  TerminalSession session(folder.dir.path(), folder.dir.file("errors"));
  ASSERT_TRUE(session.started());
  session.screen_until("input html file:");
  session.type("nosuch.html out.txt\n");
  std::string rest;
  EXPECT_EQ(session.finish(rest), 1);
  EXPECT_EQ(rest, "nosuch.html out.txt\r\noutput file:");
  EXPECT_EQ(read_bytes(folder.dir.file("errors")), "httplinks: nosuch.html: No such file or directory\n");
}

}  // namespace
