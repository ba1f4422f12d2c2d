// Starts the built program on Windows with CreateProcess, feeding and
// collecting its standard handles through pipes and files.
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "program_runner.h"
#include "test_files.h"

namespace {

// TerminateProcess only starts the ending of a process; this bounds the wait for it to be over.
constexpr DWORD patience_ms = 60000;

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(what);
  }
}

// Clearing the handle makes a second call do nothing, so finish and the destructor may both close
// the same one.
void close_handle(HANDLE& handle) {
  if (handle != nullptr) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

// A pipe whose one end the child inherits and whose other end stays here.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// CreatePipe makes both ends inheritable, so this side's end is then taken out. If the child
// inherited the write end of its own input, it would never see that input end.
Pipe make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Pipe pipe;
  check(CreatePipe(&pipe.read, &pipe.write, &inheritable, 0) != 0, "CreatePipe");
  check(SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0) != 0,
        "SetHandleInformation");
  return pipe;
}

// A named pipe in PIPE_NOWAIT mode, as "another program" may hand one over,
// whose server end the child reads.
Pipe make_nowait_pipe() {
  // Process id and counter keep the names apart between test programs and between calls: process
  // 1234 makes httplinks-1234-1, then httplinks-1234-2.
  static int made = 0;
  const std::string name =
      R"(\\.\pipe\httplinks-)" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Pipe pipe;
  pipe.read =
      CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT,
                       1, 4096, 4096, 0, &inheritable);
  check(pipe.read != INVALID_HANDLE_VALUE, "CreateNamedPipeA");
  // Without security attributes this end is not inherited, so closing it here is what ends the
  // child's input.
  pipe.write = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  check(pipe.write != INVALID_HANDLE_VALUE, "CreateFileA on the pipe");
  return pipe;
}

HANDLE inheritable_file(const std::string& name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE file = CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  check(file != INVALID_HANDLE_VALUE, "CreateFileA");
  return file;
}

// The program sits beside the test programs in the build folder.
std::string program_path() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A path that does not fit is cut short and reported with the full buffer size, so a length of
  // MAX_PATH counts as failure too.
  check(length != 0 && length < MAX_PATH, "GetModuleFileNameA");
  std::string folder(path, length);
  // Keeps everything up to and including the last separator: C:\build\tests.exe gives C:\build\.
  // With no separator, npos + 1 is 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1) + HTTPLINKS_PROGRAM_NAME;
}

// A command line whose words the C runtime splits back into the arguments.
std::string command_line(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = "\"" + program + "\"";
  for (const std::string& argument : arguments) {
    // The quotes keep an argument with blanks as one word and an empty argument as a word at all.
    line += " \"" + argument + "\"";
  }
  return line;
}

// How many bytes wait in a pipe, or -1 once its writer has gone.
long available(HANDLE pipe) {
  DWORD bytes = 0;
  // Peeking neither removes bytes nor waits, which lets output_so_far keep its deadline.
  if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &bytes, nullptr) == 0) {
    return -1;
  }
  return static_cast<long>(bytes);
}

// Callers ask for no more than `available` reported, so ReadFile has its bytes at hand and does
// not wait; the string is then cut to what came.
std::string read_available(HANDLE pipe, long bytes) {
  std::string chunk(static_cast<std::size_t>(bytes), '\0');
  DWORD got = 0;
  check(ReadFile(pipe, chunk.data(), static_cast<DWORD>(bytes), &got, nullptr) != 0, "ReadFile");
  chunk.resize(got);
  return chunk;
}

// Reads everything until the writers close the pipe.
std::string drain(HANDLE pipe) {
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  // ReadFile fails once the last writer has closed and the data is used up, so that failure is the
  // normal end here.
  while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0) {
    bytes.append(chunk, got);
  }
  return bytes;
}

}  // namespace

// The constructor fills the first three fields by position. A null process handle means that there
// is no child left to end.
struct RunningProgram::Process {
  std::string folder;
  OutputTo output_to;
  DWORD deadline_ms;
  PROCESS_INFORMATION child{};
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

RunningProgram::RunningProgram(const std::string& folder, std::string_view input,
                               const ProgramOptions& options)
    : process_(new Process{folder, options.output_to, static_cast<DWORD>(options.deadline_ms)}) {
  Pipe in;
  Pipe out;
  // Made for every run, since standard output may share its write end.
  const Pipe err = make_pipe(false);
  HANDLE child_in = nullptr;
  HANDLE child_out = nullptr;
  if (options.input_from == InputFrom::file) {
    write_bytes(folder + "\\.stdin", input);
    child_in = inheritable_file(folder + "\\.stdin", GENERIC_READ, OPEN_EXISTING);
  } else if (options.input_from == InputFrom::pipe) {
    in = options.nonblocking_input ? make_nowait_pipe() : make_pipe(true);
    child_in = in.read;
  }
  if (options.output_to == OutputTo::file) {
    child_out = inheritable_file(folder + "\\.stdout", GENERIC_WRITE, CREATE_ALWAYS);
  } else if (options.output_to == OutputTo::pipe || options.output_to == OutputTo::gone_reader) {
    out = make_pipe(false);
    child_out = out.write;
    // Closed before the program starts, so already its first write finds no reader.
    if (options.output_to == OutputTo::gone_reader) close_handle(out.read);
  } else if (options.output_to == OutputTo::error_pipe) {
    child_out = err.write;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // The three handles below count only with this flag. One left null, as for a closed stream,
  // gives the program no usable handle there.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = err.write;
  std::string line = command_line(program_path(), options.arguments);
  // The fifth argument, TRUE, lets the child inherit the inheritable handles. The command line
  // must be a writable buffer, and `folder` becomes the program's current folder.
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.c_str(), &startup, &process_->child);
  // This side's copies go before the result is checked, so they are released on failure too. Were
  // the error pipe's write end kept, drain would wait forever; it may also be child_out, so it is
  // closed once.
  if (child_in != nullptr) CloseHandle(child_in);
  if (child_out != err.write && child_out != nullptr) CloseHandle(child_out);
  CloseHandle(err.write);
  check(started != 0, "CreateProcessA");
  process_->input = in.write;
  process_->output = out.read;
  process_->error = err.read;
  if (process_->input != nullptr) {
    send(input);
    if (!options.keep_input_open) close_input();
  }
}

RunningProgram::~RunningProgram() {
  // Finish clears this handle, so a child is ended here only when it was not collected. Waiting
  // matters because files that it still holds open could keep the test's folder from being
  // removed.
  if (process_->child.hProcess != nullptr) {
    TerminateProcess(process_->child.hProcess, 1);
    WaitForSingleObject(process_->child.hProcess, patience_ms);
  }
  close_handle(process_->child.hProcess);
  close_handle(process_->child.hThread);
  close_handle(process_->input);
  close_handle(process_->output);
  close_handle(process_->error);
}

void RunningProgram::send(std::string_view bytes) {
  DWORD written = 0;
  // WriteFile can succeed with fewer bytes moved, as on a pipe in PIPE_NOWAIT mode, so the count
  // is checked as well.
  check(WriteFile(process_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
            written == bytes.size(),
        "write to the program");
}

void RunningProgram::close_input() { close_handle(process_->input); }

std::string RunningProgram::output_so_far(int milliseconds) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // ReadFile on such a pipe has no time limit, so this looks for waiting bytes and sleeps 10 ms
  // when there are none. It ends early once the writer has gone.
  while (std::chrono::steady_clock::now() < deadline) {
    const long bytes = available(process_->output);
    if (bytes < 0) {
      break;
    }
    if (bytes > 0) {
      seen += read_available(process_->output, bytes);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return seen;
}

bool RunningProgram::input_is_nonblocking() const { return false; }

ProgramRun RunningProgram::finish() {
  // Ends the program's input, or does nothing when there is no input pipe or the test has closed
  // it.
  close_input();
  ProgramRun run{};
  // The program writes little, so the pipes cannot fill before it ends.
  if (WaitForSingleObject(process_->child.hProcess, process_->deadline_ms) != WAIT_OBJECT_0) {
    // 137 is also what the POSIX runner reports for a program killed at its deadline, so tests can
    // expect one number.
    TerminateProcess(process_->child.hProcess, 128 + 9);
    WaitForSingleObject(process_->child.hProcess, patience_ms);
  }
  DWORD status = 0;
  check(GetExitCodeProcess(process_->child.hProcess, &status) != 0, "GetExitCodeProcess");
  run.status = static_cast<int>(status);
  // Cleared so that the destructor does not try to terminate a program that has ended.
  close_handle(process_->child.hProcess);
  run.err = drain(process_->error);
  if (process_->output_to == OutputTo::pipe) {
    run.out = drain(process_->output);
  } else if (process_->output_to == OutputTo::file) {
    run.out = read_bytes(process_->folder + "\\.stdout");
  } else if (process_->output_to == OutputTo::error_pipe) {
    run.out = run.err;
  }
  return run;
}
