// The decoder's copy by AVX2 blocks, and the question to the processor
// that decides whether it may run.
#include "textio/decode_copy.h"

#if defined(HTTPLINKS_BLOCK_COPY)
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Whether the processor has AVX2, and BMI1 for counting a mask's zeros,
// and the system saves the 32-byte registers with the others when it
// switches between programs: what the copy by blocks needs.
[[gnu::target("xsave")]] bool processor_copies_by_blocks() {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  constexpr unsigned avx_and_xsave = bit_AVX | bit_OSXSAVE;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & avx_and_xsave) != avx_and_xsave) {
    return false;
  }
  constexpr unsigned long long sse_and_avx_state = 6;
  if ((static_cast<unsigned long long>(_xgetbv(0)) & sse_and_avx_state) != sse_and_avx_state) {
    return false;
  }
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0 && (b & bit_BMI) != 0;
}

// Whether the step's one stop, at `at`, is a CR that an LF of the source
// follows, which the copy by blocks leaves out and passes over.
bool is_lone_pair(const char* source, std::size_t size, std::size_t at, std::uint64_t stops) {
  constexpr std::uint16_t cr_lf = '\r' | '\n' << 8;  // as the processor loads the two bytes
  std::uint16_t pair = 0;
  std::memcpy(&pair, source + at, 2);
  return (stops & (stops - 1)) == 0 && at + 1 < size && pair == cr_lf;
}

// The 32 bytes at `at`, and storing 32 bytes there.
[[gnu::target("avx2,bmi")]] __m256i block32_at(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2,bmi")]] void store_block32(char* at, __m256i block) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), block);
}

// All ones in each byte of the block that is a CR or the mark, in two
// steps: each byte looks up a table by its low four bits (a byte from 0x80
// up looks up zero) and is compared with what it finds. The table holds
// the mark at 0x0A, the CR at 0x0D and 0x80 elsewhere, which no byte that
// looks it up equals.
[[gnu::target("avx2,bmi")]] __m256i stops_in(__m256i block) {
  static_assert((end_of_file_mark & 0x0F) == 0x0A && ('\r' & 0x0F) == 0x0D);
  constexpr char none = static_cast<char>(0x80);
  constexpr char mark = end_of_file_mark;
  const __m256i table = _mm256_setr_epi8(
      none, none, none, none, none, none, none, none, none, none, mark, none, none, '\r', none, none,  //
      none, none, none, none, none, none, none, none, none, none, mark, none, none, '\r', none, none);
  return _mm256_cmpeq_epi8(block, _mm256_shuffle_epi8(table, block));
}

}  // namespace

// The copy by blocks: each step stores its 32 bytes whole, and a step
// whose one stop is a pair's CR stores what follows the CR once more, over it.
[[gnu::target("avx2,bmi")]] DecodeCopy copy_by_blocks(char* dest, const char* source, std::size_t size) {
  std::size_t taken = 0;
  std::size_t stored = 0;
  for (; taken < size; taken += 32, stored += 32) {
    const __m256i block = block32_at(source + taken);
    store_block32(dest + stored, block);
    const auto stops =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(stops_in(block))));
    if (stops == 0) {
      continue;
    }
    const std::size_t at = taken + static_cast<std::size_t>(std::countr_zero(stops));
    if (!is_lone_pair(source, size, at, stops)) {
      const std::size_t end = std::min(at, size);
      return DecodeCopy{end, stored + (end - taken)};
    }
    store_block32(dest + stored + (at - taken), block32_at(source + at + 1));
    --stored;
  }
  return DecodeCopy{size, stored - (taken - size)};
}

CopyWidth processor_copy_width() {
  static bool asked = false;
  static bool by_blocks = false;
  if (!asked) {
    by_blocks = processor_copies_by_blocks();
    asked = true;
  }
  return by_blocks ? CopyWidth::by_blocks : CopyWidth::by_runs;
}
#endif

CopyWidth copy_width_limit = CopyWidth::by_blocks;
