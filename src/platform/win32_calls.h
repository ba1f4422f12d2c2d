// The Win32 calls under the Windows file layer that touch a file, reached
// through one table so that a test can replace an entry to inject a fault at
// the system boundary.
#pragma once

#include <windows.h>

namespace platform {

struct Win32Calls {
  HANDLE(WINAPI* create_file)
  (LPCSTR name, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
   HANDLE template_file);
  BOOL(WINAPI* read_file)(HANDLE file, LPVOID dest, DWORD size, LPDWORD count, LPOVERLAPPED overlapped);
  BOOL(WINAPI* write_file)(HANDLE file, LPCVOID source, DWORD size, LPDWORD count, LPOVERLAPPED overlapped);
  BOOL(WINAPI* close_handle)(HANDLE file);
  BOOL(WINAPI* get_file_information)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  BOOL(WINAPI* set_file_information)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size);
};

// The calls in use; starts out as the real calls.
extern Win32Calls win32_calls;

// The real calls, for restoring the table after a test.
extern const Win32Calls real_win32_calls;

}  // namespace platform
