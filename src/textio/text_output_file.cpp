// The output stream: characters wait in the buffer and are handed to the file,
// LF encoded as CR LF, in handovers: when the buffer overflows, on flush_output and at the close.
#include "textio/text_output_file.h"

#include <algorithm>

namespace {

// Encodes the waiting characters into `encoded`, which holds twice the
// buffer, and returns the number of bytes.
std::size_t encode_waiting(const TextOutputFile& output, char* encoded) {
  std::size_t size = 0;
  std::size_t from = 0;
  if (output.line_feed_half_written) {
    encoded[size++] = '\n';
    from = 1;
  }
  while (from < output.count) {
    const char* start = output.buffer + from;
    const std::size_t run = find_byte(start, output.count - from, '\n');
    copy_chars(encoded + size, start, run);
    size += run;
    from += run;
    if (from < output.count) {
      encoded[size++] = '\r';
      encoded[size++] = '\n';
      ++from;
    }
  }
  return size;
}

// Drops from the front of the buffer the characters whose bytes the file
// took, remembering a line feed of which only the CR got through.
void keep_untaken(TextOutputFile& output, std::size_t taken_bytes) {
  std::size_t taken = 0;
  bool half_written = output.line_feed_half_written;
  while (taken < output.count) {
    const std::size_t width = output.buffer[taken] == '\n' && !half_written ? 2 : 1;
    if (taken_bytes < width) {
      half_written = half_written || taken_bytes == 1;
      break;
    }
    taken_bytes -= width;
    half_written = false;
    ++taken;
  }
  copy_chars(output.buffer, output.buffer + taken, output.count - taken);
  output.count -= taken;
  output.line_feed_half_written = half_written;
}

// The bytes of the waiting characters that the file took, of `size`.
struct Sent : platform::TransferResult {
  std::size_t size;
};

// Whether the waiting characters, a line, hold one line feed, at their end:
// the common case, whose CR LF can go out from the buffer itself.
bool is_one_line(const TextOutputFile& output) {
  const std::size_t last = output.count - 1;
  return !output.line_feed_half_written && find_byte(output.buffer, output.count, '\n') == last;
}

// Gives the file a waiting line, encoded in place: the CR takes the line
// feed's place and the LF goes into the spare byte after the characters.
Sent send_line(TextOutputFile& output) {
  const std::size_t last = output.count - 1;
  output.buffer[last] = '\r';
  output.buffer[last + 1] = '\n';
  const platform::TransferResult sent = platform::write_file(output.file, output.buffer, output.count + 1);
  output.buffer[last] = '\n';
  return Sent{sent, output.count + 1};
}

// Gives the file the waiting characters, encoded into the stream's copy;
// kept out of line, so that a line's handover stays a short call.
[[gnu::noinline]] Sent send_copy_encoded(TextOutputFile& output) {
  const std::size_t size = encode_waiting(output, output.encoded);
  return Sent{platform::write_file(output.file, output.encoded, size), size};
}

// Offers every waiting character to the file; an error means some stay waiting.
platform::FileError hand_over(TextOutputFile& output) {
  if (output.count == 0) {
    return platform::FileError{};
  }
  const Sent sent = is_one_line(output) ? send_line(output) : send_copy_encoded(output);
  if (sent.count == sent.size) {
    output.count = 0;
    output.line_feed_half_written = false;
  } else {
    keep_untaken(output, sent.count);
  }
  return sent.error;
}

void set_failed(TextOutputFile& output, platform::FileError error) {
  output.state.failed = true;
  keep_first_error(output.error, error);
}

void drop_characters(TextOutputFile& output, platform::FileError error) {
  set_failed(output, error);
  output.state.bad = true;
}

// A stream with any flag set refuses writes. Every flag an output stream can
// carry comes with `failed`, so the refusal finds `failed` set already.
bool refuses_writes(const TextOutputFile& output) { return any_flag(output.state); }

bool is_full(const TextOutputFile& output) { return output.count == TextOutputFile::handover_size; }

}  // namespace

TextOutputFile::TextOutputFile(const char* file_name) {
  const platform::OpenResult opened = platform::open_for_writing(file_name);
  if (is_error(opened.error)) {
    set_failed(*this, opened.error);
    return;
  }
  file = opened.file;
  info = opened.info;
}

TextOutputFile::~TextOutputFile() {
  if (platform::is_open(file)) {
    hand_over(*this);
    platform::close_file(file);
  }
}

TextOutputFile open_output(const char* file_name) { return TextOutputFile(file_name); }

void empty_output(TextOutputFile& output) {
  if (!platform::is_open(output.file) || output.info.kind != platform::FileKind::regular) {
    return;
  }
  const platform::FileError truncated = platform::truncate_file(output.file);
  if (is_error(truncated)) {
    platform::close_file(output.file);
    output.file = platform::no_file;
    set_failed(output, truncated);
  }
}

TextOutputFile& write_text_with_handover(TextOutputFile& output, const char* chars, std::size_t length) {
  if (refuses_writes(output)) {
    return output;
  }
  std::size_t left = length;
  while (left > 0) {
    if (is_full(output)) {
      const platform::FileError error = hand_over(output);
      if (is_error(error)) {
        drop_characters(output, error);
        return output;
      }
    }
    const std::size_t run = std::min(TextOutputFile::handover_size - output.count, left);
    copy_chars(output.buffer + output.count, chars, run);
    output.count += run;
    chars += run;
    left -= run;
  }
  return output;
}

TextOutputFile& write_char_with_handover(TextOutputFile& output, char character) {
  if (refuses_writes(output)) {
    return output;
  }
  // A character gets a second handover before it is dropped, where a text
  // gets one; that is the stream's rule, not a retry of the write.
  if (is_full(output) && is_error(hand_over(output))) {
    const platform::FileError error = hand_over(output);
    if (is_error(error)) {
      drop_characters(output, error);
      return output;
    }
  }
  output.buffer[output.count++] = character;
  return output;
}

TextOutputFile& write_line_with_handover(TextOutputFile& output, std::string_view first, char separator,
                                         std::string_view second) {
  write_chars(output, first.data(), first.size());
  write_char(output, separator);
  write_chars(output, second.data(), second.size());
  return write_char(output, '\n');
}

TextOutputFile& flush_output(TextOutputFile& output) {
  if (!platform::is_open(output.file)) {
    output.state.failed = true;
    return output;
  }
  const platform::FileError error = hand_over(output);
  if (is_error(error)) {
    set_failed(output, error);
  }
  return output;
}

void close_output(TextOutputFile& output) {
  if (!platform::is_open(output.file)) {
    return;
  }
  flush_output(output);
  const platform::FileError closed = platform::close_file(output.file);
  output.file = platform::no_file;
  if (is_error(closed)) {
    set_failed(output, closed);
  }
}
