// The streams over the Windows file layer when the Win32 calls under it take
// part of a write, fail, or cannot describe a file: the call table is replaced
// by calls that follow a test's script and pass everything else on.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>

#include "test_files.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"
#include "textio/win32_calls.h"

namespace {

using platform::real_win32_calls;
using platform::win32_calls;

// Replaces the table of Win32 calls under the file layer, so that the streams work on real files
// while a test decides how single calls end. ScriptedCalls installs the replacements and clears
// the one global Script; the replacements read that script and hand what it does not answer to
// real_win32_calls. A test therefore makes its ScriptedCalls first, fills in the script after
// that, and declares its streams later still, so that they close while the replacements are in
// place. Only one ScriptedCalls can be in use at a time.
constexpr StreamState clear{};
constexpr StreamState failed_only{false, true, false};
constexpr StreamState ended_empty{true, true, false};

// The system's error codes, as the stream reports them.
constexpr int disk_full = ERROR_DISK_FULL;
constexpr int write_fault = ERROR_WRITE_FAULT;
constexpr int invalid_function = ERROR_INVALID_FUNCTION;
constexpr int access_denied = ERROR_ACCESS_DENIED;

// How one scripted call is answered: it moves at most `take` bytes, or, with
// an error, moves nothing and fails with it.
struct Step {
  DWORD take;
  DWORD error;
};

// The script of the replaced calls; unscripted calls go to the real ones.
struct Script {
  // Used up from the front, one step for each call, so a queue that runs dry lets later calls
  // through unchanged.
  std::deque<Step> reads;
  std::deque<Step> writes;
  // A cap on every write, scripted or not; the starting value is the largest DWORD and so cuts
  // nothing.
  DWORD largest_write = MAXDWORD;
  // Not used up like the steps: once set, this and the next field fail every call of their kind
  // until the script is cleared.
  DWORD describe_error = 0;
  DWORD truncate_error = 0;
  int closes = 0;
  int write_calls = 0;
};

// Global because the table holds plain functions, which have no object of their own to find a
// script in.
Script script;

// Takes the real call as a function of the size alone, so reads and writes share the script logic.
// A step is removed before it is carried out, whether it fails or not.
BOOL scripted_transfer(std::deque<Step>& steps, DWORD size, LPDWORD count, auto real_call) {
  if (steps.empty()) {
    return real_call(size);
  }
  const Step step = steps.front();
  steps.pop_front();
  if (step.error != 0) {
    *count = 0;
    // A failing Win32 call leaves its code here and returns FALSE, so the layer above meets the
    // fault in the usual form.
    SetLastError(step.error);
    return FALSE;
  }
  // A step can shorten a call but not lengthen it. With a take of 0 the real call still runs, for
  // 0 bytes, and succeeds.
  return real_call(std::min(size, step.take));
}

BOOL WINAPI read_file(HANDLE file, LPVOID dest, DWORD size, LPDWORD count, LPOVERLAPPED overlapped) {
  return scripted_transfer(script.reads, size, count, [&](DWORD asked) {
    return real_win32_calls.read_file(file, dest, asked, count, overlapped);
  });
}

BOOL WINAPI write_file(HANDLE file, LPCVOID source, DWORD size, LPDWORD count, LPOVERLAPPED overlapped) {
  ++script.write_calls;
  return scripted_transfer(script.writes, std::min(size, script.largest_write), count, [&](DWORD asked) {
    return real_win32_calls.write_file(file, source, asked, count, overlapped);
  });
}

// Counts and still closes, so a test can check for a lost handle without causing one.
BOOL WINAPI close_handle(HANDLE file) {
  ++script.closes;
  return real_win32_calls.close_handle(file);
}

BOOL WINAPI get_file_information(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  if (script.describe_error != 0) {
    SetLastError(script.describe_error);
    return FALSE;
  }
  return real_win32_calls.get_file_information(file, information);
}

BOOL WINAPI set_file_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                 DWORD size) {
  if (script.truncate_error != 0) {
    SetLastError(script.truncate_error);
    return FALSE;
  }
  return real_win32_calls.set_file_information(file, kind, information, size);
}

// Installs the scripted calls with an empty script; the real ones come back
// when the object goes.
class ScriptedCalls {
 public:
  ScriptedCalls() {
    script = Script{};
    // The entries go by position and must keep the order of the table's fields. Opening stays
    // real, so faults begin only once a file is open.
    win32_calls =
        platform::Win32Calls{real_win32_calls.create_file, read_file,           write_file, close_handle,
                             get_file_information,         set_file_information};
  }
  // A copy would put the real calls back when it went, while the first object still relied on the
  // scripted ones.
  ScriptedCalls(const ScriptedCalls&) = delete;
  ScriptedCalls& operator=(const ScriptedCalls&) = delete;
  ~ScriptedCalls() { win32_calls = real_win32_calls; }
};

// Built from the count, as the buffer is not taken to end in a zero. These are characters before
// encoding, so a waiting line feed shows as one character.
std::string waiting(const TextOutputFile& output) { return {output.buffer, output.count}; }

std::string encoded(const std::string& text) {
  std::string bytes;
  for (char c : text) bytes += c == '\n' ? "\r\n" : std::string(1, c);
  return bytes;
}

TEST(Win32Writes, AShortWriteIsContinuedUntilAllIsTaken) {
  std::string text;
  // The 500 characters hold 55 line feeds and encode to 555 bytes.
  for (int i = 0; i < 500; ++i) text += static_cast<char>(i % 9 == 8 ? '\n' : 'a' + i % 26);
  const std::size_t bytes = encoded(text).size();
  for (DWORD largest : {1UL, 3UL, 511UL}) {
    TempDir dir;
    const std::string name = dir.file("out");
    {
      const ScriptedCalls calls;
      script.largest_write = largest;
      TextOutputFile output = open_output(name.c_str());
      write_text(output, text.c_str());
      flush_output(output);
      EXPECT_TRUE(stream_state(output) == clear) << largest;
      // The bytes divided by the cap, rounded up: 555 calls for 1, 185 for 3, and 2 for 511. One
      // call more or less would mean a wasted write or a lost rest.
      EXPECT_EQ(static_cast<std::size_t>(script.write_calls), (bytes + largest - 1) / largest) << largest;
    }
    EXPECT_EQ(read_bytes(name), encoded(text)) << largest;
  }
}

TEST(Win32Writes, AFailurePartWayKeepsTheRestWaiting) {
  TempDir dir;
  const std::string name = dir.file("out");
  const ScriptedCalls calls;
  TextOutputFile output = open_output(name.c_str());
  write_text(output, "ab\ncd\n");
  // The text encodes to 8 bytes; the first call takes the 2 bytes of ab and the second fails. The
  // script is set after the open and just before the flush that should meet it.
  script.writes = {{2, 0}, {0, ERROR_DISK_FULL}};
  flush_output(output);
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).system.code, disk_full);
  EXPECT_EQ(waiting(output), "\ncd\n");
  EXPECT_EQ(read_bytes(name), "ab");
  // The steps are used up, so this flush reaches the real call and must write just the rest, with
  // neither a gap nor a repeat.
  flush_output(output);
  EXPECT_EQ(read_bytes(name), "ab\r\ncd\r\n");
}

TEST(Win32Writes, ACallThatTakesNothingEndsTheHandover) {
  TempDir dir;
  const ScriptedCalls calls;
  TextOutputFile output = open_output(dir.file("out").c_str());
  write_text(output, "ab\n");
  // A write that succeeds but takes nothing sets no error of its own, so the layer has to supply
  // one. Trying again could go on forever, hence the single call expected below.
  script.writes = {{0, 0}};
  flush_output(output);
  EXPECT_EQ(stream_error(output).system.code, write_fault);
  EXPECT_EQ(script.write_calls, 1);
  EXPECT_EQ(waiting(output), "ab\n");
}

TEST(Win32Reads, AGoneWriterEndsTheDataAndAFaultFailsTheRead) {
  // A reported value of 0 marks the errors that mean a plain end of data.
  struct Case {
    DWORD error;
    DWORD reported;
  };
  for (const Case& c :
       {Case{ERROR_BROKEN_PIPE, 0}, Case{ERROR_HANDLE_EOF, 0}, Case{ERROR_READ_FAULT, ERROR_READ_FAULT}}) {
    TempDir dir;
    const std::string name = dir.file("in.html");
    write_bytes(name, "text");
    const ScriptedCalls calls;
    TextInputFile input = open_input(name.c_str());
    script.reads = {{0, c.error}};
    char dest[16] = "untouched";
    read_until(input, dest, sizeof dest, '"');
    EXPECT_STREQ(dest, "") << c.error;
    // The flags are the same in all three cases, so only the error code tells a real fault from an
    // ordinary end.
    EXPECT_TRUE(stream_state(input) == ended_empty) << c.error;
    EXPECT_EQ(static_cast<DWORD>(stream_error(input).system.code), c.reported) << c.error;
  }
}

TEST(Win32Opens, AFileThatCannotBeDescribedIsClosedAndRefused) {
  TempDir dir;
  const std::string name = dir.file("page.html");
  write_bytes(name, "keep me");
  const ScriptedCalls calls;
  script.describe_error = ERROR_INVALID_FUNCTION;
  TextInputFile input = open_input(name.c_str());
  TextOutputFile output = open_output(name.c_str());
  for (const StreamError& error : {stream_error(input), stream_error(output)}) {
    EXPECT_EQ(error.system.code, invalid_function);
  }
  EXPECT_TRUE(stream_state(input) == failed_only);
  EXPECT_TRUE(stream_state(output) == failed_only);
  // One close for each stream, counted while both still live, so the handles were given up by the
  // failed opens and not by the destructors.
  EXPECT_EQ(script.closes, 2);
  EXPECT_EQ(read_bytes(name), "keep me");
}

TEST(Win32Opens, AFailedTruncationKeepsTheOldContents) {
  TempDir dir;
  const std::string name = dir.file("out");
  write_bytes(name, "old links");
  const ScriptedCalls calls;
  script.truncate_error = ERROR_ACCESS_DENIED;
  TextOutputFile output = open_output(name.c_str());
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).system.code, access_denied);
  EXPECT_EQ(script.closes, 1);
  EXPECT_EQ(read_bytes(name), "old links");
}

}  // namespace
