// The file operations that the streams and the console need, named for no
// particular operating system; each platform supplies one implementation file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An open file; its value means something only to the platform implementation.
struct FileHandle {
  std::intptr_t value;
};

inline constexpr FileHandle no_file{-1};

inline bool is_open(FileHandle file) { return file.value != no_file.value; }

// Why an operation failed: the system's error number, or 0 when it did not fail.
struct FileError {
  int code = 0;
};

// True when the error says that an operation failed.
inline bool is_error(FileError error) { return error.code != 0; }

// The system's own words for an error, such as "No such file or directory",
// in the form that error lines take on standard error. The text may live in
// a buffer that the next call overwrites, so use it before asking for another.
const char* error_text(FileError error);

// A name read from standard input, in the form that error lines take on
// standard error, where the system's consoles need another form than the
// bytes as read. The text may live in a buffer that the next call overwrites.
const char* name_in_messages(const char* name);

// The full path of a name read from standard input, in the form that lines
// take on a console. The text may live in a buffer that the next call
// overwrites.
const char* full_name_in_messages(const char* name);

enum class FileKind { regular, directory, character_device, block_device, fifo, other };

// Two handles on the same file have equal identities, whatever names opened
// them. Where the system does not say which volume holds a file, the device
// is `unknown_device`, which matches every device.
struct FileIdentity {
  static constexpr std::uint64_t unknown_device = UINT64_MAX;

  std::uint64_t device;
  std::uint64_t index;
  std::uint64_t index_high = 0;  // the upper half of an index of 128 bits
};

inline bool operator==(FileIdentity a, FileIdentity b) {
  const bool same_device = a.device == b.device || a.device == FileIdentity::unknown_device ||
                           b.device == FileIdentity::unknown_device;
  return same_device && a.index == b.index && a.index_high == b.index_high;
}

struct FileInfo {
  FileKind kind;
  // False where the system names no object for the file (on Windows, pipes
  // and consoles); `identity` then means nothing.
  bool has_identity;
  FileIdentity identity;
  std::uint64_t device_number;  // the device a device file stands for, else 0
  bool open_for_writing;        // the handle may write to the file
};

// What an open file is, or the error that kept the system from saying.
struct DescribeResult {
  FileInfo info;
  FileError error;
};

// An opened file with what it is, or the error that kept it from opening.
struct OpenResult {
  FileHandle file;
  FileInfo info;
  FileError error;
};

// How many bytes a read or write moved, and the error that stopped it early.
struct TransferResult {
  std::size_t count;
  FileError error;
};

// Opens an existing file, never a directory, for reading only; takes no lock.
// An opened file never takes the place of a closed standard stream.
OpenResult open_for_reading(const char* name);

// Opens a file for writing only without changing it, creating it empty (read
// and write for its owner) when no file has the name; takes no lock. An open
// that fails has created no file, except the target of a dangling symbolic
// link on a file system that then fails to describe the file it made.
OpenResult open_for_writing(const char* name);

// Describes an open file, such as a standard stream.
DescribeResult describe_file(FileHandle file);

// Cuts an open file to length 0.
FileError truncate_file(FileHandle file);

// Reads up to `size` bytes with one successful read, which may give fewer
// bytes than the file holds, such as one line of a terminal; a count of 0
// with no error is the end of the file. A read that a signal interrupts is
// made again, and one on a file that another program left non-blocking
// waits, without changing the file's mode, until there is data.
TransferResult read_file(FileHandle file, char* dest, std::size_t size);

// Writes all `size` bytes unless a call fails, going on after a short write,
// an interrupting signal or, on a file that another program left
// non-blocking, a full file, until it takes more; the count says how many
// bytes the file took.
TransferResult write_file(FileHandle file, const char* source, std::size_t size);

FileError close_file(FileHandle file);

// Writes text to a console with the system's call for text where it has one,
// so that the console shows the letters whatever its code page; elsewhere as
// write_file. Writes all of the text unless a call fails, as write_file
// does; the count says how many of the bytes were taken.
TransferResult write_console_text(FileHandle console, const char* text, std::size_t size);

FileHandle standard_input();
FileHandle standard_output();
FileHandle standard_error();

// True when the file is an interactive console, such as a terminal.
bool is_console(FileHandle file);

// True when two consoles are one, such as one terminal by whatever names it
// was opened; where the system cannot tell them apart, they are taken for one.
bool is_same_console(FileHandle a, FileHandle b);

// What a console shows of the bytes typed at it: all of them, only the line
// ends, or nothing.
enum class Echo { everything, line_ends, nothing };

// How the console shows what is typed at it now.
Echo console_echo(FileHandle console);

// True when the program is the only one on its console, as when it was
// started by a double-click: the console's window closes as the program ends.
bool is_alone_on_console();

// Sets up the process before anything else runs: a write past a file size
// limit, or to a pipe whose reader has gone, is to fail as a write rather
// than end the process.
void start_up();

// Ends the process as the system ends a filter whose standard output's
// reader has gone, when `error` says that is what happened and the parent
// left that signal at its default; otherwise returns.
void end_by_broken_pipe(FileError error);

}  // namespace platform
