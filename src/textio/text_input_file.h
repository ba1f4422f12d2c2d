// TextInputFile: a buffered input stream over a named file that decodes the
// Windows text convention (CR LF read as LF, the data ends at the first 0x1A).
#pragma once

#include <cstddef>

#include "platform/platform_file.h"
#include "textio/byte_scan.h"
#include "textio/limits.h"
#include "textio/stream_state.h"

// The members belong to the functions below; callers go through those.
struct TextInputFile {
  // Opens the named file; an open that fails leaves `failed` set and no file.
  explicit TextInputFile(const char* file_name);
  TextInputFile(const TextInputFile&) = delete;
  TextInputFile& operator=(const TextInputFile&) = delete;
  ~TextInputFile();

  // A transfer is one read from the file, decoded in place in the buffer;
  // this is the most bytes that one asks for.
  static constexpr std::size_t transfer_size = limits::input_transfer;
  // Room before a transfer for the byte carried over from the one before.
  static constexpr std::size_t carry_room = 1;

  platform::FileHandle file = platform::no_file;
  platform::FileInfo info{};
  // The buffer is part of the stream, so obtaining it cannot fail and the
  // stream needs no unbuffered mode.
  // Zeroed, with spare bytes after it for the searches that read ahead.
  char buffer[carry_room + transfer_size + scan_slack]{};
  std::size_t next = 0;  // the next decoded character not yet taken
  std::size_t end = 0;   // one past the last decoded character
  // From a file, pipe or FIFO: a CR that ended a transfer, decided by the
  // first byte of the next. From a character device: the byte read to decide
  // a CR, a transfer of its own that comes before the next read.
  char carried = 0;
  bool has_carried = false;
  bool data_ended = false;  // the file has no more to give: its end, the mark or an error
  StreamState state;
  platform::FileError error;  // the first fault the stream met
};

TextInputFile open_input(const char* file_name);

// What read_until does when any flag is set or the limit is 0: it marks the
// refused read and stores an empty text where there is room for one.
void refuse_read(TextInputFile& input, char* dest, std::size_t size_limit);

// Goes on with a bounded read that has taken and stored `stored`
// characters, refilling the buffer from the file as it empties.
void finish_read_until(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter,
                       std::size_t stored);

// Stores at most size_limit - 1 characters up to, not including, `delimiter`,
// then a zero byte; the delimiter stays in the stream. The common case, a
// delimiter or limit within the characters already decoded, is inline. A
// limit of sixteen or less takes the general path, where a compiler that
// sees a small `dest` does not take the short moves for overflows.
inline void read_until(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter) {
  if (any_flag(input.state) || size_limit == 0) {
    refuse_read(input, dest, size_limit);
    return;
  }
  if (size_limit <= scan_slack) {
    finish_read_until(input, dest, size_limit, delimiter, 0);
    return;
  }
  const std::size_t room = size_limit - 1;
  const std::size_t available = input.end - input.next;
  const std::size_t span = available < room ? available : room;
  const std::size_t run = copy_until(dest, input.buffer + input.next, span, delimiter);
  input.next += run;
  if (run < span || run == room) {
    dest[run] = '\0';
    return;
  }
  finish_read_until(input, dest, size_limit, delimiter, run);
}

inline bool at_end(const TextInputFile& input) { return input.state.end_of_file; }

inline StreamState stream_state(const TextInputFile& input) { return input.state; }

inline platform::FileError stream_error(const TextInputFile& input) { return input.error; }

// What the open file is; meaningful only when the open succeeded.
inline const platform::FileInfo& file_info(const TextInputFile& input) { return input.info; }
