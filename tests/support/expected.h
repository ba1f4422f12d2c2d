// What the tests compare against: the states a stream can be left in, the
// bytes that written characters become, what an output stream holds back,
// and the dialogue's prompts.
#pragma once

#include <string>

#include "textio/stream_state.h"
#include "textio/text_output_file.h"

inline constexpr StreamState clear{};
inline constexpr StreamState ended{true, false, false};
inline constexpr StreamState ended_empty{true, true, false};
inline constexpr StreamState failed_only{false, true, false};
inline constexpr StreamState failed_and_bad{false, true, true};

inline const std::string prompts = "input html file:output file:";

// The bytes that written characters become: each LF stored as CR LF.
inline std::string encoded(const std::string& chars) {
  std::string bytes;
  for (char c : chars) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// The characters waiting in an output stream's buffer: the one view of the
// stream's insides that the tests take, for what no function of the stream
// shows.
inline std::string waiting(const TextOutputFile& output) { return {output.buffer, output.count}; }

// The bytes that the waiting characters become, a line feed whose CR went
// out already counted as its LF alone.
inline std::string waiting_bytes(const TextOutputFile& output) {
  std::string bytes = encoded(waiting(output));
  if (output.line_feed_half_written) bytes.erase(0, 1);
  return bytes;
}
