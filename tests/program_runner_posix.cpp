// Starts the built program on POSIX with fork and exec, feeding and collecting its
// standard streams through pipes and files.
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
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

#include "test_files.h"

namespace {

// Runs one child program per object: the constructor forks it with its standard streams
// redirected, the child sets its own limits and then becomes the program, and the parent keeps the
// far ends of the pipes. Those ends and the child's process id live in Process, where -1 means
// absent or already given up. Finishing goes in a fixed order: close the input, wait for the exit,
// then read what the pipes still hold. In the parent a failed system call that is checked becomes
// an exception; in the child it becomes exit status 126 or 127.
void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(what);
  }
}

// Close-on-exec keeps the program from inheriting the parent's ends. If it held the write end of
// its own input pipe, it would never see the end of its input. The copies dup2 makes lack the
// flag, so streams 0 to 2 survive the exec.
void make_pipe(int (&ends)[2]) { check(pipe2(ends, O_CLOEXEC) == 0, "pipe"); }

// Reads everything until the writers close `fd`.
std::string drain(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

constexpr uid_t nobody = 65534;

// The program to start: for the unprivileged user, a copy in the test's
// folder, since the build folder may be closed to that user.
std::string program_for(const std::string& folder, const ProgramOptions& options) {
  if (!options.as_nobody || geteuid() != 0) {
    return HTTPLINKS_PROGRAM;
  }
  std::string copy = folder + "/.httplinks";
  std::filesystem::copy_file(HTTPLINKS_PROGRAM, copy, std::filesystem::copy_options::overwrite_existing);
  // This replaces the mode with 0705: the copy belongs to the superuser, so the unprivileged user
  // reads and runs it through the bits for others.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return copy;
}

[[noreturn]] void exec_program(const std::string& folder, const std::string& program,
                               const ProgramOptions& options) {
  // The group goes first, since a process that has given up the superuser's id may no longer
  // change its group.
  if (options.as_nobody && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) {
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process.
    _exit(126);
  }
  if (options.file_size_limit) {
    const rlimit limit{*options.file_size_limit, *options.file_size_limit};
    // An ignored signal stays ignored across exec, so a write past the limit fails with an error
    // instead of killing the program.
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
      _exit(126);
    }
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(126);
    }
  }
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
  execv(program.c_str(), argv.data());
  // Reached only when execv fails, as a successful call does not return.
  _exit(127);
}

// The high-water mark of the resident memory of a stopped process.
long peak_memory_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number starts after the six characters of the label; stol skips the blanks and stops at
    // the unit, so "VmHWM:  1234 kB" gives 1234.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Follows a traced child to its exit, reading its peak memory as it leaves;
// the rusage of a forked child would count its parent's memory too.
int trace_to_exit(pid_t pid, long& peak_memory_kib) {
  int status = 0;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal_to_pass = 0;
    // The exit event also reports SIGTRAP as its stop signal, so it must be tested before the
    // plain trap. The memory is still there to be measured at this stop.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak_memory_kib = peak_memory_of(pid);
    } else if (WSTOPSIG(status) == SIGTRAP) {
      // The stop at exec comes here and asks for the later stop at exit. Traps are not passed on,
      // while other signals are delivered as if nobody traced.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
    } else {
      signal_to_pass = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, signal_to_pass);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Retries when a signal interrupts the wait. The loop repeats on every error, so the child must
// not have been waited for already. A child killed by signal 9 gives 137.
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_until_seen(int fd, std::string_view wanted, int milliseconds) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // An empty text is found in any string, so it is tested apart: it means reading until the time
  // is up or the pipe closes.
  while (seen.find(wanted) == std::string::npos || wanted.empty()) {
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

struct RunningProgram::Process {
  std::string folder;
  OutputTo output_to;
  bool measure_peak_memory;
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int error = -1;
};

RunningProgram::RunningProgram(const std::string& folder, std::string_view input,
                               const ProgramOptions& options)
    : process_(new Process{folder, options.output_to, options.measure_peak_memory}) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2];
  int in_file = -1;
  int out_file = -1;
  make_pipe(err);
  if (options.input_from == InputFrom::file) {
    write_bytes(folder + "/.stdin", input);
    in_file = open((folder + "/.stdin").c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    make_pipe(in);
  }
  if (options.output_to == OutputTo::file) {
    out_file = open((folder + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } else if (options.output_to == OutputTo::pipe) {
    make_pipe(out);
  }
  const std::string program = program_for(folder, options);
  process_->pid = fork();
  check(process_->pid >= 0, "fork");
  if (process_->pid == 0) {
    dup2(in_file >= 0 ? in_file : in[0], 0);
    dup2(out_file >= 0 ? out_file : options.output_to == OutputTo::pipe ? out[1] : err[1], 1);
    dup2(err[1], 2);
    exec_program(folder, program, options);
  }
  // The parent must drop its copies of the write ends, or drain would wait forever for an end of
  // file.
  for (int fd : {in[0], out[1], err[1], in_file, out_file}) {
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
  // finish sets the id to -1, so this kills only a child that was never waited for, not a later
  // process with the same number.
  if (process_->pid > 0) {
    kill(process_->pid, SIGKILL);
    wait_for(process_->pid);
  }
  for (int fd : {process_->input, process_->output, process_->error}) {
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

ProgramRun RunningProgram::finish() {
  // A program still reading would otherwise never end, and neither would the wait below.
  if (process_->input >= 0) close_input();
  ProgramRun run{};
  // The program writes little, so the pipes cannot fill before it ends.
  run.status = process_->measure_peak_memory ? trace_to_exit(process_->pid, run.peak_memory_kib)
                                             : wait_for(process_->pid);
  process_->pid = -1;
  run.err = drain(process_->error);
  if (process_->output_to == OutputTo::pipe) {
    run.out = drain(process_->output);
  } else if (process_->output_to == OutputTo::file) {
    run.out = read_bytes(process_->folder + "/.stdout");
  } else {
    // Both streams went into one pipe, so the same bytes, in the order written, serve as both
    // results.
    run.out = run.err;
  }
  return run;
}
