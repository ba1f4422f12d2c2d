// The file layer over the Win32 API: every system call that the program makes
// on Windows goes through here, the file and console calls by way of the
// replaceable call table. A name is converted to UTF-16 from the code page it
// was read in, the console's when standard input is a console and the ANSI
// one otherwise, and opened with the wide calls, as a long path where its full
// form needs one; no C runtime text mode is involved.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "platform/platform_file.h"
#include "platform/win32_calls.h"

namespace platform {

namespace {

// Other programs may read, write, rename and delete either file meanwhile.
constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The error given for a folder named as a file, where the system only says
// that access is denied: ERROR_DIRECTORY_NOT_SUPPORTED, which the compiler's
// headers do not name yet.
constexpr DWORD folder_error = 336;

// The longest single read or write that one call is asked for.
constexpr std::size_t largest_transfer = 1U << 30U;

// The layer keeps a handle as an integer, so that no header above it needs
// the system's types.
HANDLE native(FileHandle file) {
  return reinterpret_cast<HANDLE>(file.value);  // NOLINT(performance-no-int-to-ptr)
}

FileHandle handle(HANDLE native_handle) { return FileHandle{reinterpret_cast<std::intptr_t>(native_handle)}; }

FileError error_of(DWORD code) { return FileError{static_cast<int>(code)}; }

FileError last_error() { return error_of(GetLastError()); }

DWORD transfer_size(std::size_t size) { return static_cast<DWORD>(std::min(size, largest_transfer)); }

// The longest path that the system opens without the long-path prefix.
constexpr std::size_t longest_short_path = MAX_PATH - 1;

bool is_folder(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why an open failed, naming a folder as such rather than as a denied access.
FileError open_error(const wchar_t* path) {
  const FileError error = last_error();
  if (error.code == ERROR_ACCESS_DENIED && is_folder(path)) {
    return error_of(folder_error);
  }
  return error;
}

// How long a wait on a pipe that never waits itself sleeps between looks.
constexpr DWORD pipe_poll_ms = 10;

// A console answers to GetConsoleMode; the null device, which is also a
// character device, does not.
bool is_console_handle(HANDLE file) {
  DWORD mode = 0;
  return win32_calls.get_console_mode(file, &mode) != 0;
}

bool is_utf8(const char* text) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0) != 0;
}

// The code page of a name read from standard input: the console's input
// page when standard input is a console. Otherwise UTF-8 when the bytes are
// valid UTF-8, else, from a pipe, the console's output page, which a
// shell's own commands write into a pipe, when the process has a console,
// and the ANSI page.
UINT name_code_page(const char* name) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console_handle(input)) {
    return win32_calls.get_console_input_code_page();
  }
  if (is_utf8(name)) {
    return CP_UTF8;
  }
  if (win32_calls.get_file_type(input) == FILE_TYPE_PIPE) {
    const UINT shown = win32_calls.get_console_output_code_page();
    if (shown != 0) {
      return shown;
    }
  }
  return win32_calls.get_ansi_code_page();
}

// Error lines are UTF-8 on their way to a console, which is given them as
// UTF-16, and in the ANSI page to a file or a pipe.
UINT message_code_page() {
  return is_console_handle(GetStdHandle(STD_ERROR_HANDLE)) ? CP_UTF8 : win32_calls.get_ansi_code_page();
}

bool starts_with(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// Writes `prefix` and then `rest` into `path`; false when they do not fit.
bool join(const wchar_t* prefix, const wchar_t* rest, wchar_t* path, std::size_t capacity) {
  const std::size_t prefix_length = std::wcslen(prefix);
  const std::size_t rest_length = std::wcslen(rest);
  if (prefix_length + rest_length >= capacity) {
    return false;
  }
  std::copy_n(rest, rest_length + 1, std::copy_n(prefix, prefix_length, path));
  return true;
}

// The UTF-16 path that opens what `name` names, or null with `error` saying
// why there is none: a name that is not text in its code page names no file.
// A short path is the converted name itself; a long one, its full form with
// the long-path prefix, written over the converted name.
const wchar_t* wide_path(const char* name, FileError& error) {
  static wchar_t converted[longest_path];
  static wchar_t full[longest_path];
  if (MultiByteToWideChar(name_code_page(name), MB_ERR_INVALID_CHARS, name, -1, converted,
                          static_cast<int>(longest_path)) == 0) {
    error = last_error();
    return nullptr;
  }
  const DWORD length = GetFullPathNameW(converted, static_cast<DWORD>(longest_path), full, nullptr);
  if (length == 0) {
    error = last_error();
    return nullptr;
  }
  if (length > longest_short_path && !long_path_form(full, converted, longest_path)) {
    error = error_of(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  return converted;
}

// What GetFileType says the file is; only disk files have an identity.
FileKind kind_of(DWORD type) {
  switch (type) {
    case FILE_TYPE_DISK:
      return FileKind::regular;
    case FILE_TYPE_CHAR:
      return FileKind::character_device;
    case FILE_TYPE_PIPE:
      return FileKind::fifo;
    default:
      return FileKind::other;
  }
}

// The file ID of 128 bits, and its volume's serial number. A handle that a
// Unix shell under wine redirected gets a serial number of 0, though a handle
// on the same file opened by name gets the real one: such a volume is taken
// as unknown, so that the file ID alone decides.
FileIdentity identity_of(const FILE_ID_INFO& information) {
  std::uint64_t halves[2];
  static_assert(sizeof halves == sizeof information.FileId.Identifier);
  std::memcpy(halves, information.FileId.Identifier, sizeof halves);
  const std::uint64_t device =
      information.VolumeSerialNumber == 0 ? FileIdentity::unknown_device : information.VolumeSerialNumber;
  return FileIdentity{device, halves[0], halves[1]};
}

// Whether a handle may write to its file; where the system does not say,
// it is taken to.
bool may_write(HANDLE file) {
  PUBLIC_OBJECT_BASIC_INFORMATION basic{};
  if (NtQueryObject(file, ObjectBasicInformation, &basic, sizeof basic, nullptr) < 0) {
    return true;
  }
  return (basic.GrantedAccess & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

// Describes an open file, closing it when even that fails. A folder never
// gets this far: without backup semantics the system does not open one.
OpenResult described(HANDLE file) {
  const DescribeResult described = describe_file(handle(file));
  if (is_error(described.error)) {
    win32_calls.close_handle(file);
    return OpenResult{no_file, FileInfo{}, described.error};
  }
  return OpenResult{handle(file), described.info, FileError{}};
}

OpenResult open_with(const char* name, DWORD access, DWORD disposition) {
  FileError error;
  const wchar_t* path = wide_path(name, error);
  if (path == nullptr) {
    return OpenResult{no_file, FileInfo{}, error};
  }
  HANDLE file = win32_calls.create_file(path, access, share_everything, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return OpenResult{no_file, FileInfo{}, open_error(path)};
  }
  return described(file);
}

// Drops the line end and the spaces that the system's texts finish with.
void trim_end(char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
    text[--length] = '\0';
  }
}

// The letters of a name read from standard input; false when they do not fit.
bool decode_name(const char* name, wchar_t* letters, std::size_t capacity) {
  return MultiByteToWideChar(name_code_page(name), 0, name, -1, letters, static_cast<int>(capacity)) != 0;
}

// Letters as UTF-8, in a buffer that the next call overwrites, or `fallback`
// when they do not fit.
const char* utf8_of(const wchar_t* letters, const char* fallback) {
  static char text[4 * longest_path];
  return WideCharToMultiByte(CP_UTF8, 0, letters, -1, text, static_cast<int>(std::size(text)), nullptr,
                             nullptr) != 0
             ? text
             : fallback;
}

// Hands `size` units to `write_some`, a call that writes some of them from a
// given one on, until every unit is taken or a call fails; the count says
// how many units were taken.
template <typename WriteSome>
TransferResult write_all(std::size_t size, WriteSome write_some) {
  std::size_t written = 0;
  while (written < size) {
    DWORD count = 0;
    if (write_some(written, transfer_size(size - written), count) == 0) {
      return TransferResult{written, last_error()};
    }
    if (count == 0) {
      return TransferResult{written, error_of(ERROR_WRITE_FAULT)};
    }
    written += count;
  }
  return TransferResult{written, FileError{}};
}

// How many of the `size` bytes of UTF-8 that became `letters` the first
// `taken` letters came from.
std::size_t bytes_taken(const wchar_t* letters, std::size_t units, std::size_t taken, std::size_t size) {
  if (taken == units) {
    return size;
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, letters, static_cast<int>(taken), nullptr, 0, nullptr, nullptr);
  return std::min(static_cast<std::size_t>(bytes), size);
}

}  // namespace

const Win32Calls real_win32_calls{
    .create_file = CreateFileW,
    .read_file = ReadFile,
    .write_file = WriteFile,
    .close_handle = CloseHandle,
    .get_file_information = GetFileInformationByHandleEx,
    .set_file_information = SetFileInformationByHandle,
    .get_file_type = GetFileType,
    .peek_named_pipe = PeekNamedPipe,
    .get_console_mode = GetConsoleMode,
    .get_console_process_list = GetConsoleProcessList,
    .get_console_input_code_page = GetConsoleCP,
    .get_console_output_code_page = GetConsoleOutputCP,
    .get_ansi_code_page = GetACP,
    .write_console = WriteConsoleW,
    .format_message = FormatMessageW,
};

bool long_path_form(const wchar_t* full, wchar_t* path, std::size_t capacity) {
  if (std::wcslen(full) <= longest_short_path || starts_with(full, L"\\\\?\\") ||
      starts_with(full, L"\\\\.\\")) {
    return join(L"", full, path, capacity);
  }
  if (starts_with(full, L"\\\\")) {
    return join(L"\\\\?\\UNC\\", full + 2, path, capacity);
  }
  return join(L"\\\\?\\", full, path, capacity);
}

Win32Calls win32_calls = real_win32_calls;

const char* error_text(FileError error) {
  static wchar_t words[512];
  static char text[1024];
  const DWORD length = win32_calls.format_message(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                                  nullptr, static_cast<DWORD>(error.code), 0, words,
                                                  static_cast<DWORD>(std::size(words)), nullptr);
  if (length != 0 && WideCharToMultiByte(message_code_page(), 0, words, -1, text,
                                         static_cast<int>(std::size(text)), nullptr, nullptr) != 0) {
    trim_end(text);
    return text;
  }
  if (static_cast<DWORD>(error.code) == folder_error) {
    return "Is a directory";
  }
  constexpr char prefix[] = "System error ";
  char* digits = std::copy(std::begin(prefix), std::end(prefix) - 1, text);
  *std::to_chars(digits, std::end(text) - 1, static_cast<DWORD>(error.code)).ptr = '\0';
  return text;
}

// On a console a name is shown as the letters it was decoded to, whatever
// the console's code page: the line goes there as UTF-8 and then UTF-16.
const char* name_in_messages(const char* name) {
  static wchar_t letters[longest_path];
  if (!is_console_handle(GetStdHandle(STD_ERROR_HANDLE)) || !decode_name(name, letters, std::size(letters))) {
    return name;
  }
  return utf8_of(letters, name);
}

// The full path as UTF-8, for a line on a console; the name itself where no
// full path can be had.
const char* full_name_in_messages(const char* name) {
  static wchar_t letters[longest_path];
  static wchar_t full[longest_path];
  if (!decode_name(name, letters, std::size(letters)) ||
      GetFullPathNameW(letters, static_cast<DWORD>(std::size(full)), full, nullptr) == 0) {
    return name;
  }
  return utf8_of(full, name);
}

OpenResult open_for_reading(const char* name) { return open_with(name, GENERIC_READ, OPEN_EXISTING); }

OpenResult open_for_writing(const char* name) { return open_with(name, GENERIC_WRITE, OPEN_ALWAYS); }

// GetFileType gives FILE_TYPE_UNKNOWN for a file of no known type, and for
// a call that failed, which alone sets the last error: a disk file that it
// fails on must not be taken for one that is not emptied.
DescribeResult describe_file(FileHandle file) {
  SetLastError(ERROR_SUCCESS);
  const DWORD type = win32_calls.get_file_type(native(file));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) {
    return DescribeResult{FileInfo{}, last_error()};
  }
  const FileKind kind = kind_of(type);
  if (kind != FileKind::regular) {
    return DescribeResult{FileInfo{kind, false, FileIdentity{}, 0, true}, FileError{}};
  }
  FILE_ID_INFO information{};
  if (win32_calls.get_file_information(native(file), FileIdInfo, &information, sizeof information) == 0) {
    return DescribeResult{FileInfo{}, last_error()};
  }
  return DescribeResult{FileInfo{kind, true, identity_of(information), 0, may_write(native(file))},
                        FileError{}};
}

FileError truncate_file(FileHandle file) {
  FILE_END_OF_FILE_INFO end{};
  if (win32_calls.set_file_information(native(file), FileEndOfFileInfo, &end, sizeof end) == 0) {
    return last_error();
  }
  return FileError{};
}

// Waits until a pipe holds data, for a pipe in PIPE_NOWAIT mode, on which no
// call waits: a read there finds no data with ERROR_NO_DATA. Gives the error
// that ends the wait instead, such as that of a writer that has gone.
DWORD wait_for_data(HANDLE pipe) {
  for (;;) {
    DWORD available = 0;
    if (win32_calls.peek_named_pipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0) {
      return GetLastError();
    }
    if (available > 0) {
      return ERROR_SUCCESS;
    }
    Sleep(pipe_poll_ms);
  }
}

TransferResult read_file(FileHandle file, char* dest, std::size_t size) {
  for (;;) {
    DWORD count = 0;
    if (win32_calls.read_file(native(file), dest, transfer_size(size), &count, nullptr) != 0) {
      return TransferResult{count, FileError{}};
    }
    DWORD code = GetLastError();
    if (code == ERROR_NO_DATA) {
      code = wait_for_data(native(file));
      if (code == ERROR_SUCCESS) {
        continue;
      }
    }
    // A pipe whose writer has gone, one whose server has disconnected, and
    // the end of a file are all the end of the data.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_HANDLE_EOF) {
      return TransferResult{0, FileError{}};
    }
    return TransferResult{0, error_of(code)};
  }
}

TransferResult write_file(FileHandle file, const char* source, std::size_t size) {
  return write_all(size, [&](std::size_t from, DWORD length, DWORD& count) {
    return win32_calls.write_file(native(file), source + from, length, &count, nullptr);
  });
}

// The text is UTF-8, as error lines for a console are; the console takes it
// as UTF-16 units.
TransferResult write_console_text(FileHandle console, const char* text, std::size_t size) {
  static wchar_t letters[4096];
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), letters,
                                        static_cast<int>(std::size(letters)));
  if (units == 0) {
    return write_file(console, text, size);
  }
  const TransferResult written =
      write_all(static_cast<std::size_t>(units), [&](std::size_t from, DWORD length, DWORD& count) {
        return win32_calls.write_console(native(console), letters + from, length, &count, nullptr);
      });
  return TransferResult{bytes_taken(letters, static_cast<std::size_t>(units), written.count, size),
                        written.error};
}

FileError close_file(FileHandle file) {
  if (win32_calls.close_handle(native(file)) == 0) {
    return last_error();
  }
  return FileError{};
}

FileHandle standard_input() { return handle(GetStdHandle(STD_INPUT_HANDLE)); }

FileHandle standard_output() { return handle(GetStdHandle(STD_OUTPUT_HANDLE)); }

FileHandle standard_error() { return handle(GetStdHandle(STD_ERROR_HANDLE)); }

bool is_console(FileHandle file) { return is_console_handle(native(file)); }

// A process has one console, whatever handles it holds on it.
bool is_same_console(FileHandle /*a*/, FileHandle /*b*/) { return true; }

// A prompt's console holds the prompt too, one started for the program alone
// just the program; without a console the call fails.
bool is_alone_on_console() {
  DWORD processes[2];
  return win32_calls.get_console_process_list(processes, 2) == 1;
}

Echo console_echo(FileHandle console) {
  DWORD mode = 0;
  if (win32_calls.get_console_mode(native(console), &mode) != 0 && (mode & ENABLE_ECHO_INPUT) == 0) {
    return Echo::nothing;
  }
  return Echo::everything;
}

// Windows has no signal for a file size limit; nothing needs setting up.
void start_up() {}

// A pipe whose reader has gone ends no process on Windows.
void end_by_broken_pipe(FileError /*error*/) {}

}  // namespace platform
