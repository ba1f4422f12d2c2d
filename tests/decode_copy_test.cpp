// The decoder's copy, by runs and, where the processor has AVX2, by
// blocks: where it stops, what it stores, and that it leaves the source it
// has not taken as it was, the way the decoder uses it, with the
// destination decode_copy_gap bytes before the source in one buffer.
#include "textio/decode_copy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "textio/byte_scan.h"

namespace {

using namespace std::string_literals;

// The widths this processor can run.
std::vector<CopyWidth> widths() {
  std::vector<CopyWidth> all{CopyWidth::by_runs};
  if (widest_copy() == CopyWidth::by_blocks) {
    all.push_back(CopyWidth::by_blocks);
  }
  return all;
}

const char* name_of(CopyWidth width) { return width == CopyWidth::by_runs ? "by runs" : "by blocks"; }

// Spare bytes after the source: an LF, a CR and marks, none of which may
// count, though by blocks a stop there may end the copy at a pair before it.
const std::string hostile_spare = "\n\r\x1a\r\n" + std::string(scan_slack - 5, '\x1a');
// Spare bytes that the copy by blocks passes over, save for an LF first,
// which must not make a CR at the end of the source a pair's.
const std::string plain_spare = "\n" + std::string(scan_slack - 1, 'z');

struct Outcome {
  DecodeCopy copy;
  std::string stored;
  bool source_kept;  // the bytes from the first not taken on are as they were
};

Outcome copy_once(const std::string& source, CopyWidth width, const std::string& spare = hostile_spare) {
  std::string buffer = std::string(decode_copy_gap, '?') + source + spare;
  const std::string before = buffer;
  char* const dest = buffer.data();
  const DecodeCopy copy = copy_to_decision(dest, dest + decode_copy_gap, source.size(), width);
  const std::size_t rest = decode_copy_gap + copy.taken;
  return Outcome{copy, buffer.substr(0, copy.stored),
                 buffer.compare(rest, std::string::npos, before, rest) == 0};
}

// What a copy that took `taken` bytes must have stored: those bytes
// without the CRs of the pairs it passed.
std::string without_pair_crs(const std::string& source, std::size_t taken) {
  std::string kept;
  for (std::size_t at = 0; at < taken; ++at) {
    if (source[at] != '\r') {
      kept += source[at];
    }
  }
  return kept;
}

// Whether the copy went exactly as far as it may: to a CR or the mark, or
// the end, having passed only CRs of pairs.
bool stops_where_it_may(const std::string& source, std::size_t taken) {
  for (std::size_t at = 0; at < taken; ++at) {
    const bool pair_cr = source[at] == '\r' && at + 1 < source.size() && source[at + 1] == '\n';
    if (source[at] == '\x1a' || (source[at] == '\r' && !pair_cr)) {
      return false;
    }
  }
  return taken == source.size() || source[taken] == '\r' || source[taken] == '\x1a';
}

struct CopyCase {
  const char* name;
  std::string source;
  std::size_t taken_by_runs;
  std::size_t taken_by_blocks;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class Copy : public testing::TestWithParam<CopyCase> {};

TEST_P(Copy, StopsAtWhatTheDecoderDecides) {
  const CopyCase& c = GetParam();
  for (const CopyWidth width : widths()) {
    SCOPED_TRACE(name_of(width));
    const Outcome outcome = copy_once(c.source, width, plain_spare);
    EXPECT_EQ(outcome.copy.taken, width == CopyWidth::by_runs ? c.taken_by_runs : c.taken_by_blocks);
    EXPECT_EQ(outcome.stored, without_pair_crs(c.source, outcome.copy.taken));
    EXPECT_TRUE(outcome.source_kept);
  }
}

const std::string line(40, 'a');

INSTANTIATE_TEST_SUITE_P(
    Sources, Copy,
    testing::Values(CopyCase{"empty", "", 0, 0}, CopyCase{"no_stop", "abc", 3, 3},
                    CopyCase{"pair_passed_by_blocks", "ab\r\ncd", 2, 6},
                    CopyCase{"pair_first", "\r\n" + line, 0, 42}, CopyCase{"lone_cr", "ab\rcd", 2, 2},
                    CopyCase{"cr_last_with_a_spare_lf_after", "ab\r", 2, 2},
                    CopyCase{"pair_last", line + "\r\n", 40, 42},
                    CopyCase{"mark", line + "\x1a" + line, 40, 40},
                    CopyCase{"pair_then_mark_in_one_step", "a\r\nb\x1a", 1, 1},
                    CopyCase{"two_pairs_in_one_step", "a\r\nb\r\nc", 1, 1},
                    CopyCase{"pairs_in_two_steps", line + "\r\n" + line + "\r\n" + line, 40, 124},
                    CopyCase{"cr_last_in_its_step", std::string(31, 'a') + "\r\n" + line, 31, 73},
                    CopyCase{"pair_then_lone_cr", line + "\r\n" + line + "\r" + line, 40, 82}),
    [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

// The copy by blocks is the widest exactly where the processor can run
// it, as the compiler's own test of the processor tells, and the tests can
// narrow it to the copy by runs.
TEST(Copy, ByBlocksWhereTheProcessorHasAvx2) {
#if defined(HTTPLINKS_BLOCK_COPY)
  const bool processor_has_them = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0;
#else
  const bool processor_has_them = false;
#endif
  EXPECT_EQ(widest_copy() == CopyWidth::by_blocks, processor_has_them);
  copy_width_limit = CopyWidth::by_runs;
  EXPECT_EQ(widest_copy(), CopyWidth::by_runs);
  copy_width_limit = CopyWidth::by_blocks;
}

// Each byte at each place of a source two steps long: only a CR and the
// mark stop the copy.
TEST(Copy, OnlyACrOrTheMarkStopsIt) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    for (std::size_t at = 0; at < 64; ++at) {
      std::string source(64, 'a');
      source[at] = byte;
      const bool stops = byte == '\r' || byte == '\x1a';
      for (const CopyWidth width : widths()) {
        SCOPED_TRACE(testing::Message() << name_of(width) << ", byte " << value << " at " << at);
        EXPECT_EQ(copy_once(source, width).copy.taken, stops ? at : source.size());
      }
    }
  }
}

// Random sources up to two transfers long, over the bytes that matter.
TEST(Copy, RandomSourcesCopyAsTheRulesSay) {
  std::mt19937 random(11);
  const std::string alphabet = "\r\n\x1a\r\nab\xff"s;
  for (std::size_t size = 0; size <= 1100; size += 1 + size / 64) {
    for (int round = 0; round < 8; ++round) {
      std::string source(size, 'a');
      const auto density = 1 + random() % 60;
      for (char& byte : source) {
        if (random() % density == 0) byte = alphabet[random() % alphabet.size()];
      }
      for (const CopyWidth width : widths()) {
        SCOPED_TRACE(testing::Message() << name_of(width) << ", size " << size << ", round " << round);
        const Outcome outcome = copy_once(source, width);
        EXPECT_TRUE(stops_where_it_may(source, outcome.copy.taken)) << "taken " << outcome.copy.taken;
        EXPECT_EQ(outcome.stored, without_pair_crs(source, outcome.copy.taken));
        EXPECT_TRUE(outcome.source_kept);
      }
    }
  }
}

}  // namespace
