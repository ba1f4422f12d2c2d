// The input stream: text decoding across transfers, the bounded delimited
// read and its flags, and the open rules.
#include "textio/text_input_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected.h"
#include "system_terms.h"
#include "test_files.h"
#include "textio/decode_copy.h"

namespace {

using namespace std::string_literals;

// Every character the stream delivers, zero bytes included, taken one read
// at a time.
std::string delivered(TextInputFile& input) {
  std::string chars;
  char one[2];
  for (;;) {
    // A limit of 2 leaves room for one character and the closing zero. The delimiter is a byte
    // that the test files do not hold, so no read stops early on it.
    read_until(input, one, sizeof one, '\x01');
    // A read that got its one character stops before it meets the end, so the end shows only on a
    // read that stored nothing, and returning here loses no character.
    if (at_end(input)) {
      return chars;
    }
    chars += one[0];
  }
}

struct DecodeCase {
  const char* name;
  std::string file;
  std::string chars;
};

// GoogleTest finds this by argument type and prints the case's name in failure messages, where it
// would otherwise dump the long strings byte by byte.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decoding : public testing::TestWithParam<DecodeCase> {};

// Every character the stream delivers, taken in reads of up to 39 at a
// time, which the inline path of read_until serves while the buffer holds
// characters; for characters with no zero byte, which would end the stored
// text early.
std::string delivered_in_long_reads(TextInputFile& input) {
  std::string chars;
  char many[40];
  for (;;) {
    read_until(input, many, sizeof many, '\x01');
    // Added before the end is tested, since a long read can bring the last characters and meet the
    // end at once: of 40 characters, the first read takes 39 and the second takes 1 and ends.
    chars += many;
    if (at_end(input)) {
      return chars;
    }
  }
}

// With the decoder's copy by blocks, where the processor has it, and by runs.
TEST_P(Decoding, DeliversTheDecodedCharacters) {
  TempDir dir;
  write_bytes(dir.file("in"), GetParam().file);
  for (const CopyWidth limit : {CopyWidth::by_blocks, CopyWidth::by_runs}) {
    // The limit is shared by the whole program, so it is set before each stream is opened and
    // holds for both ways of reading.
    copy_width_limit = limit;
    SCOPED_TRACE(limit == CopyWidth::by_runs ? "copied by runs" : "copied as widely as the processor can");
    TextInputFile input = open_input(dir.file("in").c_str());
    EXPECT_EQ(delivered(input), GetParam().chars) << "read a character at a time";
    // The long reads come back as zero-terminated text, so a case such as zero_and_ff, with a zero
    // byte inside, is checked one character at a time only.
    if (GetParam().chars.find('\0') == std::string::npos) {
      TextInputFile again = open_input(dir.file("in").c_str());
      EXPECT_EQ(delivered_in_long_reads(again), GetParam().chars) << "read in long reads";
    }
  }
  // Put back for the tests that run later in the same process, which would otherwise copy by runs
  // only.
  copy_width_limit = CopyWidth::by_blocks;
}

// The boundary cases are built from the stream's own constant, so they still straddle the
// transfers when its size changes.
constexpr std::size_t transfer = TextInputFile::transfer_size;
// Fills a transfer up to its last byte, or two transfers up to the last byte of the second.
const std::string before_last(transfer - 1, 'x');
const std::string before_second_last(2 * transfer - 1, 'x');

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}
// A transfer's worth of short lines, and a transfer with no line end.
const std::string crlf_lines = repeated("ab\r\n", transfer / 4);
// What crlf_lines decodes to: the same number of lines, each one character shorter, so the count
// is transfer / 4 here too and not transfer / 3.
const std::string lf_lines = repeated("ab\n", transfer / 4);
// Two transfers long, so that a whole transfer falls inside the line wherever in a transfer the
// line begins.
const std::string one_line(2 * transfer, 'y');

// The cases hold three rules together: CR LF becomes LF, any other CR stays, and the byte 1a ends
// the text for good. In crlf_across_transfers the CR is the last byte of one transfer and the LF
// the first of the next, yet one LF must come out. Literals are split after \x1a because a hex
// escape would swallow a following digit such as c, and the s suffix keeps the characters after a
// zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, Decoding,
    testing::Values(
        DecodeCase{"crlf_is_lf", "a\r\nb", "a\nb"}, DecodeCase{"lone_cr_stays", "a\rb", "a\rb"},
        DecodeCase{"final_cr_stays", "a\r", "a\r"}, DecodeCase{"cr_cr_lf", "\r\r\n", "\r\n"},
        DecodeCase{"lf_cr_stays", "\n\r", "\n\r"},
        DecodeCase{"mark_in_the_middle",
                   "ab\x1a"
                   "cd\x1a"
                   "ef",
                   "ab"},
        DecodeCase{"mark_first",
                   "\x1a"
                   "abc",
                   ""},
        DecodeCase{"cr_before_mark", "a\r\x1a\n", "a\r"},
        DecodeCase{"mark_before_cr",
                   "a\x1a"
                   "b\r\nc",
                   "a"},
        DecodeCase{"zero_and_ff", "a\0b\xff"s, "a\0b\xff"s}, DecodeCase{"empty", "", ""},
        DecodeCase{"crlf_across_transfers", before_last + "\r\nz", before_last + "\nz"},
        DecodeCase{"cr_ends_a_transfer_then_other", before_last + "\rz\r\n", before_last + "\rz\n"},
        DecodeCase{"cr_ends_a_transfer_then_cr_lf", before_last + "\r\r\ny", before_last + "\r\ny"},
        DecodeCase{"cr_ends_a_transfer_then_mark",
                   before_last + "\r\x1a"
                                 "y",
                   before_last + "\r"},
        DecodeCase{"cr_ends_the_only_transfer", before_last + "\r", before_last + "\r"},
        // The CR is decided alone, after the transfer it ended, over an LF of that transfer.
        DecodeCase{"final_cr_waits_over_an_old_lf", "a\n" + std::string(transfer - 3, 'x') + "\r",
                   "a\n" + std::string(transfer - 3, 'x') + "\r"},
        DecodeCase{"cr_ends_a_transfer_and_one_more_follows", before_last + "\r\r", before_last + "\r\r"},
        DecodeCase{"cr_ends_two_transfers", before_last + "\r" + before_last + "\r\n",
                   before_last + "\r" + before_last + "\n"},
        DecodeCase{"held_byte_shifts_transfers",
                   before_last + "\rz" + std::string(transfer - 2, 'y') + "\r\n!",
                   before_last + "\rz" + std::string(transfer - 2, 'y') + "\n!"},
        DecodeCase{"crlf_at_second_boundary", before_second_last + "\r\n", before_second_last + "\n"},
        DecodeCase{"crlf_lines_then_a_long_line", crlf_lines + one_line + "\r\nz",
                   lf_lines + one_line + "\nz"},
        DecodeCase{"line_ends_only", repeated("\r\n", 3 * transfer / 2), repeated("\n", 3 * transfer / 2)},
        DecodeCase{"mark_after_crlf_lines", crlf_lines + crlf_lines + "\x1a" + crlf_lines,
                   lf_lines + lf_lines},
        DecodeCase{"lone_cr_then_crlf_lines", "\r" + before_last + crlf_lines,
                   "\r" + before_last + lf_lines}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// One read and what it must leave behind. The limit counts the closing zero, so 256 stores at most
// 255 characters; the state is the one the stream shows right after this read.
struct ReadStep {
  std::size_t limit;
  char delimiter;
  std::string stored;
  StreamState state;
};

// The steps run in order on one stream, each going on from where the last one stopped, so their
// order is part of the case.
struct ReadCase {
  const char* name;
  std::string file;
  std::vector<ReadStep> steps;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Both tests below run over each case, so a case added to the list checks the skip as well as the
// read.
class BoundedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(BoundedRead, StoresAndFlagsAsExpected) {
  TempDir dir;
  write_bytes(dir.file("in"), GetParam().file);
  TextInputFile input = open_input(dir.file("in").c_str());
  for (const ReadStep& step : GetParam().steps) {
    // The question mark shows whether the read touched the buffer: it must survive a limit of 0,
    // while a limit of 1 replaces it with an empty string. The buffer holds the largest limit in
    // the list, 512, and must grow with it.
    char dest[512] = "?";
    read_until(input, dest, step.limit, step.delimiter);
    EXPECT_EQ(std::string(dest), step.stored) << "limit " << step.limit;
    EXPECT_TRUE(stream_state(input) == step.state) << "limit " << step.limit;
  }
}

// A skip takes what a read of the same limit and delimiter takes, and sets
// the same flags, though it keeps no characters: after each skip the rest
// of the file reads the same.
TEST_P(BoundedRead, ASkipTakesWhatTheReadTakes) {
  TempDir dir;
  write_bytes(dir.file("in"), GetParam().file);
  TextInputFile read = open_input(dir.file("in").c_str());
  TextInputFile skipped = open_input(dir.file("in").c_str());
  for (const ReadStep& step : GetParam().steps) {
    char dest[512];
    read_until(read, dest, step.limit, step.delimiter);
    skip_piece(skipped, step.limit, step.delimiter);
    // The skip is held to the written expectation and not to the other stream, so a mistake shared
    // by both would still show.
    EXPECT_TRUE(stream_state(skipped) == step.state) << "limit " << step.limit;
  }
  // Neither stream is compared inside the loop by position; what is left of the file tells whether
  // both stopped at the same character. The longest file in the list has 702 characters, so one
  // read takes the rest.
  char rest_read[1024] = "?";
  char rest_skipped[1024] = "?";
  read_until(read, rest_read, sizeof rest_read, '\x01');
  read_until(skipped, rest_skipped, sizeof rest_skipped, '\x01');
  EXPECT_EQ(std::string(rest_skipped), std::string(rest_read));
}

const std::string a255(255, 'a');
const std::string a300(300, 'a');

// A read leaves its delimiter in the stream, so in delimiter_first the same read again stores
// nothing and only another delimiter gets past it. With 255 characters and a limit of 256 the read
// stops before it sees the end, which the next read reports as ended_empty. The 700 characters
// come out as 255 + 445 or as 255 + 255 + 190.
INSTANTIATE_TEST_SUITE_P(
    Reads, BoundedRead,
    testing::Values(
        ReadCase{"empty_file", "", {{256, '"', "", ended_empty}}},
        ReadCase{"end_after_text", "ab", {{256, '"', "ab", ended}, {256, '"', "", ended_empty}}},
        ReadCase{"delimiter_first",
                 "\"ab",
                 {{256, '"', "", clear}, {256, '"', "", clear}, {256, '<', "\"ab", ended}}},
        ReadCase{"delimiter_stays", "ab<cd", {{256, '<', "ab", clear}, {256, '"', "<cd", ended}}},
        ReadCase{"limit_one", "ab", {{1, '"', "", clear}, {256, '"', "ab", ended}}},
        ReadCase{"limit_zero_stores_nothing", "ab", {{0, '"', "?", clear}, {256, '"', "ab", ended}}},
        ReadCase{"three_hundred", a300, {{256, '"', a255, clear}, {256, '"', std::string(45, 'a'), ended}}},
        ReadCase{"exactly_the_limit", a255, {{256, '"', a255, clear}, {256, '"', "", ended_empty}}},
        ReadCase{"no_white_space_skipped", " \n a", {{256, '"', " \n a", ended}}},
        ReadCase{
            "long_read_across_a_transfer",
            std::string(700, 'a') + "\"b",
            {{256, '"', a255, clear}, {512, '"', std::string(445, 'a'), clear}, {256, '<', "\"b", ended}}},
        ReadCase{"across_a_transfer",
                 std::string(700, 'a') + "\"b",
                 {{256, '"', a255, clear},
                  {256, '"', a255, clear},
                  {256, '"', std::string(190, 'a'), clear},
                  {256, '<', "\"b", ended}}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(OpenInput, MissingFileFailsAndCreatesNothing) {
  TempDir dir;
  const std::string name = dir.file("missing.html");
  TextInputFile input = open_input(name.c_str());
  EXPECT_TRUE(stream_state(input) == failed_only);
  EXPECT_EQ(stream_error(input).code, no_such_file);
  EXPECT_FALSE(std::filesystem::exists(name));
}

// A stream that failed to open never reports its end, so a loop that waits for at_end alone would
// not finish on it. The helpers delivered and delivered_in_long_reads therefore need a stream that
// opened.
TEST(OpenInput, DirectoryFailsAndNeverReachesTheEnd) {
  TempDir dir;
  TextInputFile input = open_input(dir.path().string().c_str());
  EXPECT_TRUE(stream_state(input) == failed_only);
  EXPECT_EQ(stream_error(input).code, is_a_folder);
  for (int i = 0; i < 3; ++i) {
    // The old text shows that a read on a failed stream still stores an empty string, so a caller
    // does not take leftovers for input.
    char dest[256] = "untouched";
    read_until(input, dest, sizeof dest, '"');
    EXPECT_STREQ(dest, "");
    EXPECT_TRUE(stream_state(input) == failed_only);
    EXPECT_FALSE(at_end(input));
  }
}

TEST(OpenInput, LeavesTheFileUnchanged) {
  TempDir dir;
  const std::string name = dir.file("in.html");
  write_bytes(name, "<a href=\"http://x\">x</a>\r\n");
  {
    // The inner block ends the stream's life before the bytes are compared, so closing is covered
    // as well as reading.
    TextInputFile input = open_input(name.c_str());
    delivered(input);
  }
  EXPECT_EQ(read_bytes(name), "<a href=\"http://x\">x</a>\r\n");
}

}  // namespace
