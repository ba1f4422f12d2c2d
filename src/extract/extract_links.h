// The link scanner: finds the double-quoted "http://" links of an HTML text
// and writes the link list, one record per link.
#pragma once

#include <cstddef>

#include "textio/limits.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

// The limit of each of the scan's reads, its zero byte included.
inline constexpr std::size_t chunk_limit = limits::longest_piece + 1;

// Reads `input` to the end of its data and writes to `output` one record per
// chunk that holds a complete link: the address, a TAB, the link text and a
// line end, handed over record by record. Both streams are borrowed.
void extract_links(TextInputFile& input, TextOutputFile& output);
