// The file layer over POSIX: every system call that the program makes goes
// through here, by way of the replaceable call table, with EINTR retried and
// a file that another program left non-blocking waited out.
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

int status_flags_of(int fd) { return ::fcntl(fd, F_GETFL); }

int terminal_settings(int fd, termios* settings) { return ::tcgetattr(fd, settings); }

// Whether `fd` is a terminal: whether it has terminal settings, which is
// what isatty asks, through the call behind the table's tcgetattr.
int is_terminal(int fd) {
  termios settings{};
  return terminal_settings(fd, &settings) == 0 ? 1 : 0;
}

// Whether a write to a pipe whose reader has gone is to end the process, as
// the parent left SIGPIPE: at its default, as a shell leaves it. Where the
// parent left it blocked, the signal raised for it stays pending and the
// process goes on to report the write error.
bool broken_pipe_ends_process = false;

int descriptor(FileHandle file) { return static_cast<int>(file.value); }

FileHandle handle(int fd) { return FileHandle{fd}; }

FileError last_error() { return FileError{errno}; }

// Repeats a call that gave `result` for as long as a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call, decltype(call()) result) {
  while (result < 0 && errno == EINTR) {
    result = call();
  }
  return result;
}

// Makes a call, repeated for as long as a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call) {
  return retry_interrupted(call, call());
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until a read (POLLIN) or a write (POLLOUT) on the file can go ahead.
bool wait_until_ready(int fd, short events) {
  pollfd watched{fd, events, 0};
  return retry_interrupted([&] { return posix_calls->poll(&watched, 1, -1); }) >= 0;
}

// Goes on with one read or write whose call gave `first`, as a blocking
// call would: repeated when a signal interrupts it, and, on a file that
// another program left non-blocking, once the file is ready, rather than
// changing the file's mode.
template <typename Call>
ssize_t transfer_blocking(int fd, short events, Call call, ssize_t first) {
  for (ssize_t count = retry_interrupted(call, first);; count = retry_interrupted(call)) {
    if (count >= 0 || !would_block(errno) || !wait_until_ready(fd, events)) {
      return count;
    }
  }
}

// Makes one read or write as a blocking call would.
template <typename Call>
ssize_t transfer_blocking(int fd, short events, Call call) {
  return transfer_blocking(fd, events, call, call());
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISCHR(mode)) return FileKind::character_device;
  if (S_ISBLK(mode)) return FileKind::block_device;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  return FileKind::other;
}

// Whether a descriptor may write to its file, by its status flags; where the
// system does not say, it is taken to, so that no check that guards a file
// from being written is passed over.
bool may_write(int status_flags) {
  const int access = status_flags & O_ACCMODE;
  return status_flags < 0 || access == O_WRONLY || access == O_RDWR;
}

FileInfo info_of(const struct stat& status, int status_flags) {
  const FileKind kind = kind_of(status.st_mode);
  const bool is_device = kind == FileKind::character_device || kind == FileKind::block_device;
  return FileInfo{
      kind, true,
      FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
      is_device ? static_cast<std::uint64_t>(status.st_rdev) : 0, may_write(status_flags)};
}

// Describes an open file, closing it when even that fails.
OpenResult described(int fd) {
  const DescribeResult described = describe_file(handle(fd));
  if (is_error(described.error)) {
    posix_calls->close(fd);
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
  const int moved = retry_interrupted([&] { return posix_calls->duplicate(fd, first_free_descriptor); });
  // A descriptor limit of 3 or less leaves no number above the standard
  // streams, which the call reports as an invalid argument.
  const int error = errno == EINVAL ? EMFILE : errno;
  posix_calls->close(fd);
  errno = error;
  return moved;
}

int open_descriptor(const char* name, int flags) {
  return retry_interrupted(
      [&] { return posix_calls->open(name, flags | O_NOCTTY | O_CLOEXEC, S_IRUSR | S_IWUSR); });
}

// Keeps a newly opened descriptor above the standard streams and describes
// it; a descriptor that cannot be kept is closed.
OpenResult kept_open(int fd) {
  if (fd < 0) {
    return OpenResult{no_file, FileInfo{}, last_error()};
  }
  const int kept = above_standard_streams(fd);
  if (kept < 0) {
    return OpenResult{no_file, FileInfo{}, last_error()};
  }
  return described(kept);
}

OpenResult open_with(const char* name, int flags) { return kept_open(open_descriptor(name, flags)); }

// The numbers of the closed standard streams, each held by a placeholder,
// so that the next open takes a number above them.
struct HeldNumbers {
  int placeholders[first_free_descriptor]{};
  int count = 0;
};

void release(const HeldNumbers& held) {
  for (int i = 0; i < held.count; ++i) {
    posix_calls->close(held.placeholders[i]);
  }
}

// Holds every free number below the first free descriptor, and makes sure
// that one above them is free, or gives the error that says none is.
FileError hold_standard_numbers(HeldNumbers& held) {
  for (;;) {
    // The root folder opened as a path alone, which needs no permission.
    const int fd = retry_interrupted([] { return posix_calls->open("/", O_PATH | O_CLOEXEC, 0); });
    if (fd < 0) {
      const FileError error = last_error();
      release(held);
      return error;
    }
    if (fd >= first_free_descriptor) {
      posix_calls->close(fd);
      return FileError{};
    }
    held.placeholders[held.count++] = fd;
  }
}

// Opens a symbolic link with no file behind it, creating its target. That
// open cannot tell whether it made the file, so nothing may fail after it:
// with the standard streams' numbers held, its descriptor needs no move.
OpenResult open_through_dangling_link(const char* name) {
  HeldNumbers held;
  if (const FileError error = hold_standard_numbers(held); is_error(error)) {
    return OpenResult{no_file, FileInfo{}, error};
  }
  const int fd = open_descriptor(name, O_WRONLY | O_CREAT);
  release(held);
  return kept_open(fd);
}

// Creates the file that no name had, and removes it again when it cannot be
// kept open, so that a failed open leaves no file behind. A name that came
// meanwhile, or a symbolic link with no file behind it, is opened as it is.
OpenResult open_created(const char* name) {
  const int fd = open_descriptor(name, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0 && errno == EEXIST) {
    return open_through_dangling_link(name);
  }
  const OpenResult created = kept_open(fd);
  if (fd >= 0 && is_error(created.error)) {
    posix_calls->unlink(name);
  }
  return created;
}

void set_signal_action(int signal, void (*handler)(int), struct sigaction* old_action) {
  struct sigaction action {};
  action.sa_handler = handler;
  posix_calls->sigaction(signal, &action, old_action);
}

}  // namespace

const PosixCalls real_posix_calls{
    .open = open_file,
    .read = ::read,
    .write = ::write,
    .close = ::close,
    .fstat = ::fstat,
    .ftruncate = ::ftruncate,
    .duplicate = duplicate_file,
    .poll = ::poll,
    .sigaction = ::sigaction,
    .raise = ::raise,
    .isatty = is_terminal,
    .tcgetattr = terminal_settings,
    .status_flags = status_flags_of,
    .unlink = ::unlink,
};

const PosixCalls* posix_calls = &real_posix_calls;

const char* error_text(FileError error) { return std::strerror(error.code); }

// A terminal shows the bytes of a name as they were typed.
const char* name_in_messages(const char* name) { return name; }

// A terminal is never the program's alone, so no line asks for a full path.
const char* full_name_in_messages(const char* name) { return name; }

OpenResult open_for_reading(const char* name) {
  const OpenResult opened = open_with(name, O_RDONLY);
  if (!is_error(opened.error) && opened.info.kind == FileKind::directory) {
    close_file(opened.file);
    return OpenResult{no_file, FileInfo{}, FileError{EISDIR}};
  }
  return opened;
}

OpenResult open_for_writing(const char* name) {
  const OpenResult existing = open_with(name, O_WRONLY);
  if (existing.error.code != ENOENT) {
    return existing;
  }
  return open_created(name);
}

DescribeResult describe_file(FileHandle file) {
  struct stat status {};
  if (retry_interrupted([&] { return posix_calls->fstat(descriptor(file), &status); }) < 0) {
    return DescribeResult{FileInfo{}, last_error()};
  }
  return DescribeResult{info_of(status, posix_calls->status_flags(descriptor(file))), FileError{}};
}

FileError truncate_file(FileHandle file) {
  if (retry_interrupted([&] { return posix_calls->ftruncate(descriptor(file), 0); }) < 0) {
    return last_error();
  }
  return FileError{};
}

namespace {

// Goes on with a read whose first call failed, giving `first`, as a
// blocking read would; out of line, as finish_write is.
[[gnu::noinline]] TransferResult finish_read(int fd, char* dest, std::size_t size, ssize_t first) {
  const ssize_t count = transfer_blocking(
      fd, POLLIN, [&] { return posix_calls->read(fd, dest, size); }, first);
  if (count < 0) {
    return TransferResult{0, last_error()};
  }
  return TransferResult{static_cast<std::size_t>(count), FileError{}};
}

}  // namespace

TransferResult read_file(FileHandle file, char* dest, std::size_t size) {
  const int fd = descriptor(file);
  const ssize_t first = posix_calls->read(fd, dest, size);
  if (first >= 0) {
    return TransferResult{static_cast<std::size_t>(first), FileError{}};
  }
  return finish_read(fd, dest, size, first);
}

namespace {

// Goes on with a write of `size` bytes whose first call gave `first`, through
// interruptions, waits on a non-blocking file and short writes, until the
// file has taken every byte or fails. Out of line, so that a write that one
// call completes costs no more than that call.
[[gnu::noinline]] TransferResult finish_write(int fd, const char* source, std::size_t size, ssize_t first) {
  std::size_t written = 0;
  auto write_rest = [&] { return posix_calls->write(fd, source + written, size - written); };
  for (ssize_t count = first;; count = write_rest()) {
    count = transfer_blocking(fd, POLLOUT, write_rest, count);
    if (count < 0) {
      return TransferResult{written, last_error()};
    }
    if (count == 0) {
      return TransferResult{written, FileError{EIO}};
    }
    written += static_cast<std::size_t>(count);
    if (written == size) {
      return TransferResult{written, FileError{}};
    }
  }
}

}  // namespace

TransferResult write_file(FileHandle file, const char* source, std::size_t size) {
  if (size == 0) {
    return TransferResult{0, FileError{}};
  }
  const int fd = descriptor(file);
  const ssize_t first = posix_calls->write(fd, source, size);
  if (first == static_cast<ssize_t>(size)) {
    return TransferResult{size, FileError{}};
  }
  return finish_write(fd, source, size, first);
}

TransferResult write_console_text(FileHandle console, const char* text, std::size_t size) {
  return write_file(console, text, size);
}

FileError close_file(FileHandle file) {
  // Linux releases the descriptor even when close is interrupted, so EINTR is
  // no failure here and the call must not be repeated.
  if (posix_calls->close(descriptor(file)) < 0 && errno != EINTR) {
    return last_error();
  }
  return FileError{};
}

FileHandle standard_input() { return handle(STDIN_FILENO); }

FileHandle standard_output() { return handle(STDOUT_FILENO); }

FileHandle standard_error() { return handle(STDERR_FILENO); }

bool is_console(FileHandle file) { return posix_calls->isatty(descriptor(file)) == 1; }

// One terminal is one device, whichever of its names opened it.
bool is_same_console(FileHandle a, FileHandle b) {
  const DescribeResult first = describe_file(a);
  const DescribeResult second = describe_file(b);
  return is_error(first.error) || is_error(second.error) ||
         first.info.device_number == second.info.device_number;
}

// Without ICANON a terminal does not echo a line end that ECHONL would echo.
Echo console_echo(FileHandle console) {
  termios settings{};
  if (posix_calls->tcgetattr(descriptor(console), &settings) != 0) {
    return Echo::everything;
  }
  if ((settings.c_lflag & ECHO) != 0) {
    return Echo::everything;
  }
  const tcflag_t echoes_line_ends = ECHONL | ICANON;
  return (settings.c_lflag & echoes_line_ends) == echoes_line_ends ? Echo::line_ends : Echo::nothing;
}

// A terminal belongs to the shell that started the program and outlives it.
bool is_alone_on_console() { return false; }

void start_up() {
  set_signal_action(SIGXFSZ, SIG_IGN, nullptr);
  struct sigaction parents_action {};
  set_signal_action(SIGPIPE, SIG_IGN, &parents_action);
  broken_pipe_ends_process = parents_action.sa_handler == SIG_DFL;
}

void end_by_broken_pipe(FileError error) {
  if (error.code != EPIPE || !broken_pipe_ends_process) {
    return;
  }
  set_signal_action(SIGPIPE, SIG_DFL, nullptr);
  posix_calls->raise(SIGPIPE);
}

}  // namespace platform
