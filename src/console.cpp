// Standard input read in transfers of its own, so that an end of input on a
// console ends only the read in progress; standard output in a 4096-byte buffer.
#include "console.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char end_of_file_mark = 0x1A;
constexpr int no_character = -1;

// The six white-space characters, whatever the locale.
bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the next transfer. A 0x1A ends a file or pipe for good; on a console
// it ends only its transfer, as the end of input there ends only one read.
bool fill(ConsoleInput& input) {
  if (input.ended) {
    return false;
  }
  const platform::TransferResult got =
      platform::read_file(input.file, input.buffer, ConsoleInput::buffer_size);
  std::size_t count = got.count;
  const void* mark = std::memchr(input.buffer, end_of_file_mark, count);
  if (mark != nullptr) {
    count = static_cast<std::size_t>(static_cast<const char*>(mark) - input.buffer);
  }
  if (!input.is_console && (count < got.count || count == 0)) {
    input.ended = true;
  }
  input.next = 0;
  input.end = count;
  return count > 0;
}

int peek(ConsoleInput& input) {
  if (input.next == input.end && !fill(input)) {
    return no_character;
  }
  return static_cast<unsigned char>(input.buffer[input.next]);
}

}  // namespace

ConsoleInput::ConsoleInput(platform::FileHandle file) : file(file), is_console(platform::is_console(file)) {}

ConsoleOutput::ConsoleOutput(platform::FileHandle file)
    : file(file), is_console(platform::is_console(file)) {}

WordRead read_word(ConsoleInput& input, char* word, std::size_t capacity) {
  int c = peek(input);
  while (c != no_character && is_white_space(c)) {
    ++input.next;
    c = peek(input);
  }
  if (c == no_character) {
    return WordRead::no_word;
  }
  std::size_t length = 0;
  while (c != no_character && !is_white_space(c)) {
    if (length + 1 == capacity) {
      return WordRead::too_long;
    }
    word[length++] = static_cast<char>(c);
    ++input.next;
    c = peek(input);
  }
  word[length] = '\0';
  return WordRead::word;
}

void write_console(ConsoleOutput& output, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    if (output.count == ConsoleOutput::buffer_size) {
      flush_console(output);
    }
    const std::size_t run = std::min(ConsoleOutput::buffer_size - output.count, left);
    std::memcpy(output.buffer + output.count, text, run);
    output.count += run;
    text += run;
    left -= run;
  }
  if (output.is_console) {
    flush_console(output);
  }
}

void flush_console(ConsoleOutput& output) {
  platform::write_file(output.file, output.buffer, output.count);
  output.count = 0;
}
