// Starts the built program on POSIX with fork and exec, feeding and collecting its
// standard streams through pipes and files.
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "test_files.h"

namespace {

// A failed system call in the parent becomes an exception that fails the test. Between fork and
// exec the code calls _exit(126) instead, since an exception there would unwind a second copy of
// the test process.
void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(what);
  }
}

// Both ends close on exec. The copies that install_streams makes with dup2 do not carry that flag,
// so the program keeps just those; a leftover write end of its own input would keep it from ever
// seeing the end of that input.
void make_pipe(int (&ends)[2]) { check(pipe2(ends, O_CLOEXEC) == 0, "pipe"); }

// Reads everything until the writers close `fd`.
std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t got = 0;
  // Zero means that every copy of the write end is closed, the parent's included, which is why the
  // constructor closes its own after the fork. A read error also ends the loop and keeps what has
  // arrived.
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

constexpr uid_t nobody = 65534;

// The lowest descriptor that is not a standard stream's.
constexpr unsigned first_other_descriptor = 3;

// The program to start: for the unprivileged user, a copy in the test's
// folder, since the build folder may be closed to that user.
std::string program_for(const std::string& folder, const ProgramOptions& options) {
  // The same condition decides in exec_program whether the user is changed, so the two must stay
  // in step.
  if (!options.as_nobody || geteuid() != 0) {
    return HTTPLINKS_PROGRAM;
  }
  std::string copy = folder + "/.httplinks";
  std::filesystem::copy_file(HTTPLINKS_PROGRAM, copy, std::filesystem::copy_options::overwrite_existing);
  // The mode is 0705: the copy belongs to the superuser, so the unprivileged user reaches it
  // through the bits for others.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return copy;
}

// Runs in the forked child and turns it into the program. A setup step that fails exits with 126
// and a failed exec with 127, which reach the test as the run's status.
[[noreturn]] void exec_program(const std::string& folder, const std::string& program,
                               const ProgramOptions& options) {
  // The group goes first: once setuid has given up the superuser's rights, setgid would be
  // refused.
  if (options.as_nobody && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) {
    _exit(126);
  }
  // Whatever started the tests may have left these signals ignored, which
  // the program would inherit; a user's shell leaves them at their default.
  if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
      signal(SIGPIPE, options.ignore_broken_pipe ? SIG_IGN : SIG_DFL) == SIG_ERR) {
    _exit(126);
  }
  // The signal mask survives exec, so it is replaced as a whole rather than added to; a block
  // inherited from the test's parent is lifted too.
  sigset_t blocked;
  sigemptyset(&blocked);
  if (options.block_broken_pipe) sigaddset(&blocked, SIGPIPE);
  if (sigprocmask(SIG_SETMASK, &blocked, nullptr) != 0) {
    _exit(126);
  }
  if (options.file_size_limit) {
    // Soft and hard limit are equal, so an unprivileged program cannot raise its own again.
    // Passing this one raises SIGXFSZ; where that is signal 25, as on x86 Linux, wait_for reports
    // 128 + 25 = 153.
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(126);
    }
  }
  if (options.descriptor_limit) {
    // The limit bounds descriptor numbers: with 4, the program can open just descriptor 3 beside
    // its standard streams.
    const rlimit limit{*options.descriptor_limit, *options.descriptor_limit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      _exit(126);
    }
  }
  if (options.stack_limit_kib) {
    const rlimit limit{*options.stack_limit_kib * 1024, *options.stack_limit_kib * 1024};
    if (setrlimit(RLIMIT_STACK, &limit) != 0) {
      _exit(126);
    }
  }
  // Comes after the change of user, so that user must be able to enter the folder. Relative paths
  // in the program's arguments start from here.
  if (chdir(folder.c_str()) != 0) {
    _exit(126);
  }
  // Address randomisation moves the peak by tens of KiB from run to run.
  if (options.measure_peak_memory &&
      (personality(ADDR_NO_RANDOMIZE) == -1 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)) {
    _exit(126);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // Whatever started the tests may have passed on descriptors of its own; a
  // user's shell gives the program its three standard streams alone.
  close_range(first_other_descriptor, ~0U, 0);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// The high-water mark of the resident memory of a stopped process.
long peak_memory_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number follows the six characters of the label: from "VmHWM:   5120 kB", stol skips the
    // blanks, stops at the unit and gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Follows a traced child to its exit, reading its peak memory as it leaves;
// the rusage of a forked child would count its parent's memory too.
int trace_to_exit(pid_t pid, long& peak_memory_kib) {
  int status = 0;
  // Every stop is answered with PTRACE_CONT below, or the child would stay halted; the loop ends
  // when waitpid reports a real end.
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal_to_pass = 0;
    // A ptrace event puts its number above the stop signal: with SIGTRAP 5 and the exit event 6,
    // the shifted status is 0x605. The child's memory is still in place at this stop, so its peak
    // can be read.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak_memory_kib = peak_memory_of(pid);
    } else if (WSTOPSIG(status) == SIGTRAP) {
      // The plain SIGTRAP is the stop that exec causes in a traced child, and the first chance to
      // ask for the exit event. It is not passed on, since its default action would kill the
      // program.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
    } else {
      signal_to_pass = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, signal_to_pass);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int wait_for(pid_t pid, int deadline_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  int status = 0;
  // WNOHANG returns 0 while the child runs, so this polls every 2 ms and can keep the deadline.
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child must still be reaped, and a wait that a signal interrupts is tried again.
      // The status is then normally 128 + 9 = 137, but a child that ended just before the kill
      // keeps its own.
      while (waitpid(pid, &status, 0) < 0) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_until_seen(int fd, std::string_view wanted, int milliseconds) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // An empty `wanted` would be found at once in any text, so it is taken to mean reading until the
  // time is up or the writers are gone.
  while (seen.find(wanted) == std::string::npos || wanted.empty()) {
    // Worked out anew each round, so output that trickles in cannot stretch the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char chunk[1024];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) {
      break;
    }
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  return seen;
}

// The constructor fills the first four fields by position, so their order matters. A descriptor of
// -1 is not held, and the destructor skips it.
struct RunningProgram::Process {
  std::string folder;
  OutputTo output_to;
  bool measure_peak_memory;
  int deadline_ms;
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int error = -1;
  int shared_input = -1;  // this side's copy of a read end that it shares with the program
};

namespace {

// The flag belongs to the open pipe end, not to the descriptor, so duplicates and the child's copy
// share it. The other flags are kept.
void set_nonblocking(int fd) { check(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl"); }

// Fills a non-blocking pipe until it takes no more.
void fill_pipe(int fd) {
  set_nonblocking(fd);
  // On Linux a non-blocking write of 4096 bytes goes in whole or not at all; a pipe of 65536 bytes
  // takes 16 of them before EAGAIN.
  const std::string filling(4096, 'f');
  ssize_t put = 0;
  while ((put = write(fd, filling.data(), filling.size())) > 0) {
  }
  check(put < 0 && errno == EAGAIN, "filling the pipe");
}

// The descriptors that become the child's standard streams, -1 for closed.
struct ChildStreams {
  int input;
  int output;
  int error;
};

// Puts the streams in place as descriptors 0, 1 and 2 of the child.
void install_streams(const ChildStreams& streams) {
  const int from[] = {streams.input, streams.output, streams.error};
  for (int fd = 0; fd < 3; ++fd) {
    if (from[fd] < 0) {
      // Left open, this descriptor would give the program the test's own stream.
      close(fd);
    } else if (dup2(from[fd], fd) < 0) {
      _exit(126);
    }
  }
}

// No mode creates or truncates the file: three bytes written with `write` to a file of ten replace
// its first three and leave the other seven.
int flags_for(PathOpen open) {
  switch (open) {
    case PathOpen::append:
      return O_WRONLY | O_APPEND;
    case PathOpen::read_only:
      return O_RDONLY;
    case PathOpen::read_write:
      return O_RDWR;
    case PathOpen::write:
      break;
  }
  return O_WRONLY;
}

int open_stream_file(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  check(fd >= 0, "opening a standard stream's file");
  return fd;
}

}  // namespace

RunningProgram::RunningProgram(const std::string& folder, std::string_view input,
                               const ProgramOptions& options)
    : process_(new Process{folder, options.output_to, options.measure_peak_memory, options.deadline_ms}) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2];
  make_pipe(err);
  ChildStreams streams{-1, -1, options.close_standard_error ? -1 : err[1]};
  if (!options.error_path.empty()) {
    // A given path wins over both close_standard_error and error_reader_gone.
    streams.error = open_stream_file(
        options.error_path, flags_for(options.error_open) | (options.nonblocking_error ? O_NONBLOCK : 0));
  } else if (options.error_reader_gone) {
    close(err[0]);
    err[0] = -1;
  }
  if (options.input_from == InputFrom::file) {
    write_bytes(folder + "/.stdin", input);
    streams.input = open_stream_file(folder + "/.stdin", O_RDONLY);
  } else if (options.input_from == InputFrom::path) {
    streams.input = open_stream_file(options.input_path, O_RDONLY);
  } else if (options.input_from == InputFrom::pipe) {
    make_pipe(in);
    if (options.nonblocking_input) {
      set_nonblocking(in[0]);
      // This copy outlives the closing of in[0] below, so input_is_nonblocking can still ask
      // whether the program changed the shared flag.
      process_->shared_input = dup(in[0]);
    }
    streams.input = in[0];
  }
  if (options.output_to == OutputTo::file) {
    streams.output = open_stream_file(folder + "/.stdout", O_WRONLY | O_CREAT | O_TRUNC);
  } else if (options.output_to == OutputTo::path) {
    streams.output = open_stream_file(options.output_path, flags_for(options.output_open));
  } else if (options.output_to == OutputTo::pipe || options.output_to == OutputTo::gone_reader) {
    make_pipe(out);
    // Filled while this side still holds the read end, since a write to a pipe without readers
    // would raise SIGPIPE in the test.
    if (options.full_nonblocking_output) fill_pipe(out[1]);
    if (options.output_to == OutputTo::gone_reader) {
      close(out[0]);
      out[0] = -1;
    }
    streams.output = out[1];
  } else if (options.output_to == OutputTo::error_pipe) {
    streams.output = err[1];
  }
  const std::string program = program_for(folder, options);
  process_->pid = fork();
  check(process_->pid >= 0, "fork");
  if (process_->pid == 0) {
    install_streams(streams);
    exec_program(folder, program, options);
  }
  // The error pipe's write end may serve as several streams, so it is masked out of the others and
  // closed once, last. If the parent kept it, drain would never reach the end.
  for (int fd : {streams.input, streams.output == err[1] ? -1 : streams.output,
                 streams.error == err[1] ? -1 : streams.error, err[1]}) {
    if (fd >= 0) close(fd);
  }
  process_->input = in[1];
  process_->output = out[0];
  process_->error = err[0];
  if (process_->input >= 0) {
    send(input);
    if (!options.keep_input_open) close_input();
  }
}

RunningProgram::~RunningProgram() {
  // The pid is still set just when finish has not reaped the child.
  if (process_->pid > 0) {
    kill(process_->pid, SIGKILL);
    wait_for(process_->pid);
  }
  for (int fd : {process_->input, process_->output, process_->error, process_->shared_input}) {
    if (fd >= 0) close(fd);
  }
}

void RunningProgram::send(std::string_view bytes) {
  check(write(process_->input, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "write to the program");
}

void RunningProgram::close_input() {
  close(process_->input);
  process_->input = -1;
}

std::string RunningProgram::output_so_far(int milliseconds) {
  return read_until_seen(process_->output, "", milliseconds);
}

void RunningProgram::wait_until_input_taken() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int waiting = 1;
  // FIONREAD tells how many sent bytes are still unread. The wait gives up after five seconds, and
  // the pause below lets the program act on what it took.
  while (ioctl(process_->input, FIONREAD, &waiting) == 0 && waiting > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool RunningProgram::input_is_nonblocking() const {
  return (fcntl(process_->shared_input, F_GETFL) & O_NONBLOCK) != 0;
}

ProgramRun RunningProgram::finish() {
  // A program that reads to the end of its input would otherwise wait until the deadline.
  if (process_->input >= 0) close_input();
  ProgramRun run{};
  // The program writes little, so the pipes cannot fill before it ends.
  run.status = process_->measure_peak_memory ? trace_to_exit(process_->pid, run.peak_memory_kib)
                                             : wait_for(process_->pid, process_->deadline_ms);
  // The child is reaped and its number may be used again, so the destructor must not signal it.
  process_->pid = -1;
  if (process_->error >= 0) run.err = drain(process_->error);
  if (process_->output_to == OutputTo::pipe) {
    run.out = drain(process_->output);
  } else if (process_->output_to == OutputTo::file) {
    run.out = read_bytes(process_->folder + "/.stdout");
  } else if (process_->output_to == OutputTo::error_pipe) {
    // Both streams shared one pipe, so `out` and `err` hold the same mixed text. For the remaining
    // kinds of output `out` stays empty.
    run.out = run.err;
  }
  return run;
}
