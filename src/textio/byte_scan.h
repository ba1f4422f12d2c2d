// Searches of short byte runs for the hot loops of the streams and the
// scanner: sixteen bytes at a time where the machine has SSE2, else portable
// code (memchr and strchr for one byte, a byte loop for a pair of bytes),
// which the build option HTTPLINKS_PORTABLE_SCAN also selects.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && !defined(HTTPLINKS_PORTABLE_SCAN)
#define HTTPLINKS_SSE2_SCAN
#include <emmintrin.h>
#endif

// How far past the end of what they search the searches may read: a buffer
// searched up to its last byte carries this many spare bytes after it.
inline constexpr std::size_t scan_slack = 16;

#if defined(HTTPLINKS_SSE2_SCAN)
// A bit for each of the sixteen bytes at `at` that equals `wanted`.
inline unsigned matches(const char* at, __m128i wanted) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
}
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

// The offset of the first `first` or `second` in data[0, size), or `size`
// when there is neither. The data must be followed by scan_slack readable bytes.
inline std::size_t find_either(const char* data, std::size_t size, char first, char second) {
#if defined(HTTPLINKS_SSE2_SCAN)
  const __m128i one = _mm_set1_epi8(first);
  const __m128i other = _mm_set1_epi8(second);
  std::size_t at = 0;
  // Whole runs of 64 bytes first, with one test for the four blocks, then
  // the block that holds the first byte found, or the rest, 16 at a time.
  for (; at + 64 <= size; at += 64) {
    __m128i hits = _mm_setzero_si128();
    for (std::size_t block = 0; block < 64; block += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + block));
      hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, one), _mm_cmpeq_epi8(bytes, other)));
    }
    if (_mm_movemask_epi8(hits) != 0) {
      break;
    }
  }
  for (; at < size; at += 16) {
    const unsigned found = matches(data + at, one) | matches(data + at, other);
    if (found != 0) {
      const std::size_t offset = at + static_cast<std::size_t>(std::countr_zero(found));
      return offset < size ? offset : size;
    }
  }
  return size;
#else
  return std::min(find_byte(data, size, first), find_byte(data, size, second));
#endif
}

// Copies `size` bytes, fewer than sixteen, with fixed-size moves that never
// write past dest[size - 1].
inline void copy_short(char* dest, const char* source, std::size_t size) {
  if (size >= 8) {
    std::memcpy(dest, source, 8);
    std::memcpy(dest + size - 8, source + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(dest, source, 4);
    std::memcpy(dest + size - 4, source + size - 4, 4);
  } else if (size > 0) {
    dest[0] = source[0];
    dest[size / 2] = source[size / 2];
    dest[size - 1] = source[size - 1];
  }
}

// Copies data[0, size) to `dest` up to, not including, the first `target`,
// and returns how many bytes it copied; it writes nothing past them. The
// data must be followed by scan_slack readable bytes.
inline std::size_t copy_until(char* dest, const char* data, std::size_t size, char target) {
#if defined(HTTPLINKS_SSE2_SCAN)
  const __m128i wanted = _mm_set1_epi8(target);
  std::size_t at = 0;
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (found != 0) {
      const auto run = static_cast<std::size_t>(std::countr_zero(found));
      copy_short(dest + at, data + at, run);
      return at + run;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + at), block);
  }
  const std::size_t left = size - at;
  const unsigned beyond = ~0U << left;  // the bytes of the last block past `size`
  const auto run = static_cast<std::size_t>(std::countr_zero(matches(data + at, wanted) | beyond));
  copy_short(dest + at, data + at, run);
  return at + run;
#else
  const std::size_t run = find_byte(data, size, target);
  std::memcpy(dest, data, run);
  return run;
#endif
}

// The first `first` directly followed by `second`, or the first zero byte,
// at or after `text`; the text must be followed by scan_slack readable bytes.
inline char* find_pair_or_end(char* text, char first, char second) {
#if defined(HTTPLINKS_SSE2_SCAN)
  const __m128i wanted_first = _mm_set1_epi8(first);
  const __m128i wanted_second = _mm_set1_epi8(second);
  const __m128i zero = _mm_setzero_si128();
  for (char* at = text;; at += 16) {
    const unsigned found = (matches(at, wanted_first) & matches(at + 1, wanted_second)) | matches(at, zero);
    if (found != 0) {
      return at + std::countr_zero(found);
    }
  }
#else
  for (char* at = text;; ++at) {
    if (*at == '\0' || (*at == first && at[1] == second)) {
      return at;
    }
  }
#endif
}

// The first `target` or zero byte at or after `text`; the text must be
// followed by scan_slack readable bytes.
inline char* find_byte_or_end(char* text, char target) {
#if defined(HTTPLINKS_SSE2_SCAN)
  const __m128i wanted = _mm_set1_epi8(target);
  const __m128i zero = _mm_setzero_si128();
  for (char* at = text;; at += 16) {
    const unsigned found = matches(at, wanted) | matches(at, zero);
    if (found != 0) {
      return at + std::countr_zero(found);
    }
  }
#else
  char* found = std::strchr(text, target);
  return found == nullptr ? text + std::strlen(text) : found;
#endif
}
