// What the tests need to know of the system they run on: the null device's
// name, and the codes and words of the failures that they provoke.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#ifdef _WIN32

inline constexpr const char* null_device = "NUL";

inline constexpr int no_such_file = ERROR_FILE_NOT_FOUND;
inline constexpr int no_such_folder = ERROR_PATH_NOT_FOUND;
inline constexpr int is_a_folder = 336;                       // ERROR_DIRECTORY_NOT_SUPPORTED
inline constexpr int quoted_name_error = ERROR_INVALID_NAME;  // a name may not hold double quotes
inline constexpr int pipe_closed = ERROR_NO_DATA;             // a write to a pipe whose reader has gone

// The system's own words for an error, as its message table has them, or
// those the program gives where the table has none.
inline std::string reason(int code) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  if (length == 0) {
    return code == is_a_folder ? "Is a directory" : "System error " + std::to_string(code);
  }
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
    --length;
  }
  return {text, length};
}

#else

inline constexpr const char* null_device = "/dev/null";

inline constexpr int no_such_file = ENOENT;
inline constexpr int no_such_folder = ENOENT;
inline constexpr int is_a_folder = EISDIR;
inline constexpr int quoted_name_error = ENOENT;  // any name may hold double quotes

inline std::string reason(int code) {
  switch (code) {
    case ENOENT:
      return "No such file or directory";
    case EISDIR:
      return "Is a directory";
    default:
      return "error " + std::to_string(code);
  }
}

#endif
