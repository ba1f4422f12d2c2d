// The program's limits, each stated once: the streams, the scanner and the
// driver take them from here, and so does the build, for the manuals and
// for httplinks-pages.
#pragma once

#include <cstddef>

namespace limits {

// The most bytes that one transfer of the input stream asks the system for.
inline constexpr std::size_t input_transfer = 512;
// How many characters the output stream gathers before it hands them to
// the file together: a rule of the output's own, whatever the input's
// transfers are.
inline constexpr std::size_t output_handover = 512;
// The longest file name that an answer may give, in bytes.
inline constexpr std::size_t longest_name = 255;
// The most characters that one read of the scan holds: a chunk, or the
// text skipped before one.
inline constexpr std::size_t longest_piece = 255;

}  // namespace limits
