// The Win32 calls under the Windows file layer that touch a file or ask of a
// console, reached through one table so that a test can replace an entry to
// inject a fault or play a console at the system boundary.
#pragma once

#include <windows.h>

#include <cstddef>

namespace platform {

struct Win32Calls {
  HANDLE(WINAPI* create_file)
  (LPCWSTR name, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
   HANDLE template_file);
  BOOL(WINAPI* read_file)(HANDLE file, LPVOID dest, DWORD size, LPDWORD count, LPOVERLAPPED overlapped);
  BOOL(WINAPI* write_file)(HANDLE file, LPCVOID source, DWORD size, LPDWORD count, LPOVERLAPPED overlapped);
  BOOL(WINAPI* close_handle)(HANDLE file);
  BOOL(WINAPI* get_file_information)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size);
  BOOL(WINAPI* set_file_information)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size);
  DWORD(WINAPI* get_file_type)(HANDLE file);
  // How many bytes wait in a pipe, for waiting on one that never waits itself.
  BOOL(WINAPI* peek_named_pipe)
  (HANDLE pipe, LPVOID dest, DWORD size, LPDWORD read, LPDWORD available, LPDWORD left_in_message);
  // Whether a handle is a console, and the code pages of its typed and shown
  // bytes (0 for the shown ones when the process has no console).
  BOOL(WINAPI* get_console_mode)(HANDLE console, LPDWORD mode);
  // The processes attached to the program's console.
  DWORD(WINAPI* get_console_process_list)(LPDWORD processes, DWORD count);
  UINT(WINAPI* get_console_input_code_page)();
  UINT(WINAPI* get_console_output_code_page)();
  UINT(WINAPI* get_ansi_code_page)();
  BOOL(WINAPI* write_console)
  (HANDLE console, const VOID* text, DWORD length, LPDWORD written, LPVOID reserved);
  // The system's words for an error.
  DWORD(WINAPI* format_message)
  (DWORD flags, LPCVOID source, DWORD message, DWORD language, LPWSTR words, DWORD size, va_list* arguments);
};

// The most UTF-16 units a path of the system may hold, its terminator included.
inline constexpr std::size_t longest_path = 32768;

// The form of a full path that the system opens whatever its length: one of
// more than 259 characters gets the \\?\ prefix (\\?\UNC\ for a share);
// shorter ones, devices (\\.\) and prefixed ones stay as they are. False
// when the result does not fit in `capacity` units.
bool long_path_form(const wchar_t* full, wchar_t* path, std::size_t capacity);

// The calls in use; starts out as the real calls.
extern Win32Calls win32_calls;

// The real calls, for restoring the table after a test.
extern const Win32Calls real_win32_calls;

}  // namespace platform
