// TextInputFile: a buffered input stream over a named file that decodes the
// Windows text convention (CR LF read as LF, the data ends at the first 0x1A).
#pragma once

#include <cstddef>

#include "platform/platform_file.h"
#include "textio/byte_scan.h"
#include "textio/copy_chars.h"
#include "textio/decode_copy.h"
#include "textio/limits.h"
#include "textio/stream_state.h"

// The members belong to the functions below; callers go through those.
struct TextInputFile {
  // Opens the named file; an open that fails leaves `failed` set and no file.
  explicit TextInputFile(const char* file_name);
  TextInputFile(const TextInputFile&) = delete;
  TextInputFile& operator=(const TextInputFile&) = delete;
  ~TextInputFile();

  // A transfer is one read from the file, decoded in the buffer;
  // this is the most bytes that one asks for.
  static constexpr std::size_t transfer_size = limits::input_transfer;
  // Room for the byte carried over from the transfer before.
  static constexpr std::size_t carry_room = 1;
  // The longest read (its zero byte included) whose characters stay in the
  // buffer when they span transfers; room before the transfers keeps them.
  static constexpr std::size_t keep_limit = limits::longest_piece + 1;
  static constexpr std::size_t keep_room = keep_limit - 1;

  platform::FileHandle file = platform::no_file;
  platform::FileInfo info{};
  // The buffer is part of the stream, so obtaining it cannot fail and the
  // stream needs no unbuffered mode.
  // Zeroed, with spare bytes after it for the searches that read ahead.
  // A transfer that follows one with CR LF pairs is read decode_copy_gap
  // bytes on, where the copy by blocks takes it down to the transfer area's start.
  char buffer[keep_room + decode_copy_gap + carry_room + transfer_size + scan_slack]{};
  std::size_t next = keep_room;  // the next decoded character not yet taken
  std::size_t end = keep_room;   // one past the last decoded character
  // From a file, pipe or FIFO: a CR that ended a transfer, decided by the
  // first byte of the next. From a character device: the byte read to decide
  // a CR, a transfer of its own that comes before the next read.
  char carried = 0;
  bool has_carried = false;
  bool data_ended = false;  // the file has no more to give: its end, the mark or an error
  // The last transfer decoded held a CR LF pair: the next, which most
  // likely holds one too, is decoded without first being tested for a CR
  // or the mark, and read where the copy by blocks takes it down.
  bool last_held_cr_lf = false;
  StreamState state;
  platform::FileError error;  // the first fault the stream met
};

TextInputFile open_input(const char* file_name);

// What a read does when any flag is set or the limit is 0: a stream with a
// flag set marks the refused read as failed.
inline void refuse(TextInputFile& input) {
  if (any_flag(input.state)) {
    input.state.failed = true;
  }
}

// What read_until does when it refuses a read: it also stores an empty
// text where there is room for one.
void refuse_read(TextInputFile& input, char* dest, std::size_t size_limit);

// The characters one bounded read took: in the stream's buffer, or in the
// caller's when a read with a limit above keep_limit spanned transfers.
// Either way scan_slack readable bytes follow them, and they may be changed
// until the next read.
struct Piece {
  char* chars;
  std::size_t length;
};

// The characters a read of `size_limit` may take from those already
// decoded, in place: all of them, or size_limit - 1 when there are more.
inline Piece waiting_chars(TextInputFile& input, std::size_t size_limit) {
  const std::size_t available = input.end - input.next;
  const std::size_t room = size_limit - 1;
  return Piece{input.buffer + input.next, available < room ? available : room};
}

// Whether a read of `size_limit` that found its delimiter `run` characters
// into `waiting` (run == waiting.length: not there) ends within them: at the
// delimiter, or at the limit. Otherwise it reads the file for more.
inline bool ends_within(Piece waiting, std::size_t run, std::size_t size_limit) {
  return run < waiting.length || run == size_limit - 1;
}

// Takes `count` characters of those waiting_chars gave, as a read would.
inline void take_chars(TextInputFile& input, std::size_t count) { input.next += count; }

// For a read in place of up to keep_limit characters that needs more than
// the buffer holds: keeps all the characters waiting, none taken, and reads
// the file for more after them, as read_piece would go on with its read
// once it had taken them. False when the data has ended, which ends that
// read as read_piece would end it.
bool extend_waiting(TextInputFile& input);

// Goes on with a read_piece that has taken `stored` characters, all that
// the buffer held, refilling the buffer from the file as it empties.
Piece finish_piece(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter,
                   std::size_t stored);

// read_until without the copy: takes the same characters, sets the same
// flags and reads the file at the same moments, but leaves the characters
// in the buffer: those already decoded, the common case, inline, and those
// of a read that spans transfers when its limit is at most keep_limit.
// Otherwise `dest`, of size_limit bytes, receives the characters and a
// zero byte, as read_until would store them; a refused read stores an empty
// text there.
inline Piece read_piece(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter) {
  if (any_flag(input.state) || size_limit == 0) {
    refuse_read(input, dest, size_limit);
    return Piece{dest, 0};
  }
  const Piece waiting = waiting_chars(input, size_limit);
  const std::size_t run = find_byte(waiting.chars, waiting.length, delimiter);
  take_chars(input, run);
  if (ends_within(waiting, run, size_limit)) {
    return Piece{waiting.chars, run};
  }
  return finish_piece(input, dest, size_limit, delimiter, run);
}

// Goes on with a skip_piece that has taken `stored` characters, all that the
// buffer held, refilling the buffer from the file as it empties.
void finish_skip(TextInputFile& input, std::size_t size_limit, char delimiter, std::size_t stored);

// read_piece for characters that are not wanted: takes the same
// characters, sets the same flags and reads the file at the same moments,
// but keeps none of them.
inline void skip_piece(TextInputFile& input, std::size_t size_limit, char delimiter) {
  if (any_flag(input.state) || size_limit == 0) {
    refuse(input);
    return;
  }
  const Piece waiting = waiting_chars(input, size_limit);
  const std::size_t run = find_byte(waiting.chars, waiting.length, delimiter);
  take_chars(input, run);
  if (!ends_within(waiting, run, size_limit)) {
    finish_skip(input, size_limit, delimiter, run);
  }
}

// Stores at most size_limit - 1 characters up to, not including, `delimiter`,
// then a zero byte; the delimiter stays in the stream.
inline void read_until(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter) {
  const Piece piece = read_piece(input, dest, size_limit, delimiter);
  if (piece.chars != dest) {
    copy_chars(dest, piece.chars, piece.length);
    dest[piece.length] = '\0';
  }
}

inline bool at_end(const TextInputFile& input) { return input.state.end_of_file; }

inline StreamState stream_state(const TextInputFile& input) { return input.state; }

inline platform::FileError stream_error(const TextInputFile& input) { return input.error; }

// What the open file is; meaningful only when the open succeeded.
inline const platform::FileInfo& file_info(const TextInputFile& input) { return input.info; }
