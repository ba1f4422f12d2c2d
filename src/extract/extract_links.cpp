// The scan: chunks that end before each "<", searched in place for the first
// quoted "http://" address, its closing quote and the tag end after it.
#include "extract/extract_links.h"

#include <cstring>

#include "textio/byte_scan.h"

namespace {

constexpr char quote = '"';
constexpr char tag_start = '<';
constexpr char tag_end = '>';

// Turns every line feed of the link text into a space.
void join_lines(char* text) {
  for (char* lf = find_byte_or_end(text, '\n'); *lf == '\n'; lf = find_byte_or_end(lf + 1, '\n')) {
    *lf = ' ';
  }
}

// True when "http://" starts at `text`, compared as one block: the chunk's
// zero byte matches no letter of it, and the chunk buffer's spare bytes
// keep the compare inside the buffer.
bool starts_with_http(const char* text) { return std::memcmp(text, "http://", 7) == 0; }

// The link start: the first double quote followed by "http://" in the
// chunk, or null. The search passes over the chunk once, stopping only
// where a quote is followed by an "h".
char* find_link_start(char* chunk) {
  for (char* at = find_pair_or_end(chunk, quote, 'h'); *at == quote;
       at = find_pair_or_end(at + 1, quote, 'h')) {
    if (starts_with_http(at + 1)) {
      return at;
    }
  }
  return nullptr;
}

// Writes the record of the chunk's first complete link, if it holds one.
void write_link_record(char* chunk, TextOutputFile& output) {
  char* start = find_link_start(chunk);
  if (start == nullptr) {
    return;
  }
  char* address = start + 1;
  char* closing_quote = find_byte_or_end(address, quote);
  if (*closing_quote != quote) {
    return;
  }
  *closing_quote = '\0';
  char* end_of_tag = find_byte_or_end(closing_quote + 1, tag_end);
  if (*end_of_tag != tag_end) {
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
  // Zeroed, with spare bytes after it for the searches that read ahead.
  char chunk[chunk_limit + scan_slack]{};
  for (;;) {
    // The first read skips to the next double quote and is overwritten: what
    // it stops before never holds a link start, which is a quote. The
    // second takes the chunk, from that quote to the next "<".
    read_until(input, chunk, chunk_limit, quote);
    read_until(input, chunk, chunk_limit, tag_start);
    // A stream whose open failed never reaches the end of its data, so its
    // failed flag ends the scan too.
    if (at_end(input) || stream_state(input).failed) {
      return;
    }
    write_link_record(chunk, output);
  }
}
