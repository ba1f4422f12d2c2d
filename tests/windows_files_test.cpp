// The files on Windows: the sharing that lets other programs use both files
// while the tool has them open, and names converted from the code page they
// were typed in, long paths included.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "expected.h"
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

TEST(Names, ATypedNameIsReadInTheConsolesCodePage) {
  TempDir dir;
  write_wide(wide(dir.file("")) + L"\u00e9.html", "typed");
  const PlayedConsole console(PlayedConsole::Stream::input, 850);  // where 0x82 is an e with an acute accent
  TextInputFile input = open_input((dir.file("") + "\x82.html").c_str());
  EXPECT_TRUE(stream_state(input) == clear);
  EXPECT_EQ(read_all(input), "typed");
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
    std::string letter;  // an e with an acute accent, as the source writes it
  };
  for (const Case& c : {Case{"utf8_from_a_file", FILE_TYPE_DISK, 850, "\xc3\xa9"},
                        Case{"ansi_from_a_file", FILE_TYPE_DISK, 850, "\xe9"},
                        Case{"utf8_from_a_pipe", FILE_TYPE_PIPE, 850, "\xc3\xa9"},
                        Case{"console_page_from_a_pipe", FILE_TYPE_PIPE, 850, "\x82"},
                        Case{"ansi_from_a_pipe_without_a_console", FILE_TYPE_PIPE, 0, "\xe9"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_wide(wide(dir.file("")) + L"\u00e9.html", "found");
    const PlayedConsole no_console(PlayedConsole::Stream::none, CP_ACP);
    const PlayedStandardInput input(c.input, c.console_output_page, 1252);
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
  const std::vector<Case> cases = {
      {L"C:\\pages\\in.html", L"C:\\pages\\in.html"},
      {folder, L"\\\\?\\" + folder},
      {share, L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'b')},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
      {L"\\\\?\\" + folder, L"\\\\?\\" + folder},
  };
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

// Every file described gets the same file ID on a volume of its own.
BOOL WINAPI one_id_on_many_volumes(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                   DWORD size) {
  static ULONGLONG volume = 0;
  const BOOL answered = platform::real_win32_calls.get_file_information(file, kind, information, size);
  if (answered != 0 && kind == FileIdInfo) {
    auto* id = static_cast<FILE_ID_INFO*>(information);
    id->VolumeSerialNumber = ++volume;
    std::fill(std::begin(id->FileId.Identifier), std::end(id->FileId.Identifier), BYTE{7});
  }
  return answered;
}

// Files with one ID on two volumes are two files: the one is read, the other
// written.
TEST(SameFile, OneIdOnTwoVolumesIsTwoFiles) {
  TempDir dir;
  write_bytes(dir.file("in.html"), "<a href=\"http://a/\">A</a><p>");
  platform::win32_calls.get_file_information = one_id_on_many_volumes;
  const int status = run_driver(dir, dir.file("in.html") + " " + dir.file("out.txt") + "\n", false);
  platform::win32_calls = platform::real_win32_calls;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_bytes(dir.file("stderr")), "");
  EXPECT_EQ(read_bytes(dir.file("out.txt")), "http://a/\tA\r\n");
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
