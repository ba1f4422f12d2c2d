// TextOutputFile: a buffered output stream over a named file that encodes the
// Windows text convention (LF written as CR LF).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/platform_file.h"
#include "textio/byte_scan.h"
#include "textio/copy_chars.h"
#include "textio/limits.h"
#include "textio/stream_state.h"

// The members belong to the functions below; callers go through those.
struct TextOutputFile {
  // Opens the named file and leaves its contents alone; an open that fails
  // leaves `failed` set and no file.
  explicit TextOutputFile(const char* file_name);
  TextOutputFile(const TextOutputFile&) = delete;
  TextOutputFile& operator=(const TextOutputFile&) = delete;
  // Hands over what is waiting and closes the file, reporting nothing.
  ~TextOutputFile();

  // A handover gives the waiting characters to the file, in as many writes
  // as the file needs: when one more character finds the buffer full, on
  // flush_output and at the close. This is how many characters wait for one.
  static constexpr std::size_t handover_size = limits::output_handover;

  platform::FileHandle file = platform::no_file;
  platform::FileInfo info{};
  // The buffer is part of the stream, so obtaining it cannot fail and the
  // stream needs no unbuffered mode. Spare bytes after it serve the
  // searches that read ahead and the LF of a line encoded in place.
  char buffer[handover_size + scan_slack]{};
  std::size_t count = 0;  // characters waiting at the front of the buffer
  // Where a handover of characters other than one line encodes them; each
  // LF takes two bytes there.
  char encoded[2 * handover_size];
  // The first waiting character is a line feed whose CR already reached the file.
  bool line_feed_half_written = false;
  StreamState state;
  platform::FileError error;  // the first fault the stream met
};

// Opens the named file for writing and leaves its contents alone, so that the
// caller can look at the file before empty_output.
TextOutputFile open_output(const char* file_name);

// Cuts a regular file to length 0; other kinds of file are left as they are.
// When that fails, the file is closed and the stream is left `failed`.
void empty_output(TextOutputFile& output);

// write_chars and write_char when the stream has a flag set or the buffer
// has no room: the refusal, the handover and its failure.
TextOutputFile& write_text_with_handover(TextOutputFile& output, const char* chars, std::size_t length);
TextOutputFile& write_char_with_handover(TextOutputFile& output, char character);

// Places the `length` characters at `chars` after those waiting, handing
// the handover_size waiting ones to the file whenever one more has to be
// placed. A stream with any flag set takes nothing. When a handover fails,
// the character that needed it and the rest of the characters are dropped,
// and `failed` and `bad` are set for good; what the file did not take stays
// waiting. A good stream with room for the characters, the common case,
// takes them inline.
inline TextOutputFile& write_chars(TextOutputFile& output, const char* chars, std::size_t length) {
  if (any_flag(output.state) || length > TextOutputFile::handover_size - output.count) {
    return write_text_with_handover(output, chars, length);
  }
  copy_chars(output.buffer + output.count, chars, length);
  output.count += length;
  return output;
}

// Places the characters of the zero-terminated `chars`, as write_chars does.
inline TextOutputFile& write_text(TextOutputFile& output, const char* chars) {
  return write_chars(output, chars, std::strlen(chars));
}

// Places one character, as write_text does, except that a handover that
// fails is tried once more before the character is dropped. That second
// try is this stream's own rule for a character: the platform's write has
// already gone on through short writes and interruptions before it fails.
inline TextOutputFile& write_char(TextOutputFile& output, char character) {
  if (any_flag(output.state) || output.count == TextOutputFile::handover_size) {
    return write_char_with_handover(output, character);
  }
  output.buffer[output.count++] = character;
  return output;
}

// write_line when the stream has a flag set or the buffer has no room for
// the whole line: the line written piece by piece.
TextOutputFile& write_line_with_handover(TextOutputFile& output, std::string_view first, char separator,
                                         std::string_view second);

// Places a line of two fields: `first`, `separator`, `second` and a line
// feed, as write_chars of each field and write_char of the separator and
// of the line feed would.
// A good stream with room for the whole line, the common case, takes it
// inline, checked once.
inline TextOutputFile& write_line(TextOutputFile& output, std::string_view first, char separator,
                                  std::string_view second) {
  const std::size_t length = first.size() + 1 + second.size() + 1;
  if (any_flag(output.state) || length > TextOutputFile::handover_size - output.count) {
    return write_line_with_handover(output, first, separator, second);
  }
  char* const line = output.buffer + output.count;
  copy_chars(line, first.data(), first.size());
  line[first.size()] = separator;
  copy_chars(line + first.size() + 1, second.data(), second.size());
  line[length - 1] = '\n';
  output.count += length;
  return output;
}

// Hands every waiting character to the file, whatever the flags; what the
// file does not take stays waiting, and `failed` (not `bad`) is set. A
// stream that has no file only gets `failed`.
TextOutputFile& flush_output(TextOutputFile& output);

// Hands over what is waiting and closes the file, keeping any fault in the
// state; destruction then has nothing left to do.
void close_output(TextOutputFile& output);

inline StreamState stream_state(const TextOutputFile& output) { return output.state; }

inline platform::FileError stream_error(const TextOutputFile& output) { return output.error; }

// What the open file is; meaningful only when the open succeeded.
inline const platform::FileInfo& file_info(const TextOutputFile& output) { return output.info; }
