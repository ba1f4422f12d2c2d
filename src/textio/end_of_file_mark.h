// The end-of-file mark, 0x1A, and cutting a run of bytes at it: the one
// definition of the byte that ends the data, for the input stream and for
// standard input. Each applies it by a rule of its own, and the two differ
// because their reads differ: the input stream reads a file in transfers
// of limits::input_transfer bytes, and a mark that a character device sends ends only its
// transfer; standard input is read 4096 bytes at a time for the answers,
// and a mark typed at a terminal ends only the read in progress, as the end
// of input there does. From a file or a pipe the mark ends the data for good
// in both.
#pragma once

#include <cstddef>

#include "textio/byte_scan.h"

inline constexpr char end_of_file_mark = 0x1A;

// How many of the `count` bytes at `data` come before the first mark: all of
// them when there is none. The bytes must be followed by scan_slack readable bytes.
inline std::size_t bytes_before_mark(const char* data, std::size_t count) {
  return find_byte(data, count, end_of_file_mark);
}
