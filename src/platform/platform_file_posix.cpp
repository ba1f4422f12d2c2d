// The file layer over POSIX: every system call that the program makes goes
// through here, by way of the replaceable call table, with EINTR retried.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/platform_file.h"
#include "platform/posix_calls.h"

namespace platform {

namespace {

// The lowest descriptor that is not a standard stream's.
constexpr int first_free_descriptor = 3;

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int duplicate_file(int fd, int lowest) { return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest); }

int descriptor(FileHandle file) { return static_cast<int>(file.value); }

FileHandle handle(int fd) { return FileHandle{fd}; }

FileError last_error() { return FileError{errno}; }

// Repeats a call for as long as a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) {
    result = call();
  }
  return result;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISCHR(mode)) return FileKind::character_device;
  if (S_ISBLK(mode)) return FileKind::block_device;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  return FileKind::other;
}

FileInfo info_of(const struct stat& status) {
  const FileKind kind = kind_of(status.st_mode);
  const bool is_device = kind == FileKind::character_device || kind == FileKind::block_device;
  return FileInfo{
      kind, true,
      FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
      is_device ? static_cast<std::uint64_t>(status.st_rdev) : 0};
}

// Describes an open file, closing it when even that fails.
OpenResult described(int fd) {
  const DescribeResult described = describe_file(handle(fd));
  if (failed(described.error)) {
    posix_calls.close(fd);
    return OpenResult{no_file, FileInfo{}, described.error};
  }
  return OpenResult{handle(fd), described.info, FileError{}};
}

// Moves a descriptor that took a closed standard stream's number above them,
// so that nothing meant for that stream can reach the file.
int above_standard_streams(int fd) {
  if (fd >= first_free_descriptor) {
    return fd;
  }
  const int moved = retry_interrupted([&] { return posix_calls.duplicate(fd, first_free_descriptor); });
  // A descriptor limit of 3 or less leaves no number above the standard
  // streams, which the call reports as an invalid argument.
  const int error = errno == EINVAL ? EMFILE : errno;
  posix_calls.close(fd);
  errno = error;
  return moved;
}

OpenResult open_with(const char* name, int flags) {
  const int fd = retry_interrupted(
      [&] { return posix_calls.open(name, flags | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR); });
  if (fd < 0) {
    return OpenResult{no_file, FileInfo{}, last_error()};
  }
  const int kept = above_standard_streams(fd);
  if (kept < 0) {
    return OpenResult{no_file, FileInfo{}, last_error()};
  }
  return described(kept);
}

}  // namespace

const PosixCalls real_posix_calls{open_file,   ::read,         ::write, ::close,     ::fstat,
                                  ::ftruncate, duplicate_file, ::poll,  ::sigaction, ::isatty};

PosixCalls posix_calls = real_posix_calls;

const char* error_text(FileError error) { return std::strerror(error.code); }

OpenResult open_for_reading(const char* name) {
  const OpenResult opened = open_with(name, O_RDONLY);
  if (!failed(opened.error) && opened.info.kind == FileKind::directory) {
    close_file(opened.file);
    return OpenResult{no_file, FileInfo{}, FileError{EISDIR}};
  }
  return opened;
}

OpenResult open_for_writing(const char* name) { return open_with(name, O_WRONLY | O_CREAT); }

DescribeResult describe_file(FileHandle file) {
  struct stat status {};
  if (retry_interrupted([&] { return posix_calls.fstat(descriptor(file), &status); }) < 0) {
    return DescribeResult{FileInfo{}, last_error()};
  }
  return DescribeResult{info_of(status), FileError{}};
}

FileError truncate_file(FileHandle file) {
  if (retry_interrupted([&] { return posix_calls.ftruncate(descriptor(file), 0); }) < 0) {
    return last_error();
  }
  return FileError{};
}

TransferResult read_file(FileHandle file, char* dest, std::size_t size) {
  const ssize_t count = retry_interrupted([&] { return posix_calls.read(descriptor(file), dest, size); });
  if (count < 0) {
    return TransferResult{0, last_error()};
  }
  return TransferResult{static_cast<std::size_t>(count), FileError{}};
}

TransferResult write_file(FileHandle file, const char* source, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = retry_interrupted(
        [&] { return posix_calls.write(descriptor(file), source + written, size - written); });
    if (count < 0) {
      return TransferResult{written, last_error()};
    }
    if (count == 0) {
      return TransferResult{written, FileError{EIO}};
    }
    written += static_cast<std::size_t>(count);
  }
  return TransferResult{written, FileError{}};
}

TransferResult write_console_text(FileHandle console, const char* text, std::size_t size) {
  return write_file(console, text, size);
}

FileError close_file(FileHandle file) {
  // Linux releases the descriptor even when close is interrupted, so EINTR is
  // no failure here and the call must not be repeated.
  if (posix_calls.close(descriptor(file)) < 0 && errno != EINTR) {
    return last_error();
  }
  return FileError{};
}

bool would_block(FileError error) { return error.code == EAGAIN || error.code == EWOULDBLOCK; }

FileError wait_until_ready(FileHandle file, Readiness readiness) {
  pollfd watched{descriptor(file), static_cast<short>(readiness == Readiness::readable ? POLLIN : POLLOUT),
                 0};
  if (retry_interrupted([&] { return posix_calls.poll(&watched, 1, -1); }) < 0) {
    return last_error();
  }
  return FileError{};
}

FileHandle standard_input() { return handle(STDIN_FILENO); }

FileHandle standard_output() { return handle(STDOUT_FILENO); }

FileHandle standard_error() { return handle(STDERR_FILENO); }

bool is_console(FileHandle file) { return posix_calls.isatty(descriptor(file)) == 1; }

void start_up() {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  posix_calls.sigaction(SIGXFSZ, &ignored, nullptr);
}

}  // namespace platform
