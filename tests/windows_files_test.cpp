// The files on Windows: the sharing that lets other programs use both files
// while the tool has them open, names converted from the code page they
// were typed in, long paths included, what the system says of a file and
// which files are one; and the driver on played consoles: the cursor that
// the echo leaves and the wait for Enter when the program is alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "expected.h"
#include "fault_seam.h"
#include "platform/platform_file.h"
#include "platform/win32_calls.h"
#include "played_console.h"
#include "standard_streams/standard_streams.h"
#include "system_terms.h"
#include "test_files.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

constexpr DWORD usual_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Another program's handle on a file, closed when the object goes.
class OtherHandle {
 public:
  OtherHandle(const std::string& name, DWORD access, DWORD sharing)
      : handle_(CreateFileA(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;
  ~OtherHandle() {
    if (opened()) CloseHandle(handle_);
  }
  bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Sharing, AFileOpenForWritingElsewhereCanBeRead) {
  TempDir dir;
  const std::string name = dir.file("page.html");
  write_bytes(name, "text");
  const OtherHandle writer(name, GENERIC_READ | GENERIC_WRITE, usual_sharing);
  ASSERT_TRUE(writer.opened());
  TextInputFile input = open_input(name.c_str());
  char text[16];
  read_until(input, text, sizeof text, '"');
  EXPECT_STREQ(text, "text");
  EXPECT_TRUE(at_end(input));
}

TEST(Sharing, BothOpenFilesStayFreeForOthers) {
  TempDir dir;
  const std::string input_name = dir.file("page.html");
  const std::string output_name = dir.file("links.txt");
  write_bytes(input_name, "text");
  TextInputFile input = open_input(input_name.c_str());
  TextOutputFile output = open_output(output_name.c_str());
  ASSERT_TRUE(stream_state(output) == clear);
  for (const std::string& name : {input_name, output_name}) {
    const OtherHandle reader(name, GENERIC_READ, usual_sharing);
    const OtherHandle writer(name, GENERIC_WRITE, usual_sharing);
    EXPECT_TRUE(reader.opened()) << name;
    EXPECT_TRUE(writer.opened()) << name;
  }
  write_text(output, "links\n");
  flush_output(output);
  EXPECT_EQ(read_bytes(output_name), "links\r\n");
  EXPECT_NE(DeleteFileA(input_name.c_str()), 0);
}

std::wstring wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Writes a file under a UTF-16 name.
void write_wide(const std::wstring& name, const std::string& bytes) {
  HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string read_all(TextInputFile& input) {
  char text[64];
  read_until(input, text, sizeof text, '\x01');
  return text;
}

// A typed name is read in the console's code page, even where its bytes
// would also be valid UTF-8.
TEST(Names, ATypedNameIsReadInTheConsolesCodePage) {
  struct Case {
    UINT code_page;
    std::string typed;
    std::wstring letters;
  };
  for (const Case& c : {Case{850, "\x82", L"\u00e9"},  // where 0x82 is an e with an acute accent
                        Case{1252, "\xc3\xa9", L"\u00c3\u00a9"}}) {
    SCOPED_TRACE(c.code_page);
    TempDir dir;
    write_wide(wide(dir.file("")) + c.letters + L".html", "typed");
    write_wide(wide(dir.file("")) + L"\u00e9.txt", "not this one");
    const PlayedConsole console(PlayedConsole::Stream::input, c.code_page);
    TextInputFile input = open_input((dir.file("") + c.typed + ".html").c_str());
    EXPECT_TRUE(stream_state(input) == clear);
    EXPECT_EQ(read_all(input), "typed");
  }
}

// A name that is not typed at a console is UTF-8 where its bytes are valid
// UTF-8; else, from a pipe, it is in the console's output code page, which
// a shell's own commands write, when the program has a console, and in the
// ANSI code page otherwise.
TEST(Names, ANameFromAFileOrPipeIsUtf8OrInTheCodePageOfItsSource) {
  struct Case {
    const char* name;
    DWORD input;
    UINT console_output_page;
    UINT ansi_page;
    std::string letter;  // an e with an acute accent, as the source writes it
  };
  // The ANSI page 850 in the last row is not the system's own, so that the
  // name is read in the page that the system says, not in the system's.
  for (const Case& c : {Case{"utf8_from_a_file", FILE_TYPE_DISK, 850, 1252, "\xc3\xa9"},
                        Case{"ansi_from_a_file", FILE_TYPE_DISK, 850, 1252, "\xe9"},
                        Case{"utf8_from_a_pipe", FILE_TYPE_PIPE, 850, 1252, "\xc3\xa9"},
                        Case{"console_page_from_a_pipe", FILE_TYPE_PIPE, 850, 1252, "\x82"},
                        Case{"ansi_from_a_pipe_without_a_console", FILE_TYPE_PIPE, 0, 850, "\x82"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_wide(wide(dir.file("")) + L"\u00e9.html", "found");
    const PlayedConsole no_console(PlayedConsole::Stream::none, CP_ACP);
    const PlayedStandardInput input(c.input, c.console_output_page, c.ansi_page);
    TextInputFile opened = open_input((dir.file("") + c.letter + ".html").c_str());
    EXPECT_TRUE(stream_state(opened) == clear);
    EXPECT_EQ(read_all(opened), "found");
  }
}

TEST(Names, ANameThatIsNoTextInItsCodePageOpensNothing) {
  TempDir dir;
  const PlayedConsole console(PlayedConsole::Stream::input, CP_UTF8);
  const std::string name = dir.file("") + "\xff.html";
  TextInputFile input = open_input(name.c_str());
  TextOutputFile output = open_output(name.c_str());
  for (const platform::FileError& error : {stream_error(input), stream_error(output)}) {
    EXPECT_EQ(error.code, not_text);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LongPaths, AFullPathPastTheOldLimitGetsTheLongForm) {
  const std::wstring folder = L"C:\\" + std::wstring(300, L'a');
  const std::wstring share = L"\\\\server\\share\\" + std::wstring(300, L'b');
  struct Case {
    std::wstring full;
    std::wstring path;
  };
  // The longest path that keeps its plain form, and one character more.
  const std::wstring longest = L"C:\\" + std::wstring(MAX_PATH - 1 - 3, L'p');
  const std::vector<Case> cases = {
      {L"C:\\pages\\in.html", L"C:\\pages\\in.html"},
      {longest, longest},
      {longest + L"q", L"\\\\?\\" + longest + L"q"},
      {folder, L"\\\\?\\" + folder},
      {share, L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'b')},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
      {L"\\\\?\\" + folder, L"\\\\?\\" + folder},
  };
  ASSERT_EQ(longest.size(), 259U);
  for (const Case& c : cases) {
    wchar_t path[platform::longest_path];
    ASSERT_TRUE(platform::long_path_form(c.full.c_str(), path, platform::longest_path));
    EXPECT_TRUE(path == c.path) << c.full.size();
  }
  wchar_t small[8];
  EXPECT_FALSE(platform::long_path_form(folder.c_str(), small, 8));
}

// The system's words for an error, as UTF-16.
std::wstring words_for(DWORD code) {
  wchar_t words[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                words, 512, nullptr);
  while (length > 0 &&
         (words[length - 1] == L'\r' || words[length - 1] == L'\n' || words[length - 1] == L' ')) {
    --length;
  }
  return {words, length};
}

// Runs the driver as main does, with `answers` as standard input and
// standard output into a file of the folder; standard error goes to a file
// too, or, with `errors_to_the_console`, to the process's own standard error,
// which a played console may stand for.
int run_driver(const TempDir& dir, const std::string& answers, bool errors_to_the_console) {
  write_bytes(dir.file("answers"), answers);
  const platform::FileHandle in = platform::open_for_reading(dir.file("answers").c_str()).file;
  const platform::FileHandle out = platform::open_for_writing(dir.file("stdout").c_str()).file;
  const platform::FileHandle err = errors_to_the_console
                                       ? platform::standard_error()
                                       : platform::open_for_writing(dir.file("stderr").c_str()).file;
  int status = 0;
  {
    StandardStreams streams(in, out, err);
    status = run_httplinks(streams);
  }
  for (platform::FileHandle file : {in, out}) platform::close_file(file);
  if (!errors_to_the_console) platform::close_file(err);
  return status;
}

TEST(ConsoleLines, AnErrorLineOnAConsoleShowsTheNameAsTypedAndTheSystemsWords) {
  TempDir dir;
  const PlayedConsole console_in_850(PlayedConsole::Stream::both, 850);
  EXPECT_EQ(run_driver(dir, dir.file("") + "\x82.html out.txt\n", true), 1);
  const std::wstring expected =
      error_line<wchar_t>(wide(dir.file("")) + L"\u00e9.html", words_for(no_such_file));
  EXPECT_TRUE(PlayedConsole::shown == expected) << PlayedConsole::shown.size() << " " << expected.size();
}

// A console that takes a few UTF-16 units a call gets the whole line, each
// unit once: the write goes on from the first unit not yet taken.
TEST(ConsoleLines, AConsoleThatTakesALineInPiecesShowsItWhole) {
  TempDir dir;
  const PlayedConsole in_pieces(PlayedConsole::Stream::both, 850, PlayedConsole::Writes::in_pieces);
  EXPECT_EQ(run_driver(dir, dir.file("") + "\x82.html out.txt\n", true), 1);
  const std::wstring expected =
      error_line<wchar_t>(wide(dir.file("")) + L"\u00e9.html", words_for(no_such_file));
  EXPECT_TRUE(PlayedConsole::shown == expected) << PlayedConsole::shown.size() << " " << expected.size();
  EXPECT_GT(PlayedConsole::writes_asked, 1);
}

// The system's description of every file, with its file ID changed by `alter`.
template <void (*alter)(FILE_ID_INFO&)>
BOOL WINAPI altered_ids(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
  const BOOL answered = platform::real_win32_calls.get_file_information(file, kind, information, size);
  if (answered != 0 && kind == FileIdInfo) alter(*static_cast<FILE_ID_INFO*>(information));
  return answered;
}

// Each file gets the same file ID on a volume of its own.
void one_id_on_many_volumes(FILE_ID_INFO& id) {
  static ULONGLONG volume = 0;
  id.VolumeSerialNumber = ++volume;
  std::fill(std::begin(id.FileId.Identifier), std::end(id.FileId.Identifier), BYTE{7});
}

// Each file gets a file ID of its own on one volume, whose lower 64 bits are
// those of every other, as a volume of 128-bit IDs may give.
void ids_apart_in_their_upper_half(FILE_ID_INFO& id) {
  static BYTE upper = 0;
  id.VolumeSerialNumber = 1;
  std::fill(std::begin(id.FileId.Identifier), std::end(id.FileId.Identifier), BYTE{7});
  std::end(id.FileId.Identifier)[-1] = ++upper;
}

// Files whose IDs differ only in their volume, or only in the upper half of
// the ID, are two files: the one is read, the other written.
TEST(SameFile, IdsThatDifferAnywhereAreTwoFiles) {
  for (const auto describe :
       {altered_ids<one_id_on_many_volumes>, altered_ids<ids_apart_in_their_upper_half>}) {
    TempDir dir;
    write_bytes(dir.file("in.html"), "<a href=\"http://a/\">A</a><p>");
    platform::win32_calls.get_file_information = describe;
    const int status = run_driver(dir, dir.file("in.html") + " " + dir.file("out.txt") + "\n", false);
    platform::win32_calls = platform::real_win32_calls;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_bytes(dir.file("stderr")), "");
    EXPECT_EQ(read_bytes(dir.file("out.txt")), "http://a/\tA\r\n");
  }
}

// A standard stream on the input. Standard output through a handle that
// may only append is still open for writing: the run is refused. Through a
// handle that may only read it writes nothing there: the list is written,
// and only the prompts fail. Standard error open for writing takes no line.
// Whichever it is, the input keeps its bytes.
TEST(SameFile, AStandardStreamOnTheInputNeverWritesIntoIt) {
  struct Case {
    const char* name;
    bool on_errors;  // the handle is standard error, else standard output
    DWORD access;
    const char* output;
    bool refused;
    bool list_written;
  };
  for (const Case& c : {Case{"output_append_only", false, FILE_APPEND_DATA, "out.txt", true, false},
                        Case{"output_read_only", false, GENERIC_READ, "out.txt", false, true},
                        Case{"errors_for_writing", true, GENERIC_WRITE, "missing\\out.txt", false, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string page = "<a href=\"http://a/\">A</a><p>";
    write_bytes(dir.file("in.html"), page);
    write_bytes(dir.file("answers"), dir.file("in.html") + " " + dir.file(c.output) + "\n");
    HANDLE on_input = CreateFileA(dir.file("in.html").c_str(), c.access, usual_sharing, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(on_input, INVALID_HANDLE_VALUE);
    const platform::FileHandle stream{reinterpret_cast<std::intptr_t>(on_input)};
    const platform::FileHandle in = platform::open_for_reading(dir.file("answers").c_str()).file;
    const platform::FileHandle out = platform::open_for_writing(dir.file("stdout").c_str()).file;
    const platform::FileHandle err = platform::open_for_writing(dir.file("stderr").c_str()).file;
    int status = 0;
    {
      StandardStreams streams(in, c.on_errors ? out : stream, c.on_errors ? stream : err);
      status = run_httplinks(streams);
    }
    CloseHandle(on_input);
    for (platform::FileHandle file : {in, out, err}) platform::close_file(file);
    EXPECT_EQ(status, 1);
    const std::string refusal = error_line(dir.file("in.html"), "input file is also the standard output");
    EXPECT_EQ(read_bytes(dir.file("stderr")) == refusal, c.refused) << read_bytes(dir.file("stderr"));
    EXPECT_EQ(std::filesystem::exists(dir.file("out.txt")), c.list_written);
    EXPECT_EQ(read_bytes(dir.file("in.html")), page);
  }
}

// GetFileType gives FILE_TYPE_UNKNOWN both for a file of no known type and
// for a call that failed.
DWORD WINAPI no_known_type(HANDLE /*file*/) { return FILE_TYPE_UNKNOWN; }

// A file of no known type is described as such, whatever error an earlier
// call left behind; only a failed call is an error.
TEST(Describe, AFileOfNoKnownTypeIsNoError) {
  TempDir dir;
  write_bytes(dir.file("file"), "");
  const platform::FileHandle file = platform::open_for_reading(dir.file("file").c_str()).file;
  platform::win32_calls.get_file_type = no_known_type;
  SetLastError(ERROR_ACCESS_DENIED);
  const platform::DescribeResult described = platform::describe_file(file);
  platform::win32_calls = platform::real_win32_calls;
  platform::close_file(file);
  EXPECT_FALSE(platform::is_error(described.error)) << described.error.code;
  EXPECT_EQ(described.info.kind, platform::FileKind::other);
}

// The process's standard handles set to files of a folder for as long as
// the object lives, so that a played console can stand for any of them.
class StandardHandles {
 public:
  explicit StandardHandles(const TempDir& dir)
      : earlier_{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                 GetStdHandle(STD_ERROR_HANDLE)} {
    write_bytes(dir.file("typed"), "");
    files_[0] = platform::open_for_reading(dir.file("typed").c_str()).file;
    files_[1] = platform::open_for_writing(dir.file("stdout").c_str()).file;
    files_[2] = platform::open_for_writing(dir.file("stderr").c_str()).file;
    for (int i = 0; i < 3; ++i) SetStdHandle(std_handle(i), native(files_[i]));
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;
  ~StandardHandles() {
    for (int i = 0; i < 3; ++i) {
      SetStdHandle(std_handle(i), earlier_[i]);
      platform::close_file(files_[i]);
    }
  }
  platform::FileHandle input() const { return files_[0]; }
  platform::FileHandle output() const { return files_[1]; }
  platform::FileHandle errors() const { return files_[2]; }

 private:
  static DWORD std_handle(int i) {
    constexpr DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return handles[i];
  }
  static HANDLE native(platform::FileHandle file) {
    return reinterpret_cast<HANDLE>(file.value);  // NOLINT(performance-no-int-to-ptr)
  }
  HANDLE earlier_[3];
  platform::FileHandle files_[3]{};
};

// The processes on the console: the program alone, or it and the prompt
// that started it.
DWORD WINAPI the_program_alone(LPDWORD processes, DWORD count) {
  if (count > 0) processes[0] = GetCurrentProcessId();
  return 1;
}
DWORD WINAPI the_program_and_its_prompt(LPDWORD processes, DWORD count) {
  for (DWORD i = 0; i < count && i < 2; ++i) processes[i] = GetCurrentProcessId() + i;
  return 2;
}

// What a run on played consoles shows and leaves.
struct ConsoleRun {
  int status;
  std::wstring shown;      // what the consoles took
  std::string out;         // what standard output's file took
  std::size_t typed_left;  // the typed transfers that no read took
};

// Runs the driver on the process's standard handles, with `consoles` of
// them played as consoles in the mode `flags`, alone on their console or
// not; each read of standard input takes the next of `typed`.
ConsoleRun run_on_consoles(PlayedConsole::Stream consoles, DWORD flags, bool alone,
                           const std::vector<std::string>& typed) {
  TempDir dir;
  ConsoleRun run{};
  {
    const StandardHandles handles(dir);
    FaultSeam faults;
    faults.script_reads(handles.input().value, typed);
    const PlayedConsole console(consoles, 1252, PlayedConsole::Writes::taken, flags);
    platform::win32_calls.get_console_process_list = alone ? the_program_alone : the_program_and_its_prompt;
    StandardStreams streams(handles.input(), handles.output(), handles.errors());
    run.status = run_httplinks(streams);
    run.shown = PlayedConsole::shown;
    run.typed_left = faults.replies_left(handles.input().value);
  }
  run.out = read_bytes(dir.file("stdout"));
  return run;
}

// A page and the answers that name it and a list, by their full paths.
struct ConsolePage {
  ConsolePage() { write_bytes(dir.file("in.html"), "<a href=\"http://a/\">A</a><p>"); }
  std::string answers() const { return dir.file("in.html") + " " + dir.file("out.txt"); }
  TempDir dir;
};

// Alone on its console, as after a double-click, the program ends with the
// list's full path and waits for Enter, also when a 0x1A ended the answers
// mid-line; with standard output in a file it neither waits nor writes a
// line into the file.
TEST(AloneOnAConsole, WaitsForEnterOnlyWhereStandardOutputIsTheConsoleToo) {
  const ConsolePage page;
  const std::wstring written = L"\n" + error_line<wchar_t>(wide(page.dir.file("out.txt")), L"links written");
  struct Case {
    const char* name;
    PlayedConsole::Stream consoles;
    std::string typed;
    std::string out;
    std::wstring shown;
    std::size_t typed_left;
  };
  for (const Case& c :
       {Case{"standard_output_in_a_file", PlayedConsole::Stream::input, page.answers() + "\r\n", prompts, L"",
             1},
        Case{"all_consoles", PlayedConsole::Stream::all, page.answers() + "\r\n",
             prompts + "Press Enter to close this window.", written, 0},
        Case{"all_consoles_and_a_mark_after_the_answers", PlayedConsole::Stream::all,
             page.answers() + " more\x1a\r\n", prompts + "Press Enter to close this window.", written, 0}}) {
    SCOPED_TRACE(c.name);
    const ConsoleRun run = run_on_consoles(c.consoles, 0, true, {c.typed, "\r\n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(std::string(run.shown.begin(), run.shown.end()), std::string(c.shown.begin(), c.shown.end()));
    EXPECT_EQ(run.typed_left, c.typed_left);
    EXPECT_EQ(read_bytes(page.dir.file("out.txt")), "http://a/\tA\r\n");
  }
}

// Whether the answer typed at the second prompt moved the cursor depends on
// the console's echo alone, not on its line input: with echo off, the
// prompt's line still holds the cursor, and the error line starts a line of
// its own.
TEST(ConsoleLines, AnErrorLineFollowsWhatTheConsoleEchoes) {
  const std::wstring line = error_line<wchar_t>(L"missing.html", words_for(no_such_file));
  struct Case {
    const char* name;
    DWORD flags;
    std::wstring shown;
  };
  for (const Case& c : {Case{"echo_and_line_input", ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT, line},
                        Case{"line_input_without_echo", ENABLE_LINE_INPUT, L"\n" + line}}) {
    SCOPED_TRACE(c.name);
    const ConsoleRun run =
        run_on_consoles(PlayedConsole::Stream::all, c.flags, false, {"missing.html\r\n", "out.txt\r\n"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::string(run.shown.begin(), run.shown.end()), std::string(c.shown.begin(), c.shown.end()));
  }
}

// On a console the system's words keep every letter, whatever the console's
// code page: they go to the console as UTF-16.
TEST(ConsoleLines, TheSystemsWordsKeepLettersThatTheConsolesCodePageLacks) {
  TempDir dir;
  const PlayedConsole console_in_850(PlayedConsole::Stream::both, 850);
  const PlayedWords russian(L"\u0424\u0430\u0439\u043b \u043d\u0435 \u043d\u0430\u0439\u0434\u0435\u043d.");
  EXPECT_EQ(run_driver(dir, dir.file("") + "nosuch.html out.txt\n", true), 1);
  const std::wstring expected =
      error_line<wchar_t>(wide(dir.file("")) + L"nosuch.html",
                          L"\u0424\u0430\u0439\u043b \u043d\u0435 \u043d\u0430\u0439\u0434\u0435\u043d.");
  EXPECT_TRUE(PlayedConsole::shown == expected) << PlayedConsole::shown.size() << " " << expected.size();
}

}  // namespace
