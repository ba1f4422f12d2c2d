// Searches of short byte runs for the hot loops of the streams and the
// scanner: sixteen bytes at a time where the machine has SSE2, else the C
// library's routines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How far past the end of what they search the searches may read: a buffer
// searched up to its last byte carries this many spare bytes after it.
inline constexpr std::size_t scan_slack = 16;

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at `at` that equals `wanted`.
inline unsigned matches(const char* at, __m128i wanted) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
}
#endif

// The offset of the first `target` in data[0, size), or `size` when there is none.
inline std::size_t find_byte(const char* data, std::size_t size, char target) {
#if defined(__SSE2__)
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

// The first `target` or zero byte at or after `text`.
inline char* find_byte_or_end(char* text, char target) {
#if defined(__SSE2__)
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
