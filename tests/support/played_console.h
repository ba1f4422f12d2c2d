// Windows only: the standard streams played as consoles through the Win32
// call table, for as long as the object lives: which of them is a console,
// the console's mode (how it echoes), the code page that typed bytes are in,
// and whether the console takes the text written to it, all at once or a
// few units a call, which it keeps. Beside it, what standard
// input is when it is no console, with the code pages that decide how a name
// read from it is decoded, and the system's words for every error.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32_calls.h"

class PlayedConsole {
 public:
  // Which standard streams are consoles: `both` is input and errors, `all`
  // output too.
  enum class Stream { none, input, errors, both, all };
  enum class Writes { taken, in_pieces, refused };
  // The most UTF-16 units that a console writing in pieces takes in one call.
  static constexpr DWORD piece = 5;

  PlayedConsole(Stream consoles, UINT code_page, Writes writes = Writes::taken, DWORD mode_flags = 0) {
    played = consoles;
    page = code_page;
    mode = writes;
    flags = mode_flags;
    shown.clear();
    writes_asked = 0;
    platform::win32_calls.get_console_mode = console_mode;
    platform::win32_calls.get_console_input_code_page = input_code_page;
    platform::win32_calls.write_console = write_console;
  }
  PlayedConsole(const PlayedConsole&) = delete;
  PlayedConsole& operator=(const PlayedConsole&) = delete;
  ~PlayedConsole() { platform::win32_calls = platform::real_win32_calls; }

  static inline std::wstring shown;  // the text the console took
  static inline int writes_asked = 0;

 private:
  static inline Stream played = Stream::none;
  static inline UINT page = CP_ACP;
  static inline Writes mode = Writes::taken;
  static inline DWORD flags = 0;  // the mode that each played console gives

  static bool plays(HANDLE handle) {
    const bool all = played == Stream::all;
    const bool input = all || played == Stream::input || played == Stream::both;
    const bool errors = all || played == Stream::errors || played == Stream::both;
    return (input && handle == GetStdHandle(STD_INPUT_HANDLE)) ||
           (all && handle == GetStdHandle(STD_OUTPUT_HANDLE)) ||
           (errors && handle == GetStdHandle(STD_ERROR_HANDLE));
  }
  static BOOL WINAPI console_mode(HANDLE console, LPDWORD mode) {
    *mode = flags;
    return plays(console) ? TRUE : FALSE;
  }
  static UINT WINAPI input_code_page() { return page; }
  static BOOL WINAPI write_console(HANDLE /*console*/, const VOID* text, DWORD length, LPDWORD written,
                                   LPVOID /*reserved*/) {
    ++writes_asked;
    if (mode == Writes::refused) {
      *written = 0;
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    *written = mode == Writes::in_pieces ? std::min(length, piece) : length;
    shown.append(static_cast<const wchar_t*>(text), *written);
    return TRUE;
  }
};

// Standard input as a disk file or a pipe, with the console's output code
// page (0 for a process without a console) and the ANSI code page, for as
// long as the object lives.
class PlayedStandardInput {
 public:
  PlayedStandardInput(DWORD file_type, UINT console_output_page, UINT ansi_page) {
    type = file_type;
    output_page = console_output_page;
    ansi = ansi_page;
    platform::win32_calls.get_file_type = file_type_of;
    platform::win32_calls.get_console_output_code_page = console_output_code_page;
    platform::win32_calls.get_ansi_code_page = ansi_code_page;
  }
  PlayedStandardInput(const PlayedStandardInput&) = delete;
  PlayedStandardInput& operator=(const PlayedStandardInput&) = delete;
  ~PlayedStandardInput() {
    platform::win32_calls.get_file_type = platform::real_win32_calls.get_file_type;
    platform::win32_calls.get_console_output_code_page =
        platform::real_win32_calls.get_console_output_code_page;
    platform::win32_calls.get_ansi_code_page = platform::real_win32_calls.get_ansi_code_page;
  }

 private:
  static inline DWORD type = FILE_TYPE_DISK;
  static inline UINT output_page = 0;
  static inline UINT ansi = CP_ACP;

  static DWORD WINAPI file_type_of(HANDLE file) {
    return file == GetStdHandle(STD_INPUT_HANDLE) ? type : platform::real_win32_calls.get_file_type(file);
  }
  static UINT WINAPI console_output_code_page() { return output_page; }
  static UINT WINAPI ansi_code_page() { return ansi; }
};

// The system's words for every error are the given ones, for as long as the
// object lives.
class PlayedWords {
 public:
  explicit PlayedWords(const wchar_t* words) {
    played = words;
    platform::win32_calls.format_message = format_message;
  }
  PlayedWords(const PlayedWords&) = delete;
  PlayedWords& operator=(const PlayedWords&) = delete;
  ~PlayedWords() { platform::win32_calls.format_message = platform::real_win32_calls.format_message; }

 private:
  static inline std::wstring played;

  static DWORD WINAPI format_message(DWORD /*flags*/, LPCVOID /*source*/, DWORD /*message*/,
                                     DWORD /*language*/, LPWSTR words, DWORD size, va_list* /*arguments*/) {
    if (played.size() + 1 > size) return 0;
    std::copy_n(played.c_str(), played.size() + 1, words);
    return static_cast<DWORD>(played.size());
  }
};
