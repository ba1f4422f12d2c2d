// The input stream: transfers of up to limits::input_transfer bytes, decoded in place, and the
// bounded delimited read over them.
#include "textio/text_input_file.h"

#include <algorithm>

#include "textio/byte_scan.h"
#include "textio/copy_chars.h"
#include "textio/decode_copy.h"
#include "textio/end_of_file_mark.h"

namespace {

void record_read_error(TextInputFile& input, platform::FileError error) {
  keep_first_error(input.error, error);
  input.data_ended = true;
}

bool is_device(const TextInputFile& input) { return input.info.kind == platform::FileKind::character_device; }

void carry(TextInputFile& input, char byte) {
  input.carried = byte;
  input.has_carried = true;
}

// Where each transfer is read and decoded: after the room for a piece's
// characters kept from the transfer before.
char* transfer_area(TextInputFile& input) { return input.buffer + TextInputFile::keep_room; }

// Where a transfer's raw bytes are read: decode_copy_gap bytes on in the
// transfer area when the last transfer held CR LF pairs and the decoder
// copies by blocks, so that the copy can take whole steps; else at its
// start, where a transfer with neither a CR nor the mark, the common case,
// stays as read, and the copy by runs decodes in place.
char* raw_area(TextInputFile& input) {
  const bool copied_down = input.last_held_cr_lf && widest_copy() == CopyWidth::by_blocks;
  return transfer_area(input) + (copied_down ? decode_copy_gap : 0);
}

// Moves the byte carried from the last transfer to `raw`, the front of the next.
std::size_t take_carried(TextInputFile& input, char* raw) {
  if (!input.has_carried) {
    return 0;
  }
  raw[0] = input.carried;
  input.has_carried = false;
  return 1;
}

// Reads up to `size` bytes to `dest`; an error or the end of the file ends the data.
std::size_t read_transfer(TextInputFile& input, char* dest, std::size_t size) {
  const platform::TransferResult got = platform::read_file(input.file, dest, size);
  if (is_error(got.error)) {
    record_read_error(input, got.error);
  } else if (got.count == 0) {
    input.data_ended = true;
  }
  return got.count;
}

// Decides a CR that ended a character device's transfer by the device's next
// byte, read as a one-byte transfer of its own, and returns what the CR
// stands for: LF when that byte is LF, else the CR itself. Any other byte is
// carried as the next transfer, so a 0x1A there ends the data at once.
char decide_device_cr(TextInputFile& input) {
  char after = 0;
  if (read_transfer(input, &after, 1) == 0) {
    return '\r';
  }
  if (after == '\n') {
    return '\n';
  }
  carry(input, after);
  return '\r';
}

// A CR that ends a transfer, with more data to come, waits for the next
// byte: from a file it is carried into the next transfer, from a character
// device decided at once. Returns the decoded count with what it stands for.
std::size_t wait_for_byte_after_cr(TextInputFile& input, std::size_t decoded) {
  if (is_device(input)) {
    transfer_area(input)[decoded++] = decide_device_cr(input);
  } else {
    carry(input, '\r');
  }
  return decoded;
}

// Decodes the `count` raw bytes of a transfer to the start of the
// transfer area, in one pass: the CR of every CR LF pair is dropped, and
// the bytes from the first end-of-file mark on, which ends the data (on a
// character device, only the transfer it arrives in). By blocks the raw
// bytes lie decode_copy_gap bytes on; by runs, in place: each width is a
// loop of its own, so that the one by runs keeps a single base.
template <CopyWidth width>
std::size_t decode_down(TextInputFile& input, std::size_t count) {
  char* const data = transfer_area(input);
  const char* const raw = width == CopyWidth::by_blocks ? data + decode_copy_gap : data;
  std::size_t kept = 0;
  for (std::size_t from = 0;; ++from) {
    const DecodeCopy copied = copy_to_decision(data + kept, raw + from, count - from, width);
    kept += copied.stored;
    from += copied.taken;
    if (from == count) {
      input.last_held_cr_lf = kept != count;
      return kept;
    }
    if (raw[from] == end_of_file_mark) {
      input.data_ended = input.data_ended || !is_device(input);
      return kept;
    }
    if (from + 1 == count && !input.data_ended) {
      return wait_for_byte_after_cr(input, kept);
    }
    const bool pairs_with_lf = from + 1 < count && raw[from + 1] == '\n';
    if (!pairs_with_lf) {
      data[kept++] = '\r';
    }
  }
}

// Decodes the `count` raw bytes read at `raw` to the start of the transfer
// area. After a transfer with no CR LF pair, when they were read there,
// they stay as read unless the quick test finds a CR or the mark; read
// there, the copy by blocks moves them up to copy them down.
std::size_t decode(TextInputFile& input, const char* raw, std::size_t count) {
  static_assert('\r' < end_of_file_mark);
  char* const data = transfer_area(input);
  if (!input.last_held_cr_lf && !holds_byte_between(data, count, '\r', end_of_file_mark)) {
    return count;
  }
  if (raw == data) {
    if (widest_copy() == CopyWidth::by_runs) {
      return decode_down<CopyWidth::by_runs>(input, count);
    }
    copy_chars(data + decode_copy_gap, data, count);
  }
  return decode_down<CopyWidth::by_blocks>(input, count);
}

// The next transfer, decoded: from a file, a read of up to transfer_size bytes after the
// carried CR; from a character device, the carried byte alone, or else a read
// of up to transfer_size bytes.
std::size_t next_transfer(TextInputFile& input) {
  char* const raw = raw_area(input);
  std::size_t count = take_carried(input, raw);
  if (count == 0 || !is_device(input)) {
    count += read_transfer(input, raw + count, TextInputFile::transfer_size);
  }
  return decode(input, raw, count);
}

// Fills the buffer with the next characters; false when the data has ended.
// A transfer that yields none is the end of the data, unless it was a lone CR
// that waits for the next one.
bool refill(TextInputFile& input) {
  std::size_t decoded = 0;
  while (decoded == 0 && !input.data_ended) {
    decoded = next_transfer(input);
    if (decoded == 0 && !input.has_carried) {
      input.data_ended = true;
    }
  }
  input.next = TextInputFile::keep_room;
  input.end = TextInputFile::keep_room + decoded;
  return decoded > 0;
}

// Moves the last `kept` characters taken, a piece not yet complete, to just
// before the transfer area, then refills the buffer after them.
bool refill_keeping(TextInputFile& input, std::size_t kept) {
  copy_chars(transfer_area(input) - kept, input.buffer + input.next - kept, kept);
  return refill(input);
}

// A read that has stored `stored` characters meets the end of the data: it
// sets end_of_file, and failed when it stored none, since it then did less
// than it was asked.
void meet_end_of_data(TextInputFile& input, std::size_t stored) {
  input.state.end_of_file = true;
  if (stored == 0) {
    input.state.failed = true;
  }
}

// The next run of a bounded read that has taken `stored` characters, taken
// from the buffer up to the delimiter, the limit or the buffer's end.
struct Run {
  std::size_t length;
  bool ends_read;  // it stopped at the delimiter or at the limit
};

Run take_run(TextInputFile& input, std::size_t size_limit, char delimiter, std::size_t stored) {
  const std::size_t available = std::min(input.end - input.next, size_limit - 1 - stored);
  const std::size_t length = find_byte(input.buffer + input.next, available, delimiter);
  input.next += length;
  return Run{length, length < available || stored + length == size_limit - 1};
}

// Goes on with a bounded read that has taken `stored` characters, fewer
// than its limit, refilling the buffer as it empties, and returns how many
// characters it took in all. When `dest` is not null it holds the
// characters taken so far and receives the rest and a zero byte.
std::size_t finish_read_until(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter,
                              std::size_t stored) {
  for (bool ended = false; !ended;) {
    if (input.next == input.end && !refill(input)) {
      meet_end_of_data(input, stored);
      break;
    }
    const char* const chars = input.buffer + input.next;
    const Run run = take_run(input, size_limit, delimiter, stored);
    if (dest != nullptr) {
      copy_chars(dest + stored, chars, run.length);
    }
    stored += run.length;
    ended = run.ends_read;
  }
  if (dest != nullptr) {
    dest[stored] = '\0';
  }
  return stored;
}

// The piece of a read that has taken `stored` characters and emptied the
// buffer, kept in the buffer: the next transfers go after it.
Piece finish_kept_piece(TextInputFile& input, std::size_t size_limit, char delimiter, std::size_t stored) {
  for (bool ended = false; !ended;) {
    if (!refill_keeping(input, stored)) {
      meet_end_of_data(input, stored);
      break;
    }
    const Run run = take_run(input, size_limit, delimiter, stored);
    stored += run.length;
    ended = run.ends_read;
  }
  return Piece{input.buffer + input.next - stored, stored};
}

}  // namespace

TextInputFile::TextInputFile(const char* file_name) {
  const platform::OpenResult opened = platform::open_for_reading(file_name);
  if (is_error(opened.error)) {
    state.failed = true;
    keep_first_error(error, opened.error);
    return;
  }
  file = opened.file;
  info = opened.info;
}

TextInputFile::~TextInputFile() {
  if (platform::is_open(file)) {
    platform::close_file(file);
  }
}

TextInputFile open_input(const char* file_name) { return TextInputFile(file_name); }

void refuse_read(TextInputFile& input, char* dest, std::size_t size_limit) {
  refuse(input);
  if (size_limit != 0) {
    dest[0] = '\0';
  }
}

bool extend_waiting(TextInputFile& input) {
  const std::size_t waiting = input.end - input.next;
  input.next = input.end;
  if (!refill_keeping(input, waiting)) {
    meet_end_of_data(input, waiting);
    return false;
  }
  input.next -= waiting;
  return true;
}

Piece finish_piece(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter,
                   std::size_t stored) {
  if (size_limit <= TextInputFile::keep_limit) {
    return finish_kept_piece(input, size_limit, delimiter, stored);
  }
  copy_chars(dest, input.buffer + input.next - stored, stored);
  return Piece{dest, finish_read_until(input, dest, size_limit, delimiter, stored)};
}

void finish_skip(TextInputFile& input, std::size_t size_limit, char delimiter, std::size_t stored) {
  finish_read_until(input, nullptr, size_limit, delimiter, stored);
}
