// TextOutputFile: a buffered output stream over a named file that encodes the
// Windows text convention (LF written as CR LF).
#pragma once

#include <cstddef>

#include "textio/platform_file.h"
#include "textio/stream_state.h"
#include "textio/text_input_file.h"

// The members belong to the functions below; callers go through those.
struct TextOutputFile {
  // Opens the named file and empties it; an open that fails leaves `failed`
  // set and no file. When `input` reads the same regular file, the open fails
  // before anything is emptied.
  explicit TextOutputFile(const char* file_name, const TextInputFile* input = nullptr);
  TextOutputFile(const TextOutputFile&) = delete;
  TextOutputFile& operator=(const TextOutputFile&) = delete;
  // Hands over what is waiting and closes the file, reporting nothing.
  ~TextOutputFile();

  static constexpr std::size_t buffer_size = 512;

  platform::FileHandle file = platform::no_file;
  // The buffer is part of the stream, so obtaining it cannot fail and the
  // stream needs no unbuffered mode.
  char buffer[buffer_size];
  std::size_t count = 0;  // characters waiting at the front of the buffer
  // The first waiting character is a line feed whose CR already reached the file.
  bool line_feed_half_written = false;
  StreamState state;
  StreamError error;
};

TextOutputFile open_output(const char* file_name);

// As open_output, but refuses the file that `input` reads.
TextOutputFile open_output(const char* file_name, const TextInputFile& input);

TextOutputFile& write_text(TextOutputFile& output, const char* chars);

TextOutputFile& write_char(TextOutputFile& output, char character);

TextOutputFile& flush_output(TextOutputFile& output);

// Hands over what is waiting and closes the file, keeping any fault in the
// state; destruction then has nothing left to do.
void close_output(TextOutputFile& output);

inline StreamState stream_state(const TextOutputFile& output) { return output.state; }

inline StreamError stream_error(const TextOutputFile& output) { return output.error; }
