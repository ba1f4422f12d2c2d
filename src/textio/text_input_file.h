// TextInputFile: a buffered input stream over a named file that decodes the
// Windows text convention (CR LF read as LF, the data ends at the first 0x1A).
#pragma once

#include <cstddef>

#include "platform/platform_file.h"
#include "textio/byte_scan.h"
#include "textio/stream_state.h"

// The members belong to the functions below; callers go through those.
struct TextInputFile {
  // Opens the named file; an open that fails leaves `failed` set and no file.
  explicit TextInputFile(const char* file_name);
  TextInputFile(const TextInputFile&) = delete;
  TextInputFile& operator=(const TextInputFile&) = delete;
  ~TextInputFile();

  static constexpr std::size_t buffer_size = 512;

  platform::FileHandle file = platform::no_file;
  platform::FileInfo info{};
  // The buffer is part of the stream, so obtaining it cannot fail and the
  // stream needs no unbuffered mode.
  // Zeroed, with spare bytes after it for the searches that read ahead.
  char buffer[buffer_size + scan_slack]{};
  std::size_t next = 0;  // the next decoded character not yet taken
  std::size_t end = 0;   // one past the last decoded character
  char held = 0;         // a byte read to decide a CR, decoded with the next transfer
  bool has_held = false;
  bool data_ended = false;  // the file has no more to give: its end, the mark or an error
  StreamState state;
  StreamError error;
};

TextInputFile open_input(const char* file_name);

// Stores at most size_limit - 1 characters up to, not including, `delimiter`,
// then a zero byte; the delimiter stays in the stream.
void read_until(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter);

inline bool at_end(const TextInputFile& input) { return input.state.end_of_file; }

inline StreamState stream_state(const TextInputFile& input) { return input.state; }

inline StreamError stream_error(const TextInputFile& input) { return input.error; }

// What the open file is; meaningful only when the open succeeded.
inline const platform::FileInfo& file_info(const TextInputFile& input) { return input.info; }
