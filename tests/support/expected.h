// What the tests compare against: the states a stream can be left in, the
// bytes that written characters become, what an output stream holds back,
// the dialogue's prompts and the program's error lines.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "textio/stream_state.h"
#include "textio/text_output_file.h"

inline constexpr StreamState clear{};
inline constexpr StreamState ended{true, false, false};
inline constexpr StreamState ended_empty{true, true, false};
inline constexpr StreamState failed_only{false, true, false};
inline constexpr StreamState failed_and_bad{false, true, true};

inline const std::string prompts = "input html file:output file:";

// A line of the program's on standard error: "httplinks: ", the parts joined
// by ": ", and a line end; wide, for what a console is given, with
// error_line<wchar_t>. Every part is text, never a number.
template <typename Char = char, typename... Parts>
std::basic_string<Char> error_line(const Parts&... parts) {
  static_assert((std::is_convertible_v<const Parts&, std::basic_string_view<Char>> && ...));
  const auto text = [](std::string_view ascii) {
    return std::basic_string<Char>(ascii.begin(), ascii.end());
  };
  std::basic_string<Char> line = text("httplinks");
  ((line += text(": "), line += std::basic_string_view<Char>(parts)), ...);
  return line + text("\n");
}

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
