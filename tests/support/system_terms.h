// What the tests need to know of the system they run on: the null device's
// name, and the codes and words of the failures that they provoke or inject.
#pragma once

#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#ifdef _WIN32

inline constexpr const char* null_device = "NUL";

inline constexpr int no_such_file = ERROR_FILE_NOT_FOUND;
inline constexpr int no_such_folder = ERROR_PATH_NOT_FOUND;
inline constexpr int is_a_folder = 336;                             // ERROR_DIRECTORY_NOT_SUPPORTED
inline constexpr int quoted_name_error = ERROR_INVALID_NAME;        // a name may not hold double quotes
inline constexpr int pipe_closed = ERROR_NO_DATA;                   // a write to a pipe whose reader has gone
inline constexpr int pipe_writer_gone = ERROR_BROKEN_PIPE;          // the end of a pipe's data
inline constexpr int pipe_disconnected = ERROR_PIPE_NOT_CONNECTED;  // the end of a named pipe's data
inline constexpr int not_text = ERROR_NO_UNICODE_TRANSLATION;       // a name that is no text in its code page
inline constexpr int end_of_data = ERROR_HANDLE_EOF;                // the end of a file's data

inline constexpr int access_denied = ERROR_ACCESS_DENIED;
inline constexpr int read_fault = ERROR_READ_FAULT;
inline constexpr int disk_full = ERROR_DISK_FULL;
inline constexpr int file_too_large = ERROR_FILE_TOO_LARGE;
inline constexpr int cannot_describe = ERROR_INVALID_FUNCTION;
inline constexpr int close_fault = ERROR_INVALID_HANDLE;
// What the layer makes of a write that moves nothing.
inline constexpr int nothing_written = ERROR_WRITE_FAULT;

// The system's own words for an error, as its message table has them, or,
// where the table has none (wine's lacks some), the row's `fallback`: the
// words that the program gives then. A row that needs a fallback and has
// none gets words that no line holds.
inline std::string reason(int code, std::string_view fallback = {}) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  if (length == 0) {
    return fallback.empty() ? "(no words for error " + std::to_string(code) + ")" : std::string(fallback);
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

inline constexpr int access_denied = EACCES;
inline constexpr int read_fault = EIO;
inline constexpr int disk_full = ENOSPC;
inline constexpr int file_too_large = EFBIG;
inline constexpr int cannot_describe = EOVERFLOW;
inline constexpr int close_fault = EIO;
// What the layer makes of a write that moves nothing.
inline constexpr int nothing_written = EIO;

// The C library's words for an error; they never need a fallback.
inline std::string reason(int code, std::string_view /*fallback*/ = {}) {
  switch (code) {
    case ENOENT:
      return "No such file or directory";
    case EISDIR:
      return "Is a directory";
    case EACCES:
      return "Permission denied";
    case EIO:
      return "Input/output error";
    case ENOSPC:
      return "No space left on device";
    case EFBIG:
      return "File too large";
    case EOVERFLOW:
      return "Value too large for defined data type";
    default:
      return "error " + std::to_string(code);
  }
}

#endif
