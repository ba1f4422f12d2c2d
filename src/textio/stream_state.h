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

inline bool any_flag(StreamState state) { return state.end_of_file || state.failed || state.bad; }

// The first system error a stream met.
struct StreamError {
  platform::FileError system;
};

inline bool has_error(const StreamError& error) { return failed(error.system); }

// Keeps `error` unless the stream has met a fault already.
inline void record_system_error(StreamError& error, platform::FileError system) {
  if (!has_error(error)) {
    error.system = system;
  }
}

// The words for a fault, such as "No such file or directory".
inline const char* error_text(const StreamError& error) { return platform::error_text(error.system); }
