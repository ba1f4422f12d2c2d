// The three standard streams, the dialogue's side of the program: words read
// from standard input, text for standard output (shown at once on a console,
// held until the end elsewhere), error lines for standard error, and where
// the cursor of each console that shows them stands. "Console" means the
// interactive device alone, such as a terminal.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform_file.h"
#include "textio/byte_scan.h"

// Where a console's cursor stands: inside a line or at the start of one.
// Only bytes that the console took move it: a prompt leaves it inside the
// line, an answer typed with its line end at the start of one.
struct Cursor {
  bool mid_line = false;
};

struct StandardInput {
  explicit StandardInput(platform::FileHandle file);

  static constexpr std::size_t buffer_size = 4096;

  platform::FileHandle file;
  bool is_console;
  Cursor* cursor = nullptr;     // the cursor of the console it is
  bool ended = false;           // a file or pipe that has ended stays ended
  bool mark_ends_read = false;  // a console's transfer was cut at 0x1A: its end ends the read
  platform::FileError error;    // why a read failed; the input has ended then
  // Spare bytes after it for the searches that read ahead; what they hold
  // never counts, so they need no zeroing at start-up.
  char buffer[buffer_size + scan_slack];
  std::size_t next = 0;
  std::size_t end = 0;
};

struct StandardOutput {
  explicit StandardOutput(platform::FileHandle file);

  static constexpr std::size_t buffer_size = 4096;

  platform::FileHandle file;
  bool is_console;
  Cursor* cursor = nullptr;   // the cursor of the console it is
  platform::FileError error;  // the first write that failed
  char buffer[buffer_size];
  std::size_t count = 0;
};

struct StandardError {
  explicit StandardError(platform::FileHandle file);

  platform::FileHandle file;
  bool is_console;
  Cursor* cursor = nullptr;  // the cursor of the console it is
  bool silenced = false;     // standard error is a file that no line may change
};

// The three standard streams, and the cursors of the consoles among them:
// streams on one console, such as one terminal, share its cursor.
struct StandardStreams {
  StandardStreams(platform::FileHandle input, platform::FileHandle output, platform::FileHandle errors);
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  StandardInput input;
  StandardOutput output;
  StandardError errors;
  Cursor cursors[3];
};

// How a read of one word ended: with a word, with the end of standard input
// before any word, or with a fault that refuses the answer.
enum class WordRead { word, no_word, too_long, zero_byte, read_error };

// Skips white space and stores the next word, closed by a zero byte, in
// `word`, which holds `capacity` bytes. The character that ends the word stays
// unread. Unless the result is `word`, what `word` holds is not a name; after
// read_error, `streams.input.error` says why.
WordRead read_word(StandardStreams& streams, char* word, std::size_t capacity);

// Adds text to standard output; on a console it is written out at once.
void write_standard_output(StandardStreams& streams, std::string_view text);

// Writes out what standard output holds; the first failure stays in
// `streams.output.error`.
void flush_standard_output(StandardStreams& streams);

// Drops what standard output holds, so that it is never written.
void discard_standard_output(StandardStreams& streams);

// From now on no line goes to standard error.
void silence_errors(StandardStreams& streams);

// Writes one line, ending in a line end, to standard output at once, as
// text on a console, where it starts a line of its own.
void write_output_line(StandardStreams& streams, const char* line, std::size_t length);

// Drops what standard input holds and reads it up to the end of the next
// line, or to its end.
void wait_for_next_line(StandardStreams& streams);

// Writes one line, ending in a line end, to standard error unless it is
// silenced; on a console it starts a line of its own when the cursor stands
// inside one.
void write_error_line(StandardStreams& streams, const char* line, std::size_t length);
