// The seam's hooks over the POSIX call table: each asks the seam how to
// answer, then fails with errno set or calls the real system call.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fault_seam.h"
#include "platform/posix_calls.h"

namespace {

using fault_seam::Answer;
using platform::real_posix_calls;

// The result type is a parameter because the calls differ in it (int or ssize_t), while -1 means
// failure in both. errno is set just before the return, so no later call here can overwrite the
// planned error.
template <typename Result>
Result failing(int error) {
  errno = error;
  return static_cast<Result>(-1);
}

int faulty_open(const char* path, int flags, mode_t mode) {
  const Answer answer = fault_seam::answer_named(Call::open, path);
  if (answer.fail) return failing<int>(answer.error);
  const int fd = real_posix_calls.open(path, flags, mode);
  // A failed open gives -1, the same value as no_file, so recording it would tie the path to calls
  // that have no file.
  if (fd >= 0) fault_seam::opened(fd, path);
  return fd;
}

ssize_t faulty_read(int fd, void* dest, size_t size) {
  const Answer answer = fault_seam::answer(Call::read, fd);
  if (answer.fail) return failing<ssize_t>(answer.error);
  if (answer.reply != nullptr) {
    // A 5-byte reply to a 4096-byte read gives 5, and an empty one gives 0, the end of the file.
    // The minimum keeps the copy inside dest. The real read is not reached, so the file's offset
    // stays where it was.
    const std::size_t count = std::min(size, answer.reply->size());
    std::memcpy(dest, answer.reply->data(), count);
    return static_cast<ssize_t>(count);
  }
  // The default limit, SIZE_MAX, leaves size as it is; a limit of 3 turns a 10-byte request into a
  // 3-byte one.
  return real_posix_calls.read(fd, dest, std::min(size, answer.limit));
}

ssize_t faulty_write(int fd, const void* source, size_t size) {
  const Answer answer = fault_seam::answer(Call::write, fd);
  if (answer.fail) return failing<ssize_t>(answer.error);
  return real_posix_calls.write(fd, source, std::min(size, answer.limit));
}

// Linux releases the descriptor whatever close reports, so a failed close
// still closes it.
int faulty_close(int fd) {
  // The seam is asked before it is told of the close, and told before the number is released,
  // since the system may give the same number to the next open.
  const Answer answer = fault_seam::answer(Call::close, fd);
  fault_seam::closed(fd);
  const int result = real_posix_calls.close(fd);
  // errno is set after the real close, so whatever that close left there cannot hide the planned
  // error.
  return answer.fail ? failing<int>(answer.error) : result;
}

int faulty_fstat(int fd, struct stat* status) {
  const Answer answer = fault_seam::answer(Call::describe, fd);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.fstat(fd, status);
}

int faulty_ftruncate(int fd, off_t length) {
  const Answer answer = fault_seam::answer(Call::truncate, fd);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.ftruncate(fd, length);
}

int faulty_duplicate(int fd, int lowest) {
  const Answer answer = fault_seam::answer(Call::duplicate, fd);
  if (answer.fail) return failing<int>(answer.error);
  const int copy = real_posix_calls.duplicate(fd, lowest);
  if (copy >= 0) fault_seam::duplicated(fd, copy);
  return copy;
}

int faulty_poll(pollfd* files, nfds_t count, int timeout) {
  // The first entry stands for the whole call. With a count of 0 the array is not read, so it may
  // then be null.
  const Answer answer = fault_seam::answer(Call::wait, count > 0 ? files[0].fd : fault_seam::no_file);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.poll(files, count, timeout);
}

int faulty_sigaction(int signal, const struct sigaction* action, struct sigaction* old_action) {
  const Answer answer = fault_seam::answer(Call::signal, fault_seam::no_file);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.sigaction(signal, action, old_action);
}

int faulty_raise(int signal) {
  const Answer answer = fault_seam::answer(Call::raise, fault_seam::no_file);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.raise(signal);
}

// isatty fails by giving 0, as for a file that is no terminal.
int faulty_isatty(int fd) {
  const Answer answer = fault_seam::answer(Call::console, fd);
  if (answer.fail) {
    // failing() would return -1 here, which a caller testing for nonzero would take as a terminal.
    errno = answer.error;
    return 0;
  }
  return real_posix_calls.isatty(fd);
}

int faulty_tcgetattr(int fd, termios* settings) {
  const Answer answer = fault_seam::answer(Call::echo, fd);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.tcgetattr(fd, settings);
}

int faulty_status_flags(int fd) {
  const Answer answer = fault_seam::answer(Call::access_mode, fd);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.status_flags(fd);
}

int faulty_unlink(const char* path) {
  const Answer answer = fault_seam::answer_named(Call::remove, path);
  if (answer.fail) return failing<int>(answer.error);
  return real_posix_calls.unlink(path);
}

}  // namespace

namespace fault_seam {

// One row for each entry of the call table: the hook that takes its place.
void install_hooks() {
  // Static, because posix_calls keeps a pointer to this table after the function returns. The
  // hooks reach the system through real_posix_calls; going through posix_calls would bring them
  // back to themselves.
  static const platform::PosixCalls hooks{
      .open = faulty_open,
      .read = faulty_read,
      .write = faulty_write,
      .close = faulty_close,
      .fstat = faulty_fstat,
      .ftruncate = faulty_ftruncate,
      .duplicate = faulty_duplicate,
      .poll = faulty_poll,
      .sigaction = faulty_sigaction,
      .raise = faulty_raise,
      .isatty = faulty_isatty,
      .tcgetattr = faulty_tcgetattr,
      .status_flags = faulty_status_flags,
      .unlink = faulty_unlink,
  };
  platform::posix_calls = &hooks;
}

void remove_hooks() { platform::posix_calls = &real_posix_calls; }

int interrupted_error() { return EINTR; }

}  // namespace fault_seam

bool FaultSeam::can_interrupt() { return true; }
