// Standard input read in transfers of its own, so that an end of input on a
// console ends only the read in progress; standard output in a 4096-byte
// buffer; and the cursor position that they leave on each console.
#include "standard_streams/standard_streams.h"

#include <algorithm>

#include "textio/byte_scan.h"
#include "textio/copy_chars.h"
#include "textio/end_of_file_mark.h"
#include "textio/stream_state.h"

namespace {
constexpr int no_character = -1;

// The six white-space characters, whatever the locale.
bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the cursor stands after a console took `bytes`.
void move_cursor(Cursor& cursor, const char* bytes, std::size_t count) {
  if (count > 0) {
    cursor.mid_line = bytes[count - 1] != '\n';
  }
}

// Where the cursor stands after a console took typed bytes, as it shows them now.
void echo_typed(StandardInput& input, const char* bytes, std::size_t count) {
  switch (platform::console_echo(input.file)) {
    case platform::Echo::everything:
      move_cursor(*input.cursor, bytes, count);
      break;
    case platform::Echo::line_ends:
      if (find_byte(bytes, count, '\n') < count) {
        input.cursor->mid_line = false;
      }
      break;
    case platform::Echo::nothing:
      break;
  }
}

// Reads the next transfer. A 0x1A ends a file or pipe for good; on a console
// it ends only its transfer, as the end of input there ends only one read.
bool fill(StandardStreams& streams) {
  StandardInput& input = streams.input;
  if (input.ended) {
    return false;
  }
  const platform::TransferResult got =
      platform::read_file(input.file, input.buffer, StandardInput::buffer_size);
  if (is_error(got.error)) {
    input.error = got.error;
    input.ended = true;
    return false;
  }
  if (input.is_console) {
    echo_typed(input, input.buffer, got.count);
  }
  const std::size_t count = bytes_before_mark(input.buffer, got.count);
  if (!input.is_console && (count < got.count || count == 0)) {
    input.ended = true;
  }
  input.mark_ends_read = input.is_console && count > 0 && count < got.count;
  input.next = 0;
  input.end = count;
  return count > 0;
}

// The next character when the buffer has none left: the first of the next
// transfer, or no_character at the end of input. On a console a 0x1A after
// some characters ends the read in progress there, as an end of input
// would, and the next read takes the next transfer.
int peek_next_transfer(StandardStreams& streams) {
  StandardInput& input = streams.input;
  if (input.mark_ends_read) {
    input.mark_ends_read = false;
    return no_character;
  }
  if (!fill(streams)) {
    return no_character;
  }
  return static_cast<unsigned char>(input.buffer[input.next]);
}

// The next character, or no_character at the end of input.
int peek(StandardStreams& streams) {
  const StandardInput& input = streams.input;
  if (input.next == input.end) {
    return peek_next_transfer(streams);
  }
  return static_cast<unsigned char>(input.buffer[input.next]);
}

// How a read that met no further character ends: with what it found, unless
// standard input failed.
WordRead ended(const StandardStreams& streams, WordRead found) {
  return is_error(streams.input.error) ? WordRead::read_error : found;
}

}  // namespace

StandardInput::StandardInput(platform::FileHandle file)
    : file(file), is_console(platform::is_console(file)) {}

StandardOutput::StandardOutput(platform::FileHandle file)
    : file(file), is_console(platform::is_console(file)) {}

StandardError::StandardError(platform::FileHandle file)
    : file(file), is_console(platform::is_console(file)) {}

namespace {

bool on_one_console(platform::FileHandle a, bool a_is_console, platform::FileHandle b, bool b_is_console) {
  return a_is_console && b_is_console && platform::is_same_console(a, b);
}

}  // namespace

StandardStreams::StandardStreams(platform::FileHandle input, platform::FileHandle output,
                                 platform::FileHandle errors)
    : input(input), output(output), errors(errors) {
  StandardInput& in = this->input;
  StandardOutput& out = this->output;
  StandardError& err = this->errors;
  in.cursor = &cursors[0];
  out.cursor = on_one_console(in.file, in.is_console, out.file, out.is_console) ? in.cursor : &cursors[1];
  if (on_one_console(in.file, in.is_console, err.file, err.is_console)) {
    err.cursor = in.cursor;
  } else if (on_one_console(out.file, out.is_console, err.file, err.is_console)) {
    err.cursor = out.cursor;
  } else {
    err.cursor = &cursors[2];
  }
}

WordRead read_word(StandardStreams& streams, char* word, std::size_t capacity) {
  int c = peek(streams);
  while (c != no_character && is_white_space(c)) {
    ++streams.input.next;
    c = peek(streams);
  }
  if (c == no_character) {
    return ended(streams, WordRead::no_word);
  }
  std::size_t length = 0;
  while (c != no_character && !is_white_space(c)) {
    if (c == '\0') {
      return WordRead::zero_byte;
    }
    if (length + 1 == capacity) {
      return WordRead::too_long;
    }
    word[length++] = static_cast<char>(c);
    ++streams.input.next;
    c = peek(streams);
  }
  word[length] = '\0';
  return ended(streams, WordRead::word);
}

void write_standard_output(StandardStreams& streams, std::string_view text) {
  StandardOutput& output = streams.output;
  while (!text.empty()) {
    if (output.count == StandardOutput::buffer_size) {
      flush_standard_output(streams);
    }
    const std::size_t run = std::min(StandardOutput::buffer_size - output.count, text.size());
    copy_chars(output.buffer + output.count, text.data(), run);
    output.count += run;
    text.remove_prefix(run);
  }
  if (output.is_console) {
    flush_standard_output(streams);
  }
}

void flush_standard_output(StandardStreams& streams) {
  StandardOutput& output = streams.output;
  if (output.count == 0) {
    return;
  }
  const platform::TransferResult put = platform::write_file(output.file, output.buffer, output.count);
  if (is_error(put.error)) {
    keep_first_error(output.error, put.error);
  }
  if (output.is_console) {
    move_cursor(*output.cursor, output.buffer, put.count);
  }
  output.count = 0;
}

void discard_standard_output(StandardStreams& streams) { streams.output.count = 0; }

void silence_errors(StandardStreams& streams) { streams.errors.silenced = true; }

namespace {

// Writes a line to a standard stream: bytes to a file or a pipe; text to a
// console, on a line of its own.
void write_line(platform::FileHandle file, bool is_console, Cursor& cursor, const char* line,
                std::size_t length) {
  if (!is_console) {
    platform::write_file(file, line, length);
    return;
  }
  if (cursor.mid_line) {
    move_cursor(cursor, "\n", platform::write_console_text(file, "\n", 1).count);
  }
  move_cursor(cursor, line, platform::write_console_text(file, line, length).count);
}

}  // namespace

void write_output_line(StandardStreams& streams, const char* line, std::size_t length) {
  flush_standard_output(streams);
  write_line(streams.output.file, streams.output.is_console, *streams.output.cursor, line, length);
}

void wait_for_next_line(StandardStreams& streams) {
  streams.input.next = streams.input.end;
  streams.input.mark_ends_read = false;
  for (int c = peek(streams); c != no_character && c != '\n'; c = peek(streams)) {
    ++streams.input.next;
  }
}

void write_error_line(StandardStreams& streams, const char* line, std::size_t length) {
  if (!streams.errors.silenced) {
    write_line(streams.errors.file, streams.errors.is_console, *streams.errors.cursor, line, length);
  }
}
