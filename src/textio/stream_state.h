// The state that both text file streams carry: the three flags, and the first
// fault behind them so that a caller can name the reason.
#pragma once

#include "platform/platform_file.h"

// Flags that no operation ever clears once set.
struct StreamState {
  bool end_of_file = false;  // a read looked for a character after the end of the data
  bool failed = false;       // an operation did not do all it was asked to
  bool bad = false;          // a write dropped characters the file would not take

  friend bool operator==(StreamState, StreamState) = default;
};

inline bool any_flag(StreamState state) { return state.end_of_file | state.failed | state.bad; }

// Keeps `error` as the stream's fault unless it has met one already: the
// first fault is the one that a caller names.
inline void keep_first_error(platform::FileError& kept, platform::FileError error) {
  if (!platform::is_error(kept)) {
    kept = error;
  }
}
