// The dialogue on a real pseudo-terminal: what the user sees and when the
// program waits for more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "expected.h"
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
  explicit TerminalSession(const std::string& folder, const std::string& errors = "",
                           const termios* settings = nullptr) {
    pid_ = forkpty(&terminal_, nullptr, settings, nullptr);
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

// A 0x1A alone on its line at the first prompt ends that answer only: the
// second prompt follows and waits for its own.
TEST(Terminal, A0x1AAloneOnItsLineEndsOnlyThatAnswer) {
  TerminalFolder folder;
  TerminalSession session(folder.dir.path());
  ASSERT_TRUE(session.started());
  session.screen_until("input html file:");
  session.type("\x16\x1a\n");
  EXPECT_NE(session.screen_until("output file:").find("output file:"), std::string::npos);
  EXPECT_EQ(session.screen_for_a_while(), "");
  session.type("out.txt\n");
  std::string rest;
  EXPECT_EQ(session.finish(rest), 1);
  EXPECT_EQ(rest, "out.txt\r\nhttplinks: no input file name given\r\n");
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

// The settings that a new pseudo-terminal starts with.
termios default_settings() {
  termios settings{};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &settings);
    close(master);
    close(slave);
  }
  return settings;
}

// With echo off the typed answers leave the cursor where the prompt left it,
// unless the terminal echoes the line ends alone: only an answer typed with
// its line end moves it then, and only a canonical terminal echoes that.
TEST(Terminal, AnErrorLineStartsALineOfItsOwnWhateverTheTerminalEchoes) {
  struct Case {
    const char* name;
    tcflag_t set;  // of ECHO, ECHONL and ICANON, the flags set
    std::string second_answer;
    std::string screen;
  };
  // The terminal shows the line end as CR LF.
  std::string line = error_line("missing.html", "No such file or directory");
  line.back() = '\r';
  line += '\n';
  const tcflag_t canonical = ICANON;
  for (const Case& c : {Case{"echo_off", canonical, "out.txt\n", "input html file:output file:\r\n" + line},
                        Case{"line_ends_only", canonical | ECHONL, "out.txt\n",
                             "input html file:\r\noutput file:\r\n" + line},
                        Case{"line_ends_only_and_an_answer_ended_by_ctrl_d", canonical | ECHONL,
                             "out.txt\x04\x04", "input html file:\r\noutput file:\r\n" + line},
                        Case{"line_ends_only_without_canonical_input", ECHONL, "out.txt\n",
                             "input html file:output file:\r\n" + line}}) {
    SCOPED_TRACE(c.name);
    TerminalFolder folder;
    termios settings = default_settings();
    settings.c_lflag = (settings.c_lflag & ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON)) | c.set;
    TerminalSession session(folder.dir.path(), "", &settings);
    ASSERT_TRUE(session.started());
    std::string screen = session.screen_until("input html file:");
    session.type("missing.html\n");
    screen += session.screen_until("output file:");
    session.type(c.second_answer);
    std::string rest;
    EXPECT_EQ(session.finish(rest), 1);
    EXPECT_EQ(screen + rest, c.screen);
  }
}

// A terminal as standard error, non-blocking and full: the line waits until
// the terminal takes it, as it does on a pipe.
TEST(Terminal, AFullNonBlockingTerminalAsStandardErrorIsWaitedOut) {
  TerminalFolder folder;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  ASSERT_EQ(fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK), 0);
  // Filled until it takes nothing more, even after a pause.
  for (ssize_t taken = 1; taken > 0; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    taken = 0;
    for (ssize_t put = 0; (put = write(slave, "F", 1)) > 0;) taken += put;
  }
  RunningProgram program(folder.dir.path(), "missing.html out.txt\n",
                         {.error_path = ttyname(slave), .nonblocking_error = true});
  std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  std::string screen;
  for (std::string got = "F"; !got.empty();) {
    got = read_until_seen(master, "", pause);
    screen += got;
  }
  const ProgramRun run = program.finish();
  close(master);
  close(slave);
  EXPECT_EQ(run.status, 1);
  const std::size_t filler = screen.find_first_not_of('F');
  ASSERT_NE(filler, std::string::npos);
  EXPECT_EQ(screen.substr(filler), error_line("missing.html", "No such file or directory"));
}

// A pseudo-terminal opened for the test: the program takes the terminal by
// its name, the test reads and types at the other side.
struct Pty {
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) name = ttyname(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    close(master);
    close(slave);
  }
  int master = -1;
  int slave = -1;
  std::string name;
};

// Each terminal has a cursor of its own, and the standard streams that are
// one terminal, by whatever opens of it, share one: an error line starts a
// line of its own where a prompt left that terminal's cursor inside one,
// however the answers moved the cursor of another. The prompts are on
// terminal A; the answers come from a pipe or are typed at B.
TEST(Terminal, EachTerminalHasACursorOfItsOwn) {
  enum Where { pipe, a, b, c };
  struct Case {
    const char* name;
    Where answers;
    std::string second_answer;  // typed after the second prompt
    Where errors;               // A opened again, B or C
    std::string screens[3];     // of A, B and C
  };
  std::string line = error_line("missing.html", "No such file or directory");
  line.back() = '\r';
  line += '\n';
  const std::string prompts = "input html file:output file:";
  std::string prompts_then_line = prompts;
  prompts_then_line.append("\r\n").append(line);
  for (const Case& c : {
           Case{"answers_typed_at_another_terminal",
                b,
                "out.txt\n",
                a,
                {prompts_then_line, "missing.html\r\nout.txt\r\n", ""}},
           Case{"errors_on_another_terminal", pipe, "", b, {prompts, line, ""}},
           Case{"errors_on_the_same_terminal_opened_again", pipe, "", a, {prompts_then_line, "", ""}},
           Case{"errors_where_the_answers_are_typed",
                b,
                "out.txt\x04\x04",
                b,
                {prompts, "missing.html\r\nout.txt\r\n" + line, ""}},
           Case{"errors_on_a_third_terminal",
                b,
                "out.txt\x04\x04",
                c,
                {prompts, "missing.html\r\nout.txt", line}},
       }) {
    SCOPED_TRACE(c.name);
    TerminalFolder folder;
    const Pty terminals[3];
    for (const Pty& terminal : terminals) ASSERT_FALSE(terminal.name.empty());
    ProgramOptions options{.output_to = OutputTo::path, .output_path = terminals[0].name};
    options.error_path = terminals[c.errors - a].name;
    if (c.answers == b) {
      options.input_from = InputFrom::path;
      options.input_path = terminals[1].name;
    }
    RunningProgram program(folder.dir.path(), "missing.html out.txt\n", options);
    std::string screens[3];
    screens[0] = read_until_seen(terminals[0].master, "input html file:", patience);
    if (c.answers == b) {
      ASSERT_EQ(write(terminals[1].master, "missing.html\n", 13), 13);
      screens[0] += read_until_seen(terminals[0].master, "output file:", patience);
      const std::string& keys = c.second_answer;
      ASSERT_EQ(write(terminals[1].master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    EXPECT_EQ(program.finish().status, 1);
    for (int t = 0; t < 3; ++t) {
      screens[t] += read_until_seen(terminals[t].master, "", pause);
      EXPECT_EQ(screens[t], c.screens[t]) << "terminal " << static_cast<char>('A' + t);
    }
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
  EXPECT_EQ(read_bytes(folder.dir.file("errors")), error_line("nosuch.html", "No such file or directory"));
}

}  // namespace
