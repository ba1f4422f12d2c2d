// The fuzz targets' view of an input: integers taken from its end and text
// from its front, in the way of the libFuzzer data provider, so that the
// inputs of the corpus mean the same to the fuzzing build and to the replay
// that every test build runs with the ordinary compiler.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

class FuzzedData {
 public:
  FuzzedData(const std::uint8_t* data, std::size_t size) : data_(data), remaining_(size) {}

  std::size_t remaining_bytes() const { return remaining_; }

  // An integer in [min, max] from the bytes at the end of the input, as
  // many as the range needs; 0 past min when none is left.
  template <typename T>
  T ConsumeIntegralInRange(T min, T max) {
    if (min > max) {
      std::abort();
    }
    const std::uint64_t range = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
    std::uint64_t result = 0;
    for (std::size_t offset = 0; offset < sizeof(T) * CHAR_BIT && (range >> offset) > 0 && remaining_ != 0;
         offset += CHAR_BIT) {
      --remaining_;
      result = (result << CHAR_BIT) | data_[remaining_];
    }
    if (range != std::numeric_limits<std::uint64_t>::max()) {
      result = result % (range + 1);
    }
    return static_cast<T>(static_cast<std::uint64_t>(min) + result);
  }

  template <typename T>
  T ConsumeIntegral() {
    return ConsumeIntegralInRange(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  }

  // Up to `max_length` characters from the front; a backslash followed by
  // anything but a backslash ends the text, and two stand for one.
  std::string ConsumeRandomLengthString(std::size_t max_length) {
    std::string text;
    for (std::size_t i = 0; i < max_length && remaining_ != 0; ++i) {
      char next = take_front();
      if (next == '\\' && remaining_ != 0) {
        next = take_front();
        if (next != '\\') {
          break;
        }
      }
      text += next;
    }
    return text;
  }

  std::string ConsumeRemainingBytesAsString() {
    std::string text(reinterpret_cast<const char*>(data_), remaining_);
    data_ += remaining_;
    remaining_ = 0;
    return text;
  }

 private:
  char take_front() {
    const char c = static_cast<char>(*data_);
    ++data_;
    --remaining_;
    return c;
  }

  const std::uint8_t* data_;
  std::size_t remaining_;
};
