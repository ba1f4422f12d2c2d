// The seam's hooks over the Win32 call table: each asks the seam how to
// answer, then fails with the last error set or calls the real function.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fault_seam.h"
#include "platform/win32_calls.h"

namespace {

using fault_seam::Answer;
using platform::real_win32_calls;

// INVALID_HANDLE_VALUE becomes -1 here, which is also the value of no_file.
std::intptr_t value_of(HANDLE file) { return reinterpret_cast<std::intptr_t>(file); }

// Hooks whose failure value is not FALSE call this for the last error alone and return their own
// value.
BOOL failing(int error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}

// The comparison is made in size_t, so a limit of SIZE_MAX is not cut down to a DWORD first. The
// result is at most size and so fits the cast: size 10 gives 10 with the default limit and 3 with
// a limit of 3.
DWORD limited(DWORD size, std::size_t limit) {
  return static_cast<DWORD>(std::min<std::size_t>(size, limit));
}

// The name as the tests spell it: in the ANSI code page.
std::string narrow(LPCWSTR name) {
  char bytes[MAX_PATH * 4];
  // A length of -1 means that the name ends at its null, which is then converted too, so bytes is
  // a complete C string. When the conversion fails, for instance because the name needs more than
  // the buffer holds, the result is 0 and the path is empty.
  const int length = WideCharToMultiByte(CP_ACP, 0, name, -1, bytes, sizeof bytes, nullptr, nullptr);
  return length > 0 ? std::string(bytes) : std::string();
}

HANDLE WINAPI faulty_create_file(LPCWSTR name, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE template_file) {
  const std::string path = narrow(name);
  const Answer answer = fault_seam::answer_named(Call::open, path.c_str());
  if (answer.fail) {
    // The FALSE that this returns is dropped: CreateFileW reports failure as INVALID_HANDLE_VALUE,
    // and a null handle would pass a caller's test for that value.
    failing(answer.error);
    return INVALID_HANDLE_VALUE;
  }
  // The real call gets the wide name unchanged; the narrow copy serves only to match the path of a
  // planned fault, so characters lost in the ANSI code page do not change which file is opened.
  HANDLE file =
      real_win32_calls.create_file(name, access, sharing, security, disposition, flags, template_file);
  if (file != INVALID_HANDLE_VALUE) fault_seam::opened(value_of(file), path.c_str());
  return file;
}

BOOL WINAPI faulty_read_file(HANDLE file, LPVOID dest, DWORD size, LPDWORD count, LPOVERLAPPED overlapped) {
  const Answer answer = fault_seam::answer(Call::read, value_of(file));
  if (answer.fail) {
    *count = 0;
    return failing(answer.error);
  }
  if (answer.reply != nullptr) {
    *count = limited(size, answer.reply->size());
    // A 5-byte reply to a 4096-byte read sets the count to 5. An empty reply gives TRUE with a
    // count of 0, which is how a synchronous ReadFile reports the end of a file.
    std::memcpy(dest, answer.reply->data(), *count);
    return TRUE;
  }
  return real_win32_calls.read_file(file, dest, limited(size, answer.limit), count, overlapped);
}

BOOL WINAPI faulty_write_file(HANDLE file, LPCVOID source, DWORD size, LPDWORD count,
                              LPOVERLAPPED overlapped) {
  const Answer answer = fault_seam::answer(Call::write, value_of(file));
  if (answer.fail) {
    *count = 0;
    return failing(answer.error);
  }
  // A limit below size makes a short write that still succeeds, so the caller learns from the
  // count alone that bytes are left over.
  return real_win32_calls.write_file(file, source, limited(size, answer.limit), count, overlapped);
}

// A failed close still closes the handle, as it does on POSIX.
BOOL WINAPI faulty_close_handle(HANDLE file) {
  const Answer answer = fault_seam::answer(Call::close, value_of(file));
  // This comes before the real close, because a released handle value can be given out again by
  // the next open.
  fault_seam::closed(value_of(file));
  const BOOL result = real_win32_calls.close_handle(file);
  // The planned error is set after the real close, which could otherwise replace the last error.
  return answer.fail ? failing(answer.error) : result;
}

BOOL WINAPI faulty_get_file_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                        DWORD size) {
  const Answer answer = fault_seam::answer(Call::describe, value_of(file));
  if (answer.fail) return failing(answer.error);
  return real_win32_calls.get_file_information(file, kind, information, size);
}

BOOL WINAPI faulty_set_file_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                        DWORD size) {
  // The information class is not looked at: each call through this entry counts as a truncate.
  const Answer answer = fault_seam::answer(Call::truncate, value_of(file));
  if (answer.fail) return failing(answer.error);
  return real_win32_calls.set_file_information(file, kind, information, size);
}

// GetFileType fails by giving FILE_TYPE_UNKNOWN with the last error set.
DWORD WINAPI faulty_get_file_type(HANDLE file) {
  const Answer answer = fault_seam::answer(Call::file_type, value_of(file));
  if (answer.fail) {
    // The last error has to be set, because FILE_TYPE_UNKNOWN can also be the answer of a call
    // that succeeded.
    failing(answer.error);
    return FILE_TYPE_UNKNOWN;
  }
  return real_win32_calls.get_file_type(file);
}

BOOL WINAPI faulty_peek_named_pipe(HANDLE pipe, LPVOID dest, DWORD size, LPDWORD read, LPDWORD available,
                                   LPDWORD left_in_message) {
  const Answer answer = fault_seam::answer(Call::wait, value_of(pipe));
  if (answer.fail) return failing(answer.error);
  return real_win32_calls.peek_named_pipe(pipe, dest, size, read, available, left_in_message);
}

BOOL WINAPI faulty_get_console_mode(HANDLE console, LPDWORD mode) {
  const Answer answer = fault_seam::answer(Call::console, value_of(console));
  if (answer.fail) return failing(answer.error);
  return real_win32_calls.get_console_mode(console, mode);
}

DWORD WINAPI faulty_get_console_process_list(LPDWORD processes, DWORD count) {
  const Answer answer = fault_seam::answer(Call::console_processes, fault_seam::no_file);
  if (answer.fail) {
    failing(answer.error);
    return 0;
  }
  return real_win32_calls.get_console_process_list(processes, count);
}

// A code page call fails by giving 0.
UINT code_page(UINT(WINAPI* real)()) {
  // The three code page queries share one kind and so one count: if input, output and ANSI are
  // asked in that order, a fault with nth 2 makes the output query give 0. The planned error is
  // not passed on as the last error.
  return fault_seam::answer(Call::code_page, fault_seam::no_file).fail ? 0 : real();
}

UINT WINAPI faulty_get_console_input_code_page() {
  return code_page(real_win32_calls.get_console_input_code_page);
}

UINT WINAPI faulty_get_console_output_code_page() {
  return code_page(real_win32_calls.get_console_output_code_page);
}

UINT WINAPI faulty_get_ansi_code_page() { return code_page(real_win32_calls.get_ansi_code_page); }

BOOL WINAPI faulty_write_console(HANDLE console, const VOID* text, DWORD length, LPDWORD written,
                                 LPVOID reserved) {
  // Console text is a kind of its own, so faults planned for Call::write do not land here. The
  // limit is not used either: the real call gets the full length.
  const Answer answer = fault_seam::answer(Call::console_text, value_of(console));
  if (answer.fail) {
    *written = 0;
    return failing(answer.error);
  }
  return real_win32_calls.write_console(console, text, length, written, reserved);
}

DWORD WINAPI faulty_format_message(DWORD flags, LPCVOID source, DWORD message, DWORD language, LPWSTR words,
                                   DWORD size, va_list* arguments) {
  const Answer answer = fault_seam::answer(Call::words, fault_seam::no_file);
  if (answer.fail) {
    failing(answer.error);
    return 0;
  }
  return real_win32_calls.format_message(flags, source, message, language, words, size, arguments);
}

}  // namespace

namespace fault_seam {

// One row for each entry of the call table: the hook that takes its place.
void install_hooks() {
  // The table is replaced as a whole, by value, so single entries put into it earlier, as
  // PlayedConsole does, are lost. The hooks call through real_win32_calls, which this assignment
  // leaves alone; through win32_calls they would call themselves.
  platform::win32_calls = platform::Win32Calls{
      .create_file = faulty_create_file,
      .read_file = faulty_read_file,
      .write_file = faulty_write_file,
      .close_handle = faulty_close_handle,
      .get_file_information = faulty_get_file_information,
      .set_file_information = faulty_set_file_information,
      .get_file_type = faulty_get_file_type,
      .peek_named_pipe = faulty_peek_named_pipe,
      .get_console_mode = faulty_get_console_mode,
      .get_console_process_list = faulty_get_console_process_list,
      .get_console_input_code_page = faulty_get_console_input_code_page,
      .get_console_output_code_page = faulty_get_console_output_code_page,
      .get_ansi_code_page = faulty_get_ansi_code_page,
      .write_console = faulty_write_console,
      .format_message = faulty_format_message,
  };
}

// This too resets the whole table, including entries that something else replaced while the seam
// was installed.
void remove_hooks() { platform::win32_calls = real_win32_calls; }

// No Win32 file call is interrupted by a signal.
int interrupted_error() { return 0; }

}  // namespace fault_seam

bool FaultSeam::can_interrupt() { return false; }
