// The file layer over POSIX: every system call that the program makes goes
// through here, by way of the replaceable call table, with EINTR retried.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textio/platform_file.h"
#include "textio/posix_calls.h"

namespace platform {

namespace {

// POSIX declares open with a variable argument list, so this wrapper with three fixed parameters
// takes its place in the call table.
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int descriptor(FileHandle file) { return static_cast<int>(file.value); }

FileHandle handle(int fd) { return FileHandle{fd}; }

FileError last_error() { return FileError{errno}; }

// Repeats a call for as long as a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call) {
  auto result = call();
  // errno means something only after a negative result, so the result is tested first.
  while (result < 0 && errno == EINTR) {
    result = call();
  }
  return result;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISCHR(mode)) return FileKind::character_device;
  return FileKind::other;
}

// Describes an open file, closing it when even that fails.
OpenResult described(int fd) {
  struct stat status {};
  if (retry_interrupted([&] { return posix_calls.fstat(fd, &status); }) < 0) {
    // The error is taken before close, which may overwrite errno.
    const FileError error = last_error();
    posix_calls.close(fd);
    return OpenResult{no_file, FileInfo{}, error};
  }
  // An inode number is unique only within its device, so the identity needs both.
  const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                              static_cast<std::uint64_t>(status.st_ino)};
  return OpenResult{handle(fd), FileInfo{kind_of(status.st_mode), identity}, FileError{}};
}

OpenResult open_with(const char* name, int flags) {
  // The permission bits count only when O_CREAT makes a new file: read and write for the owner,
  // less the umask.
  const int fd = retry_interrupted(
      [&] { return posix_calls.open(name, flags | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR); });
  if (fd < 0) {
    return OpenResult{no_file, FileInfo{}, last_error()};
  }
  return described(fd);
}

}  // namespace

const PosixCalls real_posix_calls{open_file, ::read, ::write, ::close, ::fstat, ::ftruncate};

PosixCalls posix_calls = real_posix_calls;

const char* error_text(FileError error) { return std::strerror(error.code); }

OpenResult open_for_reading(const char* name) {
  // POSIX lets a directory be opened with O_RDONLY, so its kind is checked afterwards and it is
  // refused here, not at the first read.
  const OpenResult opened = open_with(name, O_RDONLY);
  if (!failed(opened.error) && opened.info.kind == FileKind::directory) {
    close_file(opened.file);
    return OpenResult{no_file, FileInfo{}, FileError{EISDIR}};
  }
  return opened;
}

// Without O_TRUNC an existing file keeps its contents until truncate_file is called.
OpenResult open_for_writing(const char* name) { return open_with(name, O_WRONLY | O_CREAT); }

FileError truncate_file(FileHandle file) {
  if (retry_interrupted([&] { return posix_calls.ftruncate(descriptor(file), 0); }) < 0) {
    return last_error();
  }
  return FileError{};
}

TransferResult read_file(FileHandle file, char* dest, std::size_t size) {
  // One successful read may return fewer bytes than asked; a count of zero without an error is the
  // end of the file when size is not zero.
  const ssize_t count = retry_interrupted([&] { return posix_calls.read(descriptor(file), dest, size); });
  if (count < 0) {
    return TransferResult{0, last_error()};
  }
  return TransferResult{static_cast<std::size_t>(count), FileError{}};
}

TransferResult write_file(FileHandle file, const char* source, std::size_t size) {
  std::size_t written = 0;
  // A write may take only part of the bytes: if the first of 512 takes 200, the next offers the
  // 312 from source + 200. On failure the caller still learns how many were written.
  while (written < size) {
    const ssize_t count = retry_interrupted(
        [&] { return posix_calls.write(descriptor(file), source + written, size - written); });
    if (count < 0) {
      return TransferResult{written, last_error()};
    }
    // Without this exit, a write that keeps taking nothing would repeat forever.
    if (count == 0) {
      return TransferResult{written, FileError{EIO}};
    }
    written += static_cast<std::size_t>(count);
  }
  return TransferResult{written, FileError{}};
}

FileError close_file(FileHandle file) {
  // Linux releases the descriptor even when close is interrupted, so EINTR is
  // no failure here and the call must not be repeated.
  if (posix_calls.close(descriptor(file)) < 0 && errno != EINTR) {
    return last_error();
  }
  return FileError{};
}

FileHandle standard_input() { return handle(STDIN_FILENO); }

FileHandle standard_output() { return handle(STDOUT_FILENO); }

FileHandle standard_error() { return handle(STDERR_FILENO); }

// Narrower than FileKind::character_device: /dev/null is such a device but no terminal.
bool is_console(FileHandle file) { return ::isatty(descriptor(file)) == 1; }

}  // namespace platform
