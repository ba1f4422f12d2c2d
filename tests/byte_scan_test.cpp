// The byte searches, SSE2 or portable as built, against plain loops: every
// length and every place of the bytes they look for, with the spare bytes
// after the data holding the same bytes, which must never count.
#include "textio/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

constexpr std::size_t longest = 100;
constexpr std::size_t distance = 5;

// Random data over a few bytes, so that the wanted ones come often, with
// scan_slack spare bytes after it.
std::string random_data(std::mt19937& random, std::size_t size, const std::string& alphabet) {
  std::string data(size + scan_slack, '\0');
  for (char& byte : data) {
    byte = alphabet[random() % alphabet.size()];
  }
  return data;
}

std::size_t plain_find_either(const std::string& data, std::size_t size, char one, char other) {
  std::size_t at = 0;
  while (at < size && data[at] != one && data[at] != other) ++at;
  return at;
}

std::size_t plain_find_pair(const std::string& data, std::size_t size, char first, char second) {
  std::size_t at = 0;
  while (at < size && !(data[at] == first && data[at + distance] == second)) ++at;
  return at;
}

bool plain_holds_between(const std::string& data, std::size_t size, char low, char high) {
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] >= low && data[at] <= high) return true;
  }
  return false;
}

TEST(ByteScan, SearchesAgreeWithPlainLoops) {
  std::mt19937 random(7);
  const std::string alphabet = "<\"\0:ab"s;
  for (int round = 0; round < 20; ++round) {
    for (std::size_t size = 0; size <= longest; ++size) {
      const std::string data = random_data(random, size, alphabet);
      SCOPED_TRACE(testing::Message() << "size " << size << ", round " << round);
      EXPECT_EQ(find_byte(data.data(), size, '<'), plain_find_either(data, size, '<', '<'));
      EXPECT_EQ(find_either(data.data(), size, '<', '\0'), plain_find_either(data, size, '<', '\0'));
      EXPECT_EQ(find_pair<distance>(data.data(), size, '"', ':'), plain_find_pair(data, size, '"', ':'));
      EXPECT_EQ(find_either_or_pair<distance>(data.data(), size, '<', '\0', '"', ':'),
                std::min(plain_find_either(data, size, '<', '\0'), plain_find_pair(data, size, '"', ':')));
    }
  }
}

// The range test meets each byte at each place; the bytes just outside
// the range, and those with the top bit set, never count.
// Sizes up to a transfer and a little more, so that every stride of the
// test (128, 64 and 16 bytes, and the last sixteen) meets the byte.
TEST(ByteScan, HoldsByteBetweenFindsOnlyTheRange) {
  for (const char byte : "\x0c\x0d\x10\x1a\x1b\x8d\x9a\xff"s) {
    for (std::size_t size = 1; size <= 520; size += size < longest ? 1 : 37) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string data(size + scan_slack, 'a');
        data[at] = byte;
        data[size] = '\r';  // a spare byte in the range
        SCOPED_TRACE(testing::Message()
                     << "byte " << int{static_cast<unsigned char>(byte)} << " at " << at << " of " << size);
        EXPECT_EQ(holds_byte_between(data.data(), size, '\r', '\x1a'),
                  plain_holds_between(data, size, '\r', '\x1a'));
      }
    }
  }
}

}  // namespace
