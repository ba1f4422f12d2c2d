// Deliberately simple models of the text convention and of the bounded read,
// over whole byte strings in memory, for the fuzz targets to compare against.
#pragma once

#include <cstddef>
#include <string>

#include "expected.h"

// The characters a text file's bytes stand for: the data ends before the
// first 0x1A, and a CR directly before an LF is dropped.
inline std::string decoded(const std::string& bytes) {
  const std::string data = bytes.substr(0, bytes.find('\x1a'));
  std::string chars;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    chars += data[i];
  }
  return chars;
}

// A read position over decoded characters, with the flags of a stream.
struct ModelStream {
  std::string chars;
  std::size_t position = 0;
  bool end_of_file = false;
  bool failed = false;
};

// What a bounded delimited read stores, with the flags it leaves.
inline std::string model_read(ModelStream& stream, std::size_t limit, char delimiter) {
  if (stream.end_of_file || stream.failed) {
    stream.failed = true;
    return "";
  }
  std::string stored;
  while (limit > 0 && stored.size() < limit - 1) {
    if (stream.position == stream.chars.size()) {
      stream.end_of_file = true;
      stream.failed = stored.empty();
      break;
    }
    if (stream.chars[stream.position] == delimiter) break;
    stored += stream.chars[stream.position++];
  }
  return stored;
}
