// Starts the built program as a user would, with its own standard input,
// output and error, in a folder of the test's choosing.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether the program runs under qemu-user, in the emulator's own process.
#ifdef HTTPLINKS_UNDER_EMULATOR
inline constexpr bool under_emulator = true;
#else
inline constexpr bool under_emulator = false;
#endif

// Standard input: a pipe the test writes, a file holding the input, the
// file at `input_path`, or closed.
enum class InputFrom { pipe, file, path, closed };
// Standard output: a pipe the test reads, a file (".stdout" in the folder),
// the pipe of standard error, the file at `output_path`, closed, or a pipe
// whose reader has gone.
enum class OutputTo { pipe, file, error_pipe, path, closed, gone_reader };

struct ProgramRun {
  int status;  // the exit status, or 128 plus the signal that ended it (9 for the deadline)
  std::string out;
  std::string err;
  long peak_memory_kib = 0;  // the program's own peak resident memory, when measured
};

// How a standard stream given by path is opened: for writing from its start,
// for appending, for reading only, or for both reading and writing.
enum class PathOpen { write, append, read_only, read_write };

struct ProgramOptions {
  InputFrom input_from = InputFrom::pipe;
  OutputTo output_to = OutputTo::pipe;
  std::vector<std::string> arguments;
  bool keep_input_open = false;  // the test writes standard input itself
  int deadline_ms = 30000;       // a program still running then is killed
  // The input pipe left non-blocking by "another program" (on Windows, a
  // named pipe in PIPE_NOWAIT mode).
  bool nonblocking_input = false;
  // The rest are honoured on POSIX only.
  std::string input_path;
  std::string output_path;
  PathOpen output_open = PathOpen::write;
  bool close_standard_error = false;
  // Standard error the file at `error_path` when one is given, optionally
  // non-blocking, or a pipe whose reader has gone.
  std::string error_path;
  PathOpen error_open = PathOpen::write;
  bool nonblocking_error = false;
  bool error_reader_gone = false;
  bool as_nobody = false;  // when started by the superuser, run as the unprivileged user
  std::optional<unsigned long> file_size_limit;   // bytes, with the signal for passing it at its default
  std::optional<unsigned long> descriptor_limit;  // the most open files the program may have
  std::optional<unsigned long> stack_limit_kib;   // the most stack the program may use
  bool ignore_broken_pipe = false;                // SIGPIPE ignored, as some parents leave it
  bool block_broken_pipe = false;                 // SIGPIPE blocked, as some parents leave it
  // Standard output a non-blocking pipe that is full when the program starts;
  // the test reads it with output_so_far, where the filling comes first.
  bool full_nonblocking_output = false;
  bool measure_peak_memory = false;  // traced, to read its peak memory as it exits
};

class RunningProgram {
 public:
  RunningProgram(const std::string& folder, std::string_view input, const ProgramOptions& options);
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();

  void send(std::string_view bytes);
  void close_input();
  // What the standard output pipe holds within `milliseconds`, without waiting for more.
  std::string output_so_far(int milliseconds);
  // Whether standard input's pipe is still non-blocking (POSIX only).
  bool input_is_nonblocking() const;
#ifndef _WIN32
  // Waits until the program has read all that was sent, and a little longer.
  void wait_until_input_taken();
#endif
  ProgramRun finish();

 private:
  struct Process;  // the system's handles on the child and on its pipes
  std::unique_ptr<Process> process_;
};

// Runs the program to its end with `input` as the whole of its standard input.
inline ProgramRun run_program(const std::string& folder, std::string_view input,
                              const ProgramOptions& options = {}) {
  RunningProgram program(folder, input, options);
  return program.finish();
}

#ifndef _WIN32
// Waits for a child and turns its end into an exit status; a child still
// running after `deadline_ms` is killed.
int wait_for(pid_t pid, int deadline_ms = 30000);

// Reads what arrives on `fd` until `wanted` appears or `milliseconds` pass.
std::string read_until_seen(int fd, std::string_view wanted, int milliseconds);
#endif
