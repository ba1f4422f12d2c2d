// Standard input read in transfers of its own, so that an end of input on a
// console ends only the read in progress; standard output in a 4096-byte
// buffer; and the cursor position that the three of them leave on a console.
#include "console/console.h"

#include <algorithm>
#include <cstring>

#include "textio/end_of_file_mark.h"

namespace {
constexpr int no_character = -1;

// The six white-space characters, whatever the locale.
bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the cursor stands after a console took `bytes`.
void move_cursor(Console& console, const char* bytes, std::size_t count) {
  if (count > 0) {
    console.mid_line = bytes[count - 1] != '\n';
  }
}

// Where the cursor stands after a console took typed bytes, as it shows them now.
void echo_typed(Console& console, const char* bytes, std::size_t count) {
  switch (platform::console_echo(console.input.file)) {
    case platform::Echo::everything:
      move_cursor(console, bytes, count);
      break;
    case platform::Echo::line_ends:
      if (std::memchr(bytes, '\n', count) != nullptr) {
        console.mid_line = false;
      }
      break;
    case platform::Echo::nothing:
      break;
  }
}

// Reads the next transfer. A 0x1A ends a file or pipe for good; on a console
// it ends only its transfer, as the end of input there ends only one read.
bool fill(Console& console) {
  ConsoleInput& input = console.input;
  if (input.ended) {
    return false;
  }
  const platform::TransferResult got =
      platform::read_file(input.file, input.buffer, ConsoleInput::buffer_size);
  if (failed(got.error)) {
    input.error = got.error;
    input.ended = true;
    return false;
  }
  if (input.is_console) {
    echo_typed(console, input.buffer, got.count);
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

// The next character, or no_character at the end of input. On a console a
// 0x1A after some characters ends the read in progress there, as an end of
// input would, and the next read takes the next transfer.
int peek(Console& console) {
  ConsoleInput& input = console.input;
  if (input.next == input.end) {
    if (input.mark_ends_read) {
      input.mark_ends_read = false;
      return no_character;
    }
    if (!fill(console)) {
      return no_character;
    }
  }
  return static_cast<unsigned char>(input.buffer[input.next]);
}

// How a read that met no further character ends: with what it found, unless
// standard input failed.
WordRead ended(const Console& console, WordRead found) {
  return failed(console.input.error) ? WordRead::read_error : found;
}

}  // namespace

ConsoleInput::ConsoleInput(platform::FileHandle file) : file(file), is_console(platform::is_console(file)) {}

ConsoleOutput::ConsoleOutput(platform::FileHandle file)
    : file(file), is_console(platform::is_console(file)) {}

ConsoleErrors::ConsoleErrors(platform::FileHandle file)
    : file(file), is_console(platform::is_console(file)) {}

Console::Console(platform::FileHandle input, platform::FileHandle output, platform::FileHandle errors)
    : input(input), output(output), errors(errors) {}

WordRead read_word(Console& console, char* word, std::size_t capacity) {
  int c = peek(console);
  while (c != no_character && is_white_space(c)) {
    ++console.input.next;
    c = peek(console);
  }
  if (c == no_character) {
    return ended(console, WordRead::no_word);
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
    ++console.input.next;
    c = peek(console);
  }
  word[length] = '\0';
  return ended(console, WordRead::word);
}

void write_console(Console& console, const char* text) {
  ConsoleOutput& output = console.output;
  std::size_t left = std::strlen(text);
  while (left > 0) {
    if (output.count == ConsoleOutput::buffer_size) {
      flush_console(console);
    }
    const std::size_t run = std::min(ConsoleOutput::buffer_size - output.count, left);
    std::memcpy(output.buffer + output.count, text, run);
    output.count += run;
    text += run;
    left -= run;
  }
  if (output.is_console) {
    flush_console(console);
  }
}

void flush_console(Console& console) {
  ConsoleOutput& output = console.output;
  if (output.count == 0) {
    return;
  }
  const platform::TransferResult put = platform::write_file(output.file, output.buffer, output.count);
  if (failed(put.error) && !failed(output.error)) {
    output.error = put.error;
  }
  if (output.is_console) {
    move_cursor(console, output.buffer, put.count);
  }
  output.count = 0;
}

void discard_console_output(Console& console) { console.output.count = 0; }

void silence_errors(Console& console) { console.errors.silenced = true; }

namespace {

// Writes a line to a standard stream: bytes to a file or a pipe; text to a
// console, on a line of its own.
void write_line(Console& console, platform::FileHandle file, bool is_console, const char* line,
                std::size_t length) {
  if (!is_console) {
    platform::write_file(file, line, length);
    return;
  }
  if (console.mid_line) {
    move_cursor(console, "\n", platform::write_console_text(file, "\n", 1).count);
  }
  move_cursor(console, line, platform::write_console_text(file, line, length).count);
}

}  // namespace

void write_output_line(Console& console, const char* line, std::size_t length) {
  flush_console(console);
  write_line(console, console.output.file, console.output.is_console, line, length);
}

void wait_for_next_line(Console& console) {
  console.input.next = console.input.end;
  console.input.mark_ends_read = false;
  for (int c = peek(console); c != no_character && c != '\n'; c = peek(console)) {
    ++console.input.next;
  }
}

void write_error_line(Console& console, const char* line, std::size_t length) {
  if (!console.errors.silenced) {
    write_line(console, console.errors.file, console.errors.is_console, line, length);
  }
}
