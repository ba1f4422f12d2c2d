// The link scanner: finds the double-quoted "http://" links of an HTML text
// and writes the link list, one record per link.
#pragma once

#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

// Reads `input` to the end of its data and writes to `output` one record per
// chunk that holds a complete link: the address, a TAB, the link text and a
// line end, flushed record by record. Both streams are borrowed.
void extract_links(TextInputFile& input, TextOutputFile& output);
