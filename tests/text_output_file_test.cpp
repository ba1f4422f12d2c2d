// The output stream: encoding, the handover of a full buffer, the open rules,
// and what it keeps when the file refuses part of a handover.
#include "textio/text_output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "system_faults.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

constexpr StreamState clear{};
constexpr StreamState failed_only{false, true, false};
constexpr StreamState failed_and_bad{false, true, true};

std::string waiting(const TextOutputFile& output) { return {output.buffer, output.count}; }

struct EncodeCase {
  const char* name;
  std::string written;
  std::string file;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, StoresEachLineFeedAsCrLf) {
  TempDir dir;
  const std::string name = dir.file("out");
  {
    TextOutputFile output = open_output(name.c_str());
    for (char c : GetParam().written) {
      write_char(output, c);
    }
    flush_output(output);
    EXPECT_EQ(read_bytes(name), GetParam().file);
    EXPECT_TRUE(stream_state(output) == clear);
  }
  EXPECT_EQ(read_bytes(name), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Texts, Encoding,
                         testing::Values(EncodeCase{"line_feed", "a\nb", "a\r\nb"},
                                         EncodeCase{"written_cr_lf", "\r\n", "\r\r\n"},
                                         EncodeCase{"mark_and_zero", "\x1a\0\xff"s, "\x1a\0\xff"s},
                                         EncodeCase{"only_line_feeds", std::string(600, '\n'),
                                                    [] {
                                                      std::string crlf;
                                                      for (int i = 0; i < 600; ++i) crlf += "\r\n";
                                                      return crlf;
                                                    }()}),
                         [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

TEST(Handover, FullBufferGoesWhenThe513thCharacterArrives) {
  TempDir dir;
  const std::string name = dir.file("out");
  std::string text;
  for (int i = 0; i < 600; ++i) text += static_cast<char>(i % 7 == 6 ? '\n' : 'a' + i % 26);
  std::string encoded;
  for (char c : text) encoded += c == '\n' ? "\r\n" : std::string(1, c);
  {
    TextOutputFile output = open_output(name.c_str());
    write_text(output, text.substr(0, 512).c_str());
    EXPECT_EQ(std::filesystem::file_size(name), 0U);
    write_char(output, text[512]);
    const std::string first = read_bytes(name);
    EXPECT_EQ(first, [&] {
      std::string prefix;
      for (char c : text.substr(0, 512)) prefix += c == '\n' ? "\r\n" : std::string(1, c);
      return prefix;
    }());
    write_text(output, text.substr(513).c_str());
    EXPECT_EQ(read_bytes(name), first);
  }
  EXPECT_EQ(read_bytes(name), encoded);
}

TEST(Handover, EmptyTextChangesNothing) {
  TempDir dir;
  TextOutputFile output = open_output(dir.file("out").c_str());
  write_text(output, "");
  EXPECT_EQ(output.count, 0U);
  EXPECT_TRUE(stream_state(output) == clear);
}

TEST(OpenOutput, EmptiesAnExistingFileAtOnce) {
  TempDir dir;
  const std::string name = dir.file("out");
  write_bytes(name, "old contents");
  TextOutputFile output = open_output(name.c_str());
  EXPECT_EQ(read_bytes(name), "");
}

TEST(OpenOutput, CreatesTheFileForItsOwnerOnly) {
  TempDir dir;
  const std::string name = dir.file("new");
  const mode_t old_mask = umask(0);
  { TextOutputFile output = open_output(name.c_str()); }
  umask(old_mask);
  struct stat status {};
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777U, 0600U);
}

TEST(OpenOutput, FailedOpenCreatesNothingAndKeepsFailing) {
  TempDir dir;
  const std::string name = dir.file("missing/out");
  TextOutputFile output = open_output(name.c_str());
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).system.code, ENOENT);
  write_text(output, "abc");
  write_char(output, 'd');
  flush_output(output);
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(output.count, 0U);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(OpenOutput, RefusesTheInputFileByAnyName) {
  TempDir dir;
  const std::string name = dir.file("page.html");
  write_bytes(name, "keep me");
  std::filesystem::create_hard_link(name, dir.file("hard"));
  std::filesystem::create_symlink(name, dir.file("soft"));
  TextInputFile input = open_input(name.c_str());
  for (const std::string& other : {name, dir.file("./page.html"), dir.file("hard"), dir.file("soft")}) {
    TextOutputFile output = open_output(other.c_str(), input);
    EXPECT_TRUE(stream_state(output) == failed_only) << other;
    EXPECT_EQ(stream_error(output).kind, StreamError::Kind::same_file) << other;
  }
  EXPECT_EQ(read_bytes(name), "keep me");
}

TEST(OpenOutput, AcceptsTheSameDeviceAsInput) {
  TextInputFile input = open_input("/dev/null");
  TextOutputFile output = open_output("/dev/null", input);
  EXPECT_TRUE(stream_state(output) == clear);
}

TEST(ShortWrite, UntakenCharactersStayWaitingAndGoAtTheNextFlush) {
  TempDir dir;
  const std::string name = dir.file("out");
  TextOutputFile output = open_output(name.c_str());
  write_text(output, "ab\ncd\n");
  {
    SystemFaults faults;
    faults.script(Call::write, {take_bytes(2), fail_with(ENOSPC)});
    flush_output(output);
  }
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).system.code, ENOSPC);
  EXPECT_EQ(waiting(output), "\ncd\n");
  EXPECT_EQ(read_bytes(name), "ab");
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
      faults.script(Call::write, {take_bytes(3), fail_with(EIO)});
      flush_output(output);
    }
    EXPECT_EQ(read_bytes(name), "ab\r");
    EXPECT_EQ(waiting(output), "\ncd\n");
    EXPECT_TRUE(output.line_feed_half_written);
    {
      SystemFaults faults;
      faults.script(Call::write, {fail_with(EIO)});
      flush_output(output);
    }
    EXPECT_EQ(read_bytes(name), "ab\r");
  }
  EXPECT_EQ(read_bytes(name), "ab\r\ncd\r\n");
}

TEST(ShortWrite, WriteTextDropsTheRestWhenTheHandoverFails) {
  TempDir dir;
  const std::string name = dir.file("out");
  TextOutputFile output = open_output(name.c_str());
  write_text(output, std::string(512, 'a').c_str());
  {
    SystemFaults faults;
    faults.script(Call::write, {take_bytes(100), fail_with(EFBIG)});
    write_text(output, "bcd");
  }
  EXPECT_TRUE(stream_state(output) == failed_and_bad);
  EXPECT_EQ(stream_error(output).system.code, EFBIG);
  EXPECT_EQ(waiting(output), std::string(412, 'a'));
  write_text(output, "e");
  write_char(output, 'f');
  EXPECT_EQ(waiting(output), std::string(412, 'a'));
  close_output(output);
  EXPECT_EQ(read_bytes(name), std::string(512, 'a'));
}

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
    faults.script(Call::write, {fail_with(EINTR), take_bytes(1), fail_with(EINTR), fail_with(EINTR)});
    flush_output(output);
    EXPECT_TRUE(stream_state(output) == clear);
  }
  EXPECT_EQ(read_bytes(name), "ab\r\n");
}

}  // namespace
