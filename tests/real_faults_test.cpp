// The program against real faults and unusual files, as a user meets them:
// a file size limit, a FIFO and a terminal as input, the null device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "program_runner.h"
#include "test_files.h"
#include "textio/text_input_file.h"

namespace {

std::string page_of(int links) {
  std::string html;
  for (int i = 0; i < links; ++i)
    html += "<li><a href=\"http://example.com/" + std::to_string(i) + "\">Item</a>\r\n";
  return html;
}

std::string links_of(int links) {
  std::string list;
  for (int i = 0; i < links; ++i) list += "http://example.com/" + std::to_string(i) + "\tItem\r\n";
  return list;
}

// Waits until the file holds `wanted`, or five seconds have passed.
bool file_reaches(const std::string& name, const std::string& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(name) && read_bytes(name) == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(RealFaults, AFileSizeLimitKeepsWhatTheKernelTook) {
  TempDir dir;
  write_bytes(dir.file("in.html"), page_of(20));
  const ProgramRun run = run_program(dir.file(""), "in.html out.txt\n", {.file_size_limit = 100});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, error_line("out.txt", "write error", "File too large"));
  EXPECT_EQ(read_bytes(dir.file("out.txt")), links_of(20).substr(0, 100));
}

TEST(RealFaults, TheNullDeviceIsAnEmptyInput) {
  TempDir dir;
  const ProgramRun run = run_program(dir.file(""), "/dev/null out.txt\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_bytes(dir.file("out.txt")), "");
}

TEST(RealFaults, RecordsFromAFifoArriveWhileItIsWritten) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  RunningProgram program(dir.file(""), "fifo out.txt\n", {});
  const int writer = open(dir.file("fifo").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    const std::string tag = "<a href=\"http://example.com/" + std::to_string(i) + "\">Item</a>\r\n";
    ASSERT_EQ(write(writer, tag.data(), tag.size()), static_cast<ssize_t>(tag.size()));
    expected += "http://example.com/" + std::to_string(i) + "\tItem\r\n";
    EXPECT_TRUE(file_reaches(dir.file("out.txt"), expected)) << "record " << i;
  }
  close(writer);
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_bytes(dir.file("out.txt")), expected);
}

// Opens a FIFO for writing, waiting for its reader as a writer does.
int open_fifo_writer(const std::string& name) { return open(name.c_str(), O_WRONLY | O_CLOEXEC); }

// Waits until the reader has taken every byte waiting in `fd`, a FIFO or a
// terminal, and then a little longer, so that the next bytes come as a read
// of their own.
void wait_until_taken(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int waiting = 1;
  while (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The program reading the FIFO of a new folder, and the FIFO's writer.
class FifoRun {
 public:
  explicit FifoRun(int deadline_ms)
      : made_(mkfifo(dir_.file("fifo").c_str(), 0600) == 0),
        program_(dir_.file(""), "fifo out.txt\n", {.deadline_ms = deadline_ms}),
        writer_(made_ ? open_fifo_writer(dir_.file("fifo")) : -1) {}
  FifoRun(const FifoRun&) = delete;
  FifoRun& operator=(const FifoRun&) = delete;
  ~FifoRun() { close_writer(); }

  bool started() const { return writer_ >= 0; }
  int writer() const { return writer_; }
  // Writes the bytes, which a program that has gone may refuse.
  bool send(const std::string& bytes) {
    const sighandler_t earlier = signal(SIGPIPE, SIG_IGN);
    const bool sent = write(writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    static_cast<void>(signal(SIGPIPE, earlier));
    return sent;
  }
  void close_writer() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }
  ProgramRun finish() { return program_.finish(); }
  std::string links() const { return read_bytes(dir_.file("out.txt")); }

 private:
  TempDir dir_;
  bool made_;
  RunningProgram program_;
  int writer_;
};

// A writer in packet mode makes each write a packet, and a read shorter than
// a packet loses the rest of it: a CR that ends a transfer is decided by the
// next full read, never by a read of one byte, and that read asks for a
// whole transfer though the CR is carried before it.
TEST(RealFaults, AFifoInPacketModeLosesNoByte) {
  constexpr std::size_t transfer = TextInputFile::transfer_size;
  const std::string cr_at_the_end = std::string(transfer - 1, 'x') + "\r";
  const std::string link = "<a href=\"http://kept/\">kept";
  // A full transfer: a line end, "<p>" tags, and the link, whose text ends with the transfer.
  std::string full = "\n";
  while (full.size() + link.size() < transfer) full += full.size() % 64 == 1 ? "<p>" : "p";
  full.resize(transfer - link.size(), 'p');
  full += link;
  ASSERT_EQ(full.size(), transfer);
  ASSERT_EQ(full.substr(transfer - 4), "kept");
  struct Case {
    const char* name;
    std::vector<std::string> packets;
  };
  for (const Case& c : {Case{"short_packet_after_the_cr", {cr_at_the_end, "\n" + link + "</a>", "<p>"}},
                        Case{"full_packet_after_the_cr", {cr_at_the_end, full, "</a>"}}}) {
    SCOPED_TRACE(c.name);
    FifoRun fifo(5000);
    ASSERT_TRUE(fifo.started());
    ASSERT_EQ(fcntl(fifo.writer(), F_SETFL, fcntl(fifo.writer(), F_GETFL) | O_DIRECT), 0);
    for (const std::string& packet : c.packets) {
      ASSERT_TRUE(fifo.send(packet));
      wait_until_taken(fifo.writer());
    }
    fifo.close_writer();
    const ProgramRun run = fifo.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(fifo.links(), "http://kept/\tkept\r\n");
  }
}

// The 0x1A after a CR that ends a transfer ends the data at once, though the
// writer keeps the FIFO open.
TEST(RealFaults, AMarkAfterACrAtATransfersEndDoesNotWaitForTheWriter) {
  FifoRun fifo(3000);
  ASSERT_TRUE(fifo.started());
  std::string bytes = "<a href=\"http://a/\">a</a>";
  bytes += std::string(TextInputFile::transfer_size - 1 - bytes.size(), 'x') + "\r\x1a";
  ASSERT_TRUE(fifo.send(bytes));
  const ProgramRun run = fifo.finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(fifo.links(), "http://a/\ta\r\n");
}

// A FIFO's 0x1A ends its data for good: what the writer sends later is
// never read, though a character device would go on.
TEST(RealFaults, AFifosMarkEndsItsDataForGood) {
  FifoRun fifo(5000);
  ASSERT_TRUE(fifo.started());
  ASSERT_TRUE(fifo.send("<a href=\"http://a/\">A</a>\x1a"));
  wait_until_taken(fifo.writer());
  fifo.send("<a href=\"http://b/\">B</a><p>");
  fifo.close_writer();
  const ProgramRun run = fifo.finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fifo.links(), "http://a/\tA\r\n");
}

// A raw pseudo-terminal: each write of the test is one transfer for the
// program, since it waits until the program has taken the one before.
class RawTerminal {
 public:
  RawTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  ~RawTerminal() {
    close(master_);
    close(slave_);
  }
  std::string name() const { return ttyname(slave_); }
  // Sends bytes and, unless told otherwise, waits until the program has taken them.
  void send(const std::string& bytes, bool then_wait = true) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (then_wait) wait_until_taken(slave_);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// A terminal as the input file: 0x1A ends only the transfer it arrives in,
// and a transfer that begins with it ends the data.
TEST(RealFaults, ATerminalAsInputEndsItsDataAtALone0x1A) {
  TempDir dir;
  RawTerminal terminal;
  RunningProgram program(dir.file(""), terminal.name() + " out.txt\n", {});
  terminal.send("<a href=\"http://a/\">A</a>\x1a<a href=\"http://dropped/\">D</a>");
  EXPECT_TRUE(file_reaches(dir.file("out.txt"), "http://a/\tA\r\n"));
  terminal.send("<a href=\"http://b/\">B</a>\r\n");
  EXPECT_TRUE(file_reaches(dir.file("out.txt"), "http://a/\tA\r\nhttp://b/\tB\r\n"));
  terminal.send("\x1a");
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_bytes(dir.file("out.txt")), "http://a/\tA\r\nhttp://b/\tB\r\n");
}

// On a terminal the byte read to decide a CR at a transfer's end is a
// transfer of its own: a 0x1A there ends the data at once, and so does a
// 0x1A that begins the transfer after it. The run must end without the
// bytes that a later transfer would bring.
TEST(RealFaults, OnATerminalTheByteThatDecidesACrIsATransferOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> transfers;
  };
  for (const Case& c :
       {Case{"mark_decides_the_cr", {"x\r", "\x1a"}},
        Case{"mark_begins_the_next_transfer",
             {"x\r", "Y", "\x1a<a href=\"http://before/\">", "<a href=\"http://after/\">b</a><"}}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RawTerminal terminal;
    RunningProgram program(dir.file(""), terminal.name() + " out.txt\n", {.deadline_ms = 3000});
    for (std::size_t i = 0; i < c.transfers.size(); ++i) {
      terminal.send(c.transfers[i], i + 1 < c.transfers.size());
    }
    const ProgramRun run = program.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes(dir.file("out.txt")), "");
  }
}

// A terminal's transfers are whole transfers, also the read after the one
// byte that decided a CR: with everything typed before the run, a 0x1A that
// is a transfer's last byte ends only that transfer, and one that is the
// next transfer's first byte ends the data.
TEST(RealFaults, ATerminalIsReadInWholeTransfers) {
  constexpr std::size_t transfer = TextInputFile::transfer_size;
  const std::string first = "<a href=\"http://a/\">A</a>";
  const std::string second = "<a href=\"http://b/\">B</a><p>";
  const std::string both = "http://a/\tA\r\nhttp://b/\tB\r\n";
  const std::string filled = first + std::string(transfer - 1 - first.size(), 'x');
  const std::string decided_cr = std::string(transfer - 1, 'x') + "\rY";
  struct Case {
    const char* name;
    std::string typed;
    std::string links;
  };
  // What is typed before the run: `before`, a 0x1A, and the second link.
  const auto typed = [&](std::string before) { return before.append("\x1a").append(second); };
  for (const Case& c : {Case{"mark_ends_a_transfer", typed(filled), both},
                        Case{"mark_begins_the_next_transfer", typed(filled + "x"), "http://a/\tA\r\n"},
                        Case{"mark_ends_a_transfer_after_a_decided_cr", typed(decided_cr + filled), both}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RawTerminal terminal;
    terminal.send(c.typed, false);
    RunningProgram program(dir.file(""), terminal.name() + " out.txt\n", {.deadline_ms = 5000});
    EXPECT_TRUE(file_reaches(dir.file("out.txt"), c.links));
    terminal.send("\x1a", false);
    const ProgramRun run = program.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_bytes(dir.file("out.txt")), c.links);
  }
}

}  // namespace
