// copy_chars: how the streams copy runs of characters. They copy with
// memmove alone, where the runs may overlap and where they cannot, so that
// the program binds one copying function of the C library when it starts.
#pragma once

#include <cstddef>
#include <cstring>

// Copies `count` characters from `source` to `dest`; the runs may overlap.
inline void copy_chars(char* dest, const char* source, std::size_t count) {
  std::memmove(dest, source, count);
}
