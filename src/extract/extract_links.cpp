// The scan: pieces that end before each "<", searched where they lie for the
// first quoted "http://" address, its closing quote and the tag end after it.
#include "extract/extract_links.h"

#include <cstring>

#include "textio/byte_scan.h"

namespace {

constexpr char quote = '"';
constexpr char tag_start = '<';
constexpr char tag_end = '>';
constexpr char link_start[] = "\"http://";
constexpr std::size_t link_start_length = sizeof link_start - 1;
// The searches stop at a quote that a colon follows where the link start
// has it, so that a quoted "https://" does not stop them.
constexpr std::size_t colon_distance = 5;
static_assert(link_start[colon_distance] == ':');

// The first `target` in [from, end), or `end`.
char* find_in(char* from, char* end, char target) {
  return from + find_byte(from, static_cast<std::size_t>(end - from), target);
}

// Turns every line feed in [text, end) into a space.
void join_lines(char* text, char* end) {
  for (char* lf = find_in(text, end, '\n'); lf != end; lf = find_in(lf + 1, end, '\n')) {
    *lf = ' ';
  }
}

// Whether the link start, a quote and "http://", stands at `at` whole
// before `end`.
bool is_link_start(const char* at, const char* end) {
  return end - at >= static_cast<std::ptrdiff_t>(link_start_length) &&
         std::memcmp(at, link_start, link_start_length) == 0;
}

// A chunk's first link start, or null, and the end of the chunk's text: its
// first zero byte, or where the chunk ends.
struct Link {
  char* start;
  char* end;
};

// The first link start, "<" or zero byte in [from, end), or `end`.
char* find_stop(char* from, char* end) {
  for (char* at = from;; ++at) {
    at += find_either_or_pair<colon_distance>(at, static_cast<std::size_t>(end - at), tag_start, '\0', quote,
                                              ':');
    if (at == end || *at != quote || is_link_start(at, end)) {
      return at;
    }
  }
}

// Takes the next chunk where it lies in the input's buffer, as read_piece
// would take it, when the buffer holds it whole; one pass finds both its end
// and its link. False when the read would go to the file: then nothing is
// taken, and when no stop was found, `clear` says how many of the chunk's
// first characters hold none, whatever follows them, for the next try.
bool take_chunk_in_place(TextInputFile& input, Link& link, std::size_t& clear) {
  const Piece waiting = waiting_chars(input, chunk_limit);
  char* const limit = waiting.chars + waiting.length;
  char* const stop = find_stop(waiting.chars + clear, limit);
  const bool found_start = stop != limit && *stop == quote;
  // After a link start, the text ends at the "<" or a zero byte before it.
  char* const text_stop =
      found_start ? stop + find_either(stop, static_cast<std::size_t>(limit - stop), tag_start, '\0') : stop;
  char* const tag =
      text_stop != limit && *text_stop == tag_start ? text_stop : find_in(text_stop, limit, tag_start);
  const auto run = static_cast<std::size_t>(tag - waiting.chars);
  if (!ends_within(waiting, run, chunk_limit)) {
    // A link start may yet begin in the last characters, before the ones
    // that come next.
    if (stop == limit && waiting.length >= link_start_length) {
      clear = waiting.length - (link_start_length - 1);
    }
    return false;
  }
  take_chars(input, run);
  link = Link{found_start ? stop : nullptr, text_stop};
  return true;
}

// Takes the next chunk, the characters up to the next "<" and at most
// chunk_limit - 1 of them, in the input's buffer, reading the file for more
// while the buffer holds only its beginning. False when the read is refused
// or meets the end of the data, which ends the scan.
bool take_chunk(TextInputFile& input, Link& link) {
  if (any_flag(stream_state(input))) {
    refuse(input);
    return false;
  }
  std::size_t clear = 0;
  while (!take_chunk_in_place(input, link, clear)) {
    if (!extend_waiting(input)) {
      return false;
    }
  }
  return true;
}

// Writes the record of a chunk's link, when it is complete: a closing
// quote, then the tag end.
void write_link_record(Link link, TextOutputFile& output) {
  if (link.start == nullptr) {
    return;
  }
  char* const end = link.end;
  char* const address = link.start + 1;
  char* const closing_quote = find_in(address, end, quote);
  if (closing_quote == end) {
    return;
  }
  // The tag most often ends right after the closing quote.
  char* const after_quote = closing_quote + 1;
  char* const end_of_tag =
      after_quote != end && *after_quote == tag_end ? after_quote : find_in(after_quote, end, tag_end);
  if (end_of_tag == end) {
    return;
  }
  char* const text = end_of_tag + 1;
  join_lines(text, end);
  write_line(output, {address, static_cast<std::size_t>(closing_quote - address)}, '\t',
             {text, static_cast<std::size_t>(end - text)});
  flush_output(output);
}

}  // namespace

void extract_links(TextInputFile& input, TextOutputFile& output) {
  // Chunks stay in the input's buffer while they span transfers.
  static_assert(chunk_limit <= TextInputFile::keep_limit);
  for (;;) {
    // The skip goes to the next double quote: what it stops before never
    // holds a link start, which is a quote. The chunk goes from that quote
    // to the next "<".
    skip_piece(input, chunk_limit, quote);
    Link link{};
    if (!take_chunk(input, link)) {
      return;
    }
    write_link_record(link, output);
  }
}
