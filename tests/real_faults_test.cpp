// The program against real faults and unusual files, as a user meets them:
// a file size limit, a FIFO and a terminal as input, the null device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "program_runner.h"
#include "test_files.h"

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
  EXPECT_EQ(run.err, "httplinks: out.txt: write error: File too large\n");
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

// A terminal as the input file: 0x1A ends only the transfer it arrives in,
// and a transfer that begins with it ends the data.
TEST(RealFaults, ATerminalAsInputEndsItsDataAtALone0x1A) {
  TempDir dir;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  const std::string terminal = ttyname(slave);
  RunningProgram program(dir.file(""), terminal + " out.txt\n", {});
  const auto send = [&](const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  send("<a href=\"http://a/\">A</a>\x1a<a href=\"http://dropped/\">D</a>");
  EXPECT_TRUE(file_reaches(dir.file("out.txt"), "http://a/\tA\r\n"));
  send("<a href=\"http://b/\">B</a>\r\n");
  EXPECT_TRUE(file_reaches(dir.file("out.txt"), "http://a/\tA\r\nhttp://b/\tB\r\n"));
  send("\x1a");
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_bytes(dir.file("out.txt")), "http://a/\tA\r\nhttp://b/\tB\r\n");
  close(master);
  close(slave);
}

}  // namespace
