// The input stream: transfers of up to limits::input_transfer bytes, decoded in place, and the
// bounded delimited read over them.
#include "textio/text_input_file.h"

#include <algorithm>
#include <cstring>

#include "textio/byte_scan.h"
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

// Moves the byte carried from the last transfer to the front of the buffer.
std::size_t take_carried(TextInputFile& input) {
  if (!input.has_carried) {
    return 0;
  }
  input.buffer[0] = input.carried;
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

// Drops the bytes from the first end-of-file mark on, looking from `from`. On
// a character device the mark ends only the transfer it arrives in.
std::size_t cut_at_mark(TextInputFile& input, std::size_t count, std::size_t from) {
  const std::size_t kept = from + bytes_before_mark(input.buffer + from, count - from);
  if (kept < count && !is_device(input)) {
    input.data_ended = true;
  }
  return kept;
}

// Removes the CR of every CR LF pair in data[0, count), where none stands
// before `from`, and returns the new count.
std::size_t drop_cr_before_lf(char* data, std::size_t count, std::size_t from) {
  std::size_t kept = from;
  while (from < count) {
    const std::size_t run = find_byte(data + from, count - from, '\r');
    if (kept != from) {
      std::memmove(data + kept, data + from, run);
    }
    kept += run;
    from += run;
    if (from == count) {
      break;
    }
    const bool pairs_with_lf = from + 1 < count && data[from + 1] == '\n';
    if (!pairs_with_lf) {
      data[kept++] = '\r';
    }
    ++from;
  }
  return kept;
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

// Decodes the `count` raw bytes at the start of the buffer in place. A
// transfer with neither a CR nor the mark, the common case, stays as read.
// A CR that ends the transfer waits for the next byte: from a file it is
// carried into the next transfer, from a character device decided at once.
std::size_t decode(TextInputFile& input, std::size_t count) {
  static_assert('\r' < end_of_file_mark);
  if (!holds_byte_between(input.buffer, count, '\r', end_of_file_mark)) {
    return count;
  }
  const std::size_t first = find_either(input.buffer, count, '\r', end_of_file_mark);
  if (first == count) {
    return count;
  }
  const std::size_t kept = cut_at_mark(input, count, first);
  const bool cut = kept < count;
  count = kept;
  const bool ends_in_cr = count > 0 && input.buffer[count - 1] == '\r' && !cut && !input.data_ended;
  std::size_t decoded =
      drop_cr_before_lf(input.buffer, ends_in_cr ? count - 1 : count, std::min(first, count));
  if (ends_in_cr && is_device(input)) {
    input.buffer[decoded++] = decide_device_cr(input);
  } else if (ends_in_cr) {
    carry(input, '\r');
  }
  return decoded;
}

// The next transfer, decoded: from a file, a read of up to transfer_size bytes after the
// carried CR; from a character device, the carried byte alone, or else a read
// of up to transfer_size bytes.
std::size_t next_transfer(TextInputFile& input) {
  std::size_t count = take_carried(input);
  if (count == 0 || !is_device(input)) {
    count += read_transfer(input, input.buffer + count, TextInputFile::transfer_size);
  }
  return decode(input, count);
}

// Fills the buffer with the next characters; false when the data has ended.
// A transfer that yields none is the end of the data, unless it was a lone CR
// that waits for the next one.
bool refill(TextInputFile& input) {
  input.next = 0;
  input.end = 0;
  while (input.end == 0 && !input.data_ended) {
    input.end = next_transfer(input);
    if (input.end == 0 && !input.has_carried) {
      input.data_ended = true;
    }
  }
  return input.end > 0;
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
  if (any_flag(input.state)) {
    input.state.failed = true;
  }
  if (size_limit != 0) {
    dest[0] = '\0';
  }
}

std::size_t finish_read_until(TextInputFile& input, char* dest, std::size_t size_limit, char delimiter,
                              std::size_t stored) {
  while (stored < size_limit - 1) {
    if (input.next == input.end && !refill(input)) {
      input.state.end_of_file = true;
      if (stored == 0) {
        input.state.failed = true;
      }
      break;
    }
    const std::size_t available = std::min(input.end - input.next, size_limit - 1 - stored);
    const std::size_t run = find_byte(input.buffer + input.next, available, delimiter);
    std::memcpy(dest + stored, input.buffer + input.next, run);
    stored += run;
    input.next += run;
    if (run < available) {
      break;
    }
  }
  dest[stored] = '\0';
  return stored;
}
