// Windows only: standard input and standard error played as consoles through
// the Win32 call table, for as long as the object lives: which of them is a
// console, the code page that typed bytes are in, and whether the console
// takes the text written to it, which it keeps.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32_calls.h"

class PlayedConsole {
 public:
  enum class Stream { none, input, errors, both };
  enum class Writes { taken, refused };

  PlayedConsole(Stream consoles, UINT code_page, Writes writes = Writes::taken) {
    played = consoles;
    page = code_page;
    taken = writes == Writes::taken;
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
  static inline bool taken = true;

  static bool plays(HANDLE handle) {
    const bool input = played == Stream::input || played == Stream::both;
    const bool errors = played == Stream::errors || played == Stream::both;
    return (input && handle == GetStdHandle(STD_INPUT_HANDLE)) ||
           (errors && handle == GetStdHandle(STD_ERROR_HANDLE));
  }
  static BOOL WINAPI console_mode(HANDLE console, LPDWORD mode) {
    *mode = 0;
    return plays(console) ? TRUE : FALSE;
  }
  static UINT WINAPI input_code_page() { return page; }
  static BOOL WINAPI write_console(HANDLE /*console*/, const VOID* text, DWORD length, LPDWORD written,
                                   LPVOID /*reserved*/) {
    ++writes_asked;
    if (!taken) {
      *written = 0;
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    shown.append(static_cast<const wchar_t*>(text), length);
    *written = length;
    return TRUE;
  }
};
