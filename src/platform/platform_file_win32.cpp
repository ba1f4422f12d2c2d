// The file layer over the Win32 API: every system call that the program makes
// on Windows goes through here, the file calls by way of the replaceable call
// table. Names go to the system as the bytes that were
// read, through the byte-string calls, and no C runtime text mode is involved.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstring>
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

bool is_folder(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why an open failed, naming a folder as such rather than as a denied access.
FileError open_error(const char* name) {
  const FileError error = last_error();
  if (error.code == ERROR_ACCESS_DENIED && is_folder(name)) {
    return error_of(folder_error);
  }
  return error;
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

// Describes an open file, closing it when even that fails. A folder never
// gets this far: without backup semantics the system does not open one.
OpenResult described(HANDLE file) {
  const DescribeResult described = describe_file(handle(file));
  if (failed(described.error)) {
    win32_calls.close_handle(file);
    return OpenResult{no_file, FileInfo{}, described.error};
  }
  return OpenResult{handle(file), described.info, FileError{}};
}

OpenResult open_with(const char* name, DWORD access, DWORD disposition) {
  HANDLE file = win32_calls.create_file(name, access, share_everything, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return OpenResult{no_file, FileInfo{}, open_error(name)};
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

}  // namespace

const Win32Calls real_win32_calls{
    CreateFileA, ReadFile, WriteFile, CloseHandle, GetFileInformationByHandle, SetFileInformationByHandle};

Win32Calls win32_calls = real_win32_calls;

const char* error_text(FileError error) {
  static char text[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error.code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  if (length != 0) {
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

OpenResult open_for_reading(const char* name) { return open_with(name, GENERIC_READ, OPEN_EXISTING); }

OpenResult open_for_writing(const char* name) { return open_with(name, GENERIC_WRITE, OPEN_ALWAYS); }

DescribeResult describe_file(FileHandle file) {
  const FileKind kind = kind_of(GetFileType(native(file)));
  if (kind != FileKind::regular) {
    return DescribeResult{FileInfo{kind, false, FileIdentity{}, 0}, FileError{}};
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (win32_calls.get_file_information(native(file), &information) == 0) {
    return DescribeResult{FileInfo{}, last_error()};
  }
  const FileIdentity identity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32U) | information.nFileIndexLow};
  return DescribeResult{FileInfo{kind, true, identity, 0}, FileError{}};
}

FileError truncate_file(FileHandle file) {
  FILE_END_OF_FILE_INFO end{};
  if (win32_calls.set_file_information(native(file), FileEndOfFileInfo, &end, sizeof end) == 0) {
    return last_error();
  }
  return FileError{};
}

TransferResult read_file(FileHandle file, char* dest, std::size_t size) {
  DWORD count = 0;
  if (win32_calls.read_file(native(file), dest, transfer_size(size), &count, nullptr) == 0) {
    const DWORD code = GetLastError();
    // A pipe whose writer has gone, one whose server has disconnected, and
    // the end of a file are all the end of the data.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_HANDLE_EOF) {
      return TransferResult{0, FileError{}};
    }
    return TransferResult{0, error_of(code)};
  }
  return TransferResult{count, FileError{}};
}

TransferResult write_file(FileHandle file, const char* source, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    DWORD count = 0;
    if (win32_calls.write_file(native(file), source + written, transfer_size(size - written), &count,
                               nullptr) == 0) {
      return TransferResult{written, last_error()};
    }
    if (count == 0) {
      return TransferResult{written, error_of(ERROR_WRITE_FAULT)};
    }
    written += count;
  }
  return TransferResult{written, FileError{}};
}

FileError close_file(FileHandle file) {
  if (win32_calls.close_handle(native(file)) == 0) {
    return last_error();
  }
  return FileError{};
}

// Windows files are not left non-blocking by other programs, so no call waits.
bool would_block(FileError /*error*/) { return false; }

FileError wait_until_ready(FileHandle /*file*/, Readiness /*readiness*/) { return FileError{}; }

FileHandle standard_input() { return handle(GetStdHandle(STD_INPUT_HANDLE)); }

FileHandle standard_output() { return handle(GetStdHandle(STD_OUTPUT_HANDLE)); }

FileHandle standard_error() { return handle(GetStdHandle(STD_ERROR_HANDLE)); }

// A console answers to GetConsoleMode; the null device, which is also a
// character device, does not.
bool is_console(FileHandle file) {
  DWORD mode = 0;
  return GetConsoleMode(native(file), &mode) != 0;
}

// Windows has no signal for a file size limit; nothing needs setting up.
void start_up() {}

}  // namespace platform
