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

enum class InputFrom { pipe, file };
enum class OutputTo { pipe, file, error_pipe };

struct ProgramRun {
  int status;  // the exit status, or 128 plus the signal that ended it
  std::string out;
  std::string err;
  long peak_memory_kib = 0;  // the program's own peak resident memory, when measured
};

struct ProgramOptions {
  InputFrom input_from = InputFrom::pipe;
  OutputTo output_to = OutputTo::pipe;
  std::vector<std::string> arguments;
  bool keep_input_open = false;  // the test writes standard input itself
  // The rest are honoured on POSIX only.
  bool as_nobody = false;  // when started by the superuser, run as the unprivileged user
  std::optional<unsigned long> file_size_limit;  // bytes, with the signal for passing it ignored
  bool measure_peak_memory = false;              // traced, to read its peak memory as it exits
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
// Waits for a child and turns its end into an exit status.
int wait_for(pid_t pid);

// Reads what arrives on `fd` until `wanted` appears or `milliseconds` pass.
std::string read_until_seen(int fd, std::string_view wanted, int milliseconds);
#endif
