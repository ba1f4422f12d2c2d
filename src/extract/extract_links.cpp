// The scan: chunks that end before each "<", searched in place for the first
// quoted "http://" address, its closing quote and the tag end after it.
#include "extract/extract_links.h"

#include <cstring>

namespace {

constexpr std::size_t read_limit = 256;
constexpr char quote = '"';
constexpr char tag_start = '<';
constexpr char tag_end = '>';
constexpr const char* link_marker = "\"http://";

// Turns every line feed of the link text into a space.
void join_lines(char* text) {
  for (char* lf = std::strchr(text, '\n'); lf != nullptr; lf = std::strchr(lf + 1, '\n')) {
    *lf = ' ';
  }
}

// Writes the record of the chunk's first complete link, if it holds one.
void write_link_record(char* chunk, TextOutputFile& output) {
  char* marker = std::strstr(chunk, link_marker);
  if (marker == nullptr) {
    return;
  }
  char* address = marker + 1;
  char* closing_quote = std::strchr(address, quote);
  if (closing_quote == nullptr) {
    return;
  }
  *closing_quote = '\0';
  char* end_of_tag = std::strchr(closing_quote + 1, tag_end);
  if (end_of_tag == nullptr) {
    return;
  }
  char* text = end_of_tag + 1;
  join_lines(text);
  write_text(output, address);
  write_text(output, "\t");
  write_text(output, text);
  write_char(output, '\n');
  flush_output(output);
}

}  // namespace

void extract_links(TextInputFile& input, TextOutputFile& output) {
  char chunk[read_limit];
  for (;;) {
    read_until(input, chunk, read_limit, quote);
    read_until(input, chunk, read_limit, tag_start);
    // A stream whose open failed never reaches the end of its data, so its
    // failed flag ends the scan too.
    if (at_end(input) || stream_state(input).failed) {
      return;
    }
    write_link_record(chunk, output);
  }
}
