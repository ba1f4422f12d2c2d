// The system calls under the POSIX file layer, reached through one table so
// that a test can replace an entry to inject a fault at the system boundary.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <csignal>

namespace platform {

struct PosixCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* dest, size_t size);
  ssize_t (*write)(int fd, const void* source, size_t size);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* info);
  int (*ftruncate)(int fd, off_t length);
  // fcntl(F_DUPFD_CLOEXEC): a copy of `fd` numbered `lowest` or above.
  int (*duplicate)(int fd, int lowest);
  int (*poll)(pollfd* files, nfds_t count, int timeout);
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old_action);
  int (*raise)(int signal);
  int (*isatty)(int fd);
  int (*tcgetattr)(int fd, termios* settings);
  // fcntl(F_GETFL): the file status flags and access mode of `fd`.
  int (*status_flags)(int fd);
  int (*unlink)(const char* path);
};

// The calls in use; starts out as the real system calls. A pointer rather
// than a copy of the table, so that the loader binds each call once.
extern const PosixCalls* posix_calls;

// The real system calls, for restoring the table after a test.
extern const PosixCalls real_posix_calls;

}  // namespace platform
