// The decoder's copy of a transfer's raw bytes down to where they are
// decoded, up to the next byte it must decide: a CR or the end-of-file
// mark. Where the processor has AVX2 the copy takes 32 bytes a step and
// passes over a CR LF pair that is alone in its step, leaving the CR out;
// elsewhere it stops at every CR.
#pragma once

#include <cstddef>

#include "textio/byte_scan.h"
#include "textio/copy_chars.h"
#include "textio/end_of_file_mark.h"

#if defined(HTTPLINKS_SSE2_SCAN) && defined(__x86_64__)
#define HTTPLINKS_BLOCK_COPY
#endif

// How far a copy went: the bytes of the source it took and those it stored.
struct DecodeCopy {
  std::size_t taken;
  std::size_t stored;
};

// How a copy goes: it stops at every CR, or it also takes 32 bytes a step
// and passes over lone pairs, which needs AVX2.
enum class CopyWidth : unsigned char { by_runs, by_blocks };

// by_runs narrows widest_copy to the copy by runs: the tests run the
// decoder both ways on a processor with AVX2.
extern CopyWidth copy_width_limit;

#if defined(HTTPLINKS_BLOCK_COPY)
// The widest copy the processor can run; it is asked once.
CopyWidth processor_copy_width();
#endif

// The widest copy the decoder may use: by_blocks only where the processor
// can run it and copy_width_limit allows it.
inline CopyWidth widest_copy() {
#if defined(HTTPLINKS_BLOCK_COPY)
  return copy_width_limit == CopyWidth::by_blocks ? processor_copy_width() : CopyWidth::by_runs;
#else
  return CopyWidth::by_runs;
#endif
}

// How many bytes the destination of a copy by blocks lies before its
// source, at least, in one buffer: the copy then stores whole steps
// without changing a byte of the source it has not taken yet.
inline constexpr std::size_t decode_copy_gap = 32;

#if defined(HTTPLINKS_BLOCK_COPY)
// The copy by blocks, out of line, where its AVX2 code is kept apart.
DecodeCopy copy_by_blocks(char* dest, const char* source, std::size_t size);
#endif

// Copies source[0, size) to dest in order, up to the first CR or mark, or
// all of it. By blocks it may also pass over a CR that an LF of the source
// follows, leaving it out; it stops at every mark and every other CR; its
// dest lies decode_copy_gap bytes or more before the source, and it may
// change up to 32 bytes after those it stored. By runs, dest may be the
// source itself. The source must be followed by scan_slack readable bytes.
inline DecodeCopy copy_to_decision(char* dest, const char* source, std::size_t size, CopyWidth width) {
#if defined(HTTPLINKS_BLOCK_COPY)
  if (width == CopyWidth::by_blocks) {
    return copy_by_blocks(dest, source, size);
  }
#else
  static_cast<void>(width);
#endif
  const std::size_t run = find_either(source, size, '\r', end_of_file_mark);
  copy_chars(dest, source, run);
  return DecodeCopy{run, run};
}
