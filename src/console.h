// The console side of the dialogue: words read from standard input, and text
// for standard output, shown at once on a console and held until exit elsewhere.
#pragma once

#include <cstddef>

#include "textio/platform_file.h"

struct ConsoleInput {
  explicit ConsoleInput(platform::FileHandle file);

  static constexpr std::size_t buffer_size = 4096;

  platform::FileHandle file;
  bool is_console;
  bool ended = false;  // a file or pipe that has ended stays ended
  char buffer[buffer_size];
  std::size_t next = 0;
  std::size_t end = 0;
};

struct ConsoleOutput {
  explicit ConsoleOutput(platform::FileHandle file);

  static constexpr std::size_t buffer_size = 4096;

  platform::FileHandle file;
  bool is_console;
  char buffer[buffer_size];
  std::size_t count = 0;
};

enum class WordRead { word, no_word, too_long };

// Skips white space and stores the next word, closed by a zero byte, in
// `word`, which holds `capacity` bytes. The character that ends the word stays
// unread. With no_word, `word` is left as it was.
WordRead read_word(ConsoleInput& input, char* word, std::size_t capacity);

// Adds text to standard output; on a console it is written out at once.
void write_console(ConsoleOutput& output, const char* text);

// Writes out what standard output holds; a failure is not reported.
void flush_console(ConsoleOutput& output);
