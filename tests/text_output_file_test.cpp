// The output stream: encoding, the handover of a full buffer and the open rules.
#include "textio/text_output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "expected.h"
#include "system_terms.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

// Writes characters through a TextOutputFile into a scratch file and compares the file's bytes,
// and in places the characters still waiting in the buffer, at chosen moments. EncodeCase pairs
// the characters written with the bytes expected, while the later tests look at when the buffer is
// handed over and at what opening and emptying do to a file. Text reaches the file on a handover,
// on a flush or when the stream goes, so a test that wants the whole text flushes first or lets an
// inner block end the stream.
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
  // Compared again once the stream is gone, since closing must not write the flushed characters a
  // second time.
  EXPECT_EQ(read_bytes(name), GetParam().file);
}

// A CR that is written gets no special treatment, so CR LF comes out as CR CR LF. The 600 line
// feeds are more than the buffer holds, which puts a handover in the middle of them and makes 1200
// bytes.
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

// The buffer's characters go to the file together when one more arrives
// than it holds, not when it is full.
TEST(Handover, AFullBufferGoesWhenOneMoreCharacterArrives) {
  constexpr std::size_t full = TextOutputFile::handover_size;
  static_assert(full == 512, "the list goes to the file 512 characters at a time, when the 513th arrives");
  TempDir dir;
  const std::string name = dir.file("out");
  std::string text;
  // This makes 512 + 102 = 614 characters with a line feed at every seventh. The first 512 hold 73
  // of them and so become 585 bytes, which tells a limit counted in characters from one counted in
  // bytes.
  for (std::size_t i = 0; i < full + full / 5; ++i)
    text += static_cast<char>(i % 7 == 6 ? '\n' : 'a' + i % 26);
  {
    TextOutputFile output = open_output(name.c_str());
    write_text(output, text.substr(0, full).c_str());
    EXPECT_EQ(std::filesystem::file_size(name), 0U);
    write_char(output, text[full]);
    const std::string first = read_bytes(name);
    EXPECT_EQ(first, encoded(text.substr(0, full)));
    write_text(output, text.substr(full + 1).c_str());
    // The character that forced the handover and the 101 after it wait in the buffer, so the file
    // must not have grown; they arrive when the block ends.
    EXPECT_EQ(read_bytes(name), first);
  }
  EXPECT_EQ(read_bytes(name), encoded(text));
}

// A line of two fields takes the same characters, and hands over at the
// same moments, as its pieces written one by one: whether it fits in the
// room left or needs a handover part way.
TEST(Handover, ALineGoesAsItsPiecesWouldGo) {
  // The line feed inside the field must be encoded like any other. With the tab and the closing
  // line feed the line has 11 + 1 + 40 + 1 = 53 characters.
  const std::string first = "http://a/\nb";
  const std::string second(40, 't');
  // After 0 or 400 characters the line fits, as 400 + 53 is 453; from 470 on it passes 512 and
  // needs a handover.
  for (std::size_t before : {0UL, 400UL, 470UL, 471UL, 500UL, 512UL}) {
    SCOPED_TRACE(before);
    TempDir dir;
    const std::string as_line = dir.file("line");
    const std::string as_pieces = dir.file("pieces");
    TextOutputFile line = open_output(as_line.c_str());
    TextOutputFile pieces = open_output(as_pieces.c_str());
    const std::string earlier(before, 'e');
    write_chars(line, earlier.data(), earlier.size());
    write_chars(pieces, earlier.data(), earlier.size());
    write_line(line, first, '\t', second);
    write_chars(pieces, first.data(), first.size());
    write_char(pieces, '\t');
    write_chars(pieces, second.data(), second.size());
    write_char(pieces, '\n');
    // Both streams are still open and unflushed here, so equal files and equal waiting text mean
    // that the handovers came at the same moment.
    EXPECT_EQ(read_bytes(as_line), read_bytes(as_pieces));
    EXPECT_EQ(waiting(line), waiting(pieces));
    EXPECT_TRUE(stream_state(line) == clear);
  }
}

TEST(Handover, EmptyTextChangesNothing) {
  TempDir dir;
  TextOutputFile output = open_output(dir.file("out").c_str());
  write_text(output, "");
  EXPECT_EQ(waiting(output), "");
  EXPECT_TRUE(stream_state(output) == clear);
  flush_output(output);
  EXPECT_EQ(read_bytes(dir.file("out")), "");
}

TEST(OpenOutput, FailedOpenCreatesNothingAndKeepsFailing) {
  TempDir dir;
  // The folder in this name does not exist, and the open must create neither the file nor the
  // folder.
  const std::string name = dir.file("missing/out");
  TextOutputFile output = open_output(name.c_str());
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).code, no_such_folder);
  write_text(output, "abc");
  write_char(output, 'd');
  flush_output(output);
  EXPECT_TRUE(stream_state(output) == failed_only);
  // A failed stream drops what it is given, so no text gathers for a file that is not there.
  EXPECT_EQ(waiting(output), "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(OpenOutput, KeepsTheContentsUntilEmptied) {
  TempDir dir;
  const std::string name = dir.file("out");
  write_bytes(name, "old links");
  {
    TextOutputFile output = open_output(name.c_str());
    EXPECT_TRUE(stream_state(output) == clear);
    // Opening alone must leave the old text in place; it goes only with empty_output, which works
    // at once and needs no flush.
    EXPECT_EQ(read_bytes(name), "old links");
    empty_output(output);
    EXPECT_TRUE(stream_state(output) == clear);
    EXPECT_EQ(read_bytes(name), "");
    write_text(output, "a\n");
  }
  EXPECT_EQ(read_bytes(name), "a\r\n");
}

TEST(OpenOutput, EmptyingLeavesADeviceAlone) {
  // The null device has no contents to cut off, and emptying it must not count as a failure.
  TextOutputFile output = open_output(null_device);
  empty_output(output);
  EXPECT_TRUE(stream_state(output) == clear);
  EXPECT_EQ(file_info(output).kind, platform::FileKind::character_device);
}

}  // namespace
