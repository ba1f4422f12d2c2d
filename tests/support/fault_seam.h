// A fault-injecting seam under the platform layer, for the tests on either
// system: it takes the place of the calls in the platform's call table,
// passes each call on to the real one, and answers the calls that the test
// chose with a fault instead. Errors are the system's own codes (errno
// values on POSIX, Win32 error codes on Windows; system_terms.h names them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "system_terms.h"

// The kinds of call under the platform layer, each named for what the call
// is for; call_kinds has a row for each, in this order.
enum class Call {
  open,
  read,
  write,
  close,
  describe,
  truncate,
  wait,
  console,
  access_mode,
  echo,
  duplicate,
  remove,
  signal,
  raise,
  file_type,
  console_processes,
  code_page,
  console_text,
  words,
};

// A kind of call: its name in the tests' traces, whether a signal can
// interrupt it (the platform layer then repeats it), and the error that a
// test fails it with when it has no reason to choose another.
struct CallKind {
  Call call;
  const char* name;
  bool interruptible;
  int usual_error;
};

// One row for each kind, with the calls behind it on POSIX and on Windows;
// a kind that one system lacks is never made there. The hooks over each
// system's call table are in fault_seam_posix.cpp and fault_seam_win32.cpp.
inline constexpr CallKind call_kinds[] = {
    {Call::open, "open", true, access_denied},                   // open; CreateFileW
    {Call::read, "read", true, read_fault},                      // read; ReadFile
    {Call::write, "write", true, disk_full},                     // write; WriteFile
    {Call::close, "close", true, close_fault},                   // close; CloseHandle
    {Call::describe, "describe", true, cannot_describe},         // fstat; GetFileInformationByHandleEx
    {Call::truncate, "truncate", true, disk_full},               // ftruncate; SetFileInformationByHandle
    {Call::wait, "wait", true, read_fault},                      // poll; PeekNamedPipe
    {Call::console, "console", false, cannot_describe},          // isatty; GetConsoleMode
    {Call::access_mode, "access_mode", false, cannot_describe},  // fcntl F_GETFL
    {Call::echo, "echo", false, cannot_describe},                // tcgetattr
    {Call::duplicate, "duplicate", true, cannot_describe},       // fcntl F_DUPFD_CLOEXEC
    {Call::remove, "remove", false, cannot_describe},            // unlink
    {Call::signal, "signal", false, cannot_describe},            // sigaction
    {Call::raise, "raise", false, cannot_describe},              // raise
    {Call::file_type, "file_type", false, cannot_describe},      // GetFileType
    {Call::console_processes, "console_processes", false, cannot_describe},  // GetConsoleProcessList
    {Call::code_page, "code_page", false, cannot_describe},  // GetConsoleCP, GetConsoleOutputCP, GetACP: 0
    {Call::console_text, "console_text", false, disk_full},  // WriteConsoleW
    {Call::words, "words", false, cannot_describe},          // FormatMessageW
};

// The row of a kind.
constexpr const CallKind& kind_of(Call call) { return call_kinds[static_cast<std::size_t>(call)]; }

constexpr bool rows_follow_the_kinds() {
  for (std::size_t row = 0; row < std::size(call_kinds); ++row) {
    if (static_cast<std::size_t>(call_kinds[row].call) != row) return false;
  }
  return true;
}
static_assert(rows_follow_the_kinds(), "call_kinds has one row for each kind, in the order of Call");

// The kind's name as the code spells it, for the tests' traces.
inline const char* name_of(Call call) { return kind_of(call).name; }

// The Nth call of a kind, counted from 1, fails with `error`: that call
// only, or from then on every call of the kind. With `take`, that call first
// moves up to `take` bytes of a read or write and succeeds, and the failing
// starts with the next call of the kind on the same file. With `path`, only
// calls on the file opened by that name are counted.
struct Fault {
  Call call;
  std::size_t nth;
  int error;
  bool from_then_on = false;
  std::optional<std::size_t> take;
  std::string path;
};

// Where a planned fault landed: the file, as the platform layer's handle
// value, and its name, or "" for a file that the seam did not see opened,
// such as a standard stream.
struct FaultHit {
  Call call;
  std::intptr_t file;
  std::string path;
};

// Installs the seam for as long as the object lives; the real calls come
// back when it goes.
class FaultSeam {
 public:
  FaultSeam();
  FaultSeam(const FaultSeam&) = delete;
  FaultSeam& operator=(const FaultSeam&) = delete;
  ~FaultSeam();

  // Plans a fault. Every plan for a kind of call and file counts the calls
  // it applies to, and of several that act on the same call, the first
  // planned decides. The hit is that of the first fault to land.
  void plan(const Fault& fault);
  // Reads or writes move at most the given counts, taken in turn and
  // repeated; a read moves at least one byte.
  void limit_transfers(Call call, std::vector<std::size_t> sizes);
  // Every call first fails as interrupted by a signal `times` times in a
  // row, then does its work.
  void interrupt_every_call(std::size_t times = 1);
  // The reads of the open file `file`, by the platform layer's handle value,
  // are answered in turn by `replies` without reading the file: each gives
  // its bytes, which fit the read, and an empty one is the end of the file.
  // Once they are used up, reads go to the file.
  void script_reads(std::intptr_t file, std::vector<std::string> replies);
  // How many of the replies scripted for `file` no read has taken yet.
  std::size_t replies_left(std::intptr_t file) const;
  // Whether the system has calls that a signal interrupts.
  static bool can_interrupt();

  std::size_t calls(Call call) const;
  std::optional<FaultHit> hit() const;
};

// The seam's side that each system's hooks use: what a call is to do, and
// the files that the hooks saw opened and closed.
namespace fault_seam {

// Fail with `error`, give the bytes of `reply` as a read would, or do the
// ordinary work moving at most `limit` bytes. A call that a signal cannot
// interrupt is never answered as interrupted.
struct Answer {
  bool fail = false;
  int error = 0;
  std::size_t limit = SIZE_MAX;
  const std::string* reply = nullptr;
};

// The answer to a call on the file named `path`, such as an open, or on the
// open file `file`; a call on no file passes no_file.
inline constexpr std::intptr_t no_file = -1;
Answer answer_named(Call call, const char* path);
Answer answer(Call call, std::intptr_t file);
void opened(std::intptr_t file, const char* path);
// A copy of an open file, which is the same file under another number.
void duplicated(std::intptr_t file, std::intptr_t copy);
void closed(std::intptr_t file);

// Each system's part: put the hooks into the call table and take them out,
// and the error of an interrupted call.
void install_hooks();
void remove_hooks();
int interrupted_error();

}  // namespace fault_seam
