// Starts a program with the command line held in a file, as Windows starts a
// shortcut's target: the line reaches the program as written, which a Unix
// shell's words, quoted again by wine on their way in, could not give.
//
//   start_command_line FILE
//
// FILE holds the command line in UTF-8; the standard streams are passed on,
// and the exit status is the program's, or 1 when it could not be started.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::wstring wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

}  // namespace

int wmain(int count, wchar_t** words) {
  if (count != 2) {
    return 1;
  }
  std::ifstream file(words[1], std::ios::binary);
  std::string line{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  std::wstring command = wide(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process) == 0) {
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
