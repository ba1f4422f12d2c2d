// The streams on POSIX: the permission bits of a file they create, and what they do when the system calls
// under them are counted or fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "extract/extract_links.h"
#include "system_faults.h"
#include "test_files.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

// States that the tests compare with whole. A flush or close whose write fails gives failed_only;
// write_text or write_char that has to drop characters gives failed_and_bad.
constexpr StreamState clear{};
constexpr StreamState failed_only{false, true, false};
constexpr StreamState failed_and_bad{false, true, true};

// The first count characters of the buffer, in the form they wait in: a line end is still a single
// LF here and becomes CR LF only on its way to the file.
std::string waiting(const TextOutputFile& output) { return {output.buffer, output.count}; }

TEST(OpenOutput, CreatesTheFileForItsOwnerOnly) {
  TempDir dir;
  const std::string name = dir.file("new");
  // A zero umask hides no bits, so the mode read below is the one the open asked for. The mask
  // belongs to the whole process and is put back before an assertion can leave the test.
  const mode_t old_mask = umask(0);
  { TextOutputFile output = open_output(name.c_str()); }
  umask(old_mask);
  struct stat status {};
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777U, 0600U);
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
    // The child reports through its exit status alone; _exit skips the destructors and exit
    // handlers that it shares with the parent after the fork.
    _exit(kept_clear(input.file) && kept_clear(output.file) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ShortWrite, UntakenCharactersStayWaitingAndGoAtTheNextFlush) {
  TempDir dir;
  const std::string name = dir.file("out");
  TextOutputFile output = open_output(name.c_str());
  write_text(output, "ab\ncd\n");
  {
    SystemFaults faults;
    // The file is to get "ab\r\ncd\r\n". The first write takes "ab" and the second fails, so
    // exactly those two characters leave the buffer.
    faults.script(Call::write, {take_bytes(2), fail_with(ENOSPC)});
    flush_output(output);
  }
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).system.code, ENOSPC);
  EXPECT_EQ(waiting(output), "\ncd\n");
  EXPECT_EQ(read_bytes(name), "ab");
  // The failure recorded above does not stop a later flush from writing what waits.
  flush_output(output);
  EXPECT_EQ(read_bytes(name), "ab\r\ncd\r\n");
  EXPECT_EQ(output.count, 0U);
}

TEST(ShortWrite, StopBetweenCrAndLfResumesWithTheLfAlone) {
  TempDir dir;
  const std::string name = dir.file("out");
  {
    TextOutputFile output = open_output(name.c_str());
    write_text(output, "ab\ncd\n");
    {
      SystemFaults faults;
      // Three bytes are "ab\r", half of a line end. The LF must stay waiting, and
      // line_feed_half_written remembers that its CR is already in the file.
      faults.script(Call::write, {take_bytes(3), fail_with(EIO)});
      flush_output(output);
    }
    EXPECT_EQ(read_bytes(name), "ab\r");
    EXPECT_EQ(waiting(output), "\ncd\n");
    EXPECT_TRUE(output.line_feed_half_written);
    {
      SystemFaults faults;
      // A flush that gets nothing out must keep that memory, or the CR would be written twice.
      faults.script(Call::write, {fail_with(EIO)});
      flush_output(output);
    }
    EXPECT_EQ(read_bytes(name), "ab\r");
  }
  // The output's destructor handed over the rest, beginning with the lone LF.
  EXPECT_EQ(read_bytes(name), "ab\r\ncd\r\n");
}

TEST(ShortWrite, WriteTextDropsTheRestWhenTheHandoverFails) {
  TempDir dir;
  const std::string name = dir.file("out");
  TextOutputFile output = open_output(name.c_str());
  // 512 characters still fit in the buffer; the next one forces a handover.
  write_text(output, std::string(512, 'a').c_str());
  {
    SystemFaults faults;
    faults.script(Call::write, {take_bytes(100), fail_with(EFBIG)});
    write_text(output, "bcd");
  }
  EXPECT_TRUE(stream_state(output) == failed_and_bad);
  EXPECT_EQ(stream_error(output).system.code, EFBIG);
  // 512 less the 100 taken. None of "bcd" is stored, although there is room again, and later
  // writes are dropped too, so the file never has a gap in its text.
  EXPECT_EQ(waiting(output), std::string(412, 'a'));
  write_text(output, "e");
  write_char(output, 'f');
  EXPECT_EQ(waiting(output), std::string(412, 'a'));
  close_output(output);
  EXPECT_EQ(read_bytes(name), std::string(512, 'a'));
}

// Unlike write_text, write_char survives one failed handover: 'b' is lost only when the second try
// fails as well. The 512 waiting characters reach the file in every case, at the latest when the
// output is destroyed.
TEST(ShortWrite, WriteCharTriesTheHandoverTwice) {
  struct Case {
    Step first;
    Step second;
    StreamState state;
    std::string file;
  };
  const std::string full(512, 'a');
  for (const Case& c : {Case{fail_with(EAGAIN), take_bytes(512), clear, full + "b"},
                        Case{take_bytes(12), take_bytes(500), clear, full + "b"},
                        Case{fail_with(ENOSPC), fail_with(ENOSPC), failed_and_bad, full}}) {
    TempDir dir;
    const std::string name = dir.file("out");
    {
      TextOutputFile output = open_output(name.c_str());
      write_text(output, full.c_str());
      {
        SystemFaults faults;
        faults.script(Call::write, {c.first, c.second});
        write_char(output, 'b');
      }
      EXPECT_TRUE(stream_state(output) == c.state);
    }
    EXPECT_EQ(read_bytes(name), c.file);
  }
}

TEST(Close, ReportsAFailedLastHandover) {
  TempDir dir;
  TextOutputFile output = open_output(dir.file("out").c_str());
  write_text(output, "abc\n");
  {
    SystemFaults faults;
    // Two failures, so that a repeated try cannot succeed either. The state and the error must
    // still be readable after the close.
    faults.script(Call::write, {fail_with(EDQUOT), fail_with(EDQUOT)});
    close_output(output);
  }
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).system.code, EDQUOT);
}

TEST(Interrupts, AnInterruptedWriteIsRepeated) {
  TempDir dir;
  const std::string name = dir.file("out");
  {
    TextOutputFile output = open_output(name.c_str());
    write_text(output, "ab\n");
    SystemFaults faults;
    // One byte goes out between the interruptions; once the script is used up, the remaining
    // "b\r\n" follows. EINTR must leave no mark on the state.
    faults.script(Call::write, {fail_with(EINTR), take_bytes(1), fail_with(EINTR), fail_with(EINTR)});
    flush_output(output);
    EXPECT_TRUE(stream_state(output) == clear);
  }
  EXPECT_EQ(read_bytes(name), "ab\r\n");
}

// The records come to about 2,700 bytes, which full 512-character buffers would carry in some six
// writes. Fifty writes therefore show a handover after each record.
TEST(ScanStreams, HandsEachRecordToTheFileInOneWrite) {
  TempDir dir;
  std::string html;
  std::string links;
  for (int i = 0; i < 50; ++i) {
    const std::string address = "http://a/" + std::to_string(i);
    html += "<li><a href=\"" + address + "\">" + std::string(40, 'w') + "</a>\r\n";
    links += address + "\t" + std::string(40, 'w') + "\r\n";
  }
  write_bytes(dir.file("in.html"), html);
  TextInputFile input = open_input(dir.file("in.html").c_str());
  TextOutputFile output = open_output(dir.file("out.txt").c_str());
  // With nothing scripted, this only counts the calls.
  const SystemFaults faults;
  extract_links(input, output);
  EXPECT_EQ(faults.calls(Call::write), 50U);
  // The output is still open here, so no record may be left waiting for the close.
  EXPECT_EQ(read_bytes(dir.file("out.txt")), links);
}

}  // namespace
