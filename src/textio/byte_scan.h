// Searches of short byte runs for the hot loops of the streams and the
// scanner: sixteen bytes at a time where the machine has SSE2, else portable
// code built on memchr, which the build option HTTPLINKS_PORTABLE_SCAN also selects.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(HTTPLINKS_PORTABLE_SCAN)
#define HTTPLINKS_SSE2_SCAN
#include <emmintrin.h>
#endif

// How far past the end of what they search the searches may read, a pair's
// second byte included: a buffer searched up to its last byte carries this
// many spare bytes after it.
inline constexpr std::size_t scan_slack = 32;

#if defined(HTTPLINKS_SSE2_SCAN)
// The sixteen bytes at `at`.
inline __m128i block_at(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// All ones in each byte of the sixteen at `at` that equals `wanted`.
inline __m128i equal_bytes(const char* at, __m128i wanted) { return _mm_cmpeq_epi8(block_at(at), wanted); }

// All ones in each byte of `block` that equals `one` or `other`.
inline __m128i equal_to_either(__m128i block, __m128i one, __m128i other) {
  return _mm_or_si128(_mm_cmpeq_epi8(block, one), _mm_cmpeq_epi8(block, other));
}

// A bit for each byte that is all ones: the lanes are combined first, so
// that a search takes one mask for all it looks for.
inline unsigned bits_of(__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); }

// A bit for each of the sixteen bytes at `at` that equals `wanted`.
inline unsigned matches(const char* at, __m128i wanted) { return bits_of(equal_bytes(at, wanted)); }
#endif

// The offset of the first `target` in data[0, size), or `size` when there is
// none. The data must be followed by scan_slack readable bytes.
inline std::size_t find_byte(const char* data, std::size_t size, char target) {
#if defined(HTTPLINKS_SSE2_SCAN)
  const __m128i wanted = _mm_set1_epi8(target);
  for (std::size_t at = 0; at < size; at += 16) {
    const unsigned found = matches(data + at, wanted);
    if (found != 0) {
      const std::size_t offset = at + static_cast<std::size_t>(std::countr_zero(found));
      return offset < size ? offset : size;
    }
  }
  return size;
#else
  const void* found = std::memchr(data, target, size);
  return found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - data);
#endif
}

// Whether data[0, size) holds a byte from `low` to `high`, both below
// 0x80: one pass with no early stop, for data that seldom holds one. The
// data must be followed by scan_slack readable bytes.
inline bool holds_byte_between(const char* data, std::size_t size, char low, char high) {
#if defined(HTTPLINKS_SSE2_SCAN)
  if (size < 16) {
    return std::any_of(data, data + size, [&](char byte) { return byte >= low && byte <= high; });
  }
  // Moved down by `low`, the bytes of the range are the least ones, 0 to
  // high - low, so the least moved byte tells.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(-low));
  auto moved = [&](std::size_t at) {
    return _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), shift);
  };
  __m128i least = moved(size - 16);  // the last sixteen bytes, which may overlap the others
  std::size_t at = 0;
  auto least_of_64 = [&](std::size_t from) {
    return _mm_min_epu8(_mm_min_epu8(moved(from), moved(from + 16)),
                        _mm_min_epu8(moved(from + 32), moved(from + 48)));
  };
  for (; at + 128 <= size; at += 128) {
    least = _mm_min_epu8(least, _mm_min_epu8(least_of_64(at), least_of_64(at + 64)));
  }
  for (; at + 64 <= size; at += 64) {
    least = _mm_min_epu8(least, least_of_64(at));
  }
  for (; at + 16 <= size; at += 16) {
    least = _mm_min_epu8(least, moved(at));
  }
  const __m128i above = _mm_subs_epu8(least, _mm_set1_epi8(static_cast<char>(high - low)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())) != 0;
#else
  // Eight bytes at a time: a byte's top bit is set in `hits` when the byte
  // lies strictly between low - 1 and high + 1.
  constexpr std::uint64_t ones = ~std::uint64_t{0} / 255;
  const auto below = static_cast<std::uint64_t>(low - 1);
  const auto beyond = static_cast<std::uint64_t>(high + 1);
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + at, 8);
    const std::uint64_t low7 = word & ones * 127;
    const std::uint64_t hits =
        (ones * (127 + beyond) - low7) & ~word & (low7 + ones * (127 - below)) & ones * 128;
    if (hits != 0) {
      return true;
    }
  }
  for (; at < size; ++at) {
    if (data[at] >= low && data[at] <= high) {
      return true;
    }
  }
  return false;
#endif
}

// The offset of the first `first` or `second` in data[0, size), or `size`
// when there is neither. The data must be followed by scan_slack readable bytes.
inline std::size_t find_either(const char* data, std::size_t size, char first, char second) {
#if defined(HTTPLINKS_SSE2_SCAN)
  const __m128i one = _mm_set1_epi8(first);
  const __m128i other = _mm_set1_epi8(second);
  for (std::size_t at = 0; at < size; at += 16) {
    const unsigned found = bits_of(equal_to_either(block_at(data + at), one, other));
    if (found != 0) {
      const std::size_t offset = at + static_cast<std::size_t>(std::countr_zero(found));
      return offset < size ? offset : size;
    }
  }
  return size;
#else
  return find_byte(data, find_byte(data, size, first), second);
#endif
}

// The offset of the first `first` in data[0, size) that `second` follows
// `distance` bytes on, or `size` when there is none; near the end that
// second byte may be a spare one. The data must be followed by scan_slack
// readable bytes.
template <std::size_t distance>
std::size_t find_pair(const char* data, std::size_t size, char first, char second) {
  static_assert(distance + 16 <= scan_slack);
#if defined(HTTPLINKS_SSE2_SCAN)
  const __m128i wanted_first = _mm_set1_epi8(first);
  const __m128i wanted_second = _mm_set1_epi8(second);
  for (std::size_t at = 0; at < size; at += 16) {
    const unsigned found = bits_of(_mm_and_si128(equal_bytes(data + at, wanted_first),
                                                 equal_bytes(data + at + distance, wanted_second)));
    if (found != 0) {
      const std::size_t offset = at + static_cast<std::size_t>(std::countr_zero(found));
      return offset < size ? offset : size;
    }
  }
  return size;
#else
  for (std::size_t at = find_byte(data, size, first); at < size;
       at += 1 + find_byte(data + at + 1, size - at - 1, first)) {
    if (data[at + distance] == second) {
      return at;
    }
  }
  return size;
#endif
}

// The offset of the first `one` or `other` in data[0, size), or of the first
// pair that find_pair finds, whichever comes first; `size` when there is
// none. The data must be followed by scan_slack readable bytes.
template <std::size_t distance>
std::size_t find_either_or_pair(const char* data, std::size_t size, char one, char other, char first,
                                char second) {
#if defined(HTTPLINKS_SSE2_SCAN)
  static_assert(distance + 16 <= scan_slack);
  const __m128i wanted_one = _mm_set1_epi8(one);
  const __m128i wanted_other = _mm_set1_epi8(other);
  const __m128i wanted_first = _mm_set1_epi8(first);
  const __m128i wanted_second = _mm_set1_epi8(second);
  for (std::size_t at = 0; at < size; at += 16) {
    const __m128i block = block_at(data + at);
    const __m128i either = equal_to_either(block, wanted_one, wanted_other);
    const __m128i pair =
        _mm_and_si128(_mm_cmpeq_epi8(block, wanted_first), equal_bytes(data + at + distance, wanted_second));
    const unsigned found = bits_of(_mm_or_si128(either, pair));
    if (found != 0) {
      const std::size_t offset = at + static_cast<std::size_t>(std::countr_zero(found));
      return offset < size ? offset : size;
    }
  }
  return size;
#else
  return find_pair<distance>(data, find_either(data, size, one, other), first, second);
#endif
}
