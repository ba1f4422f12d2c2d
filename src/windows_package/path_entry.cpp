// The installer's PATH helper: adds the program's folder to the user's or the
// system's PATH in the registry, or takes it out again, keeping the rest of
// the value and its type as they are, whatever its length.
//
//   httplinks-path add user|system FOLDER
//   httplinks-path remove user|system FOLDER [created] [joined]
//
// An entry names the folder on add also with a final `\` or with
// %VARIABLES% that expand to it; remove takes out the entry as add wrote it,
// with the `;` before it unless the add was `joined`, and deletes a value
// left empty that the add `created`.
//
// Exit status: 0 the value was changed, 5 it was changed with no `;` added
// (add; the value ended in one), 4 it was created (add; there was no value),
// 2 nothing to do (the folder is on PATH already, or not on it), 3 the value
// would grow past what PATH may hold (nothing changed), 1 any other failure.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "windows_package/path_entries.h"

namespace {

constexpr int changed = 0;
constexpr int failure = 1;
constexpr int nothing_to_do = 2;
constexpr int too_long = 3;
constexpr int created = 4;
constexpr int joined = 5;

const wchar_t* const value_name = L"Path";

// A PATH value as the registry holds it; no type means no value.
struct PathValue {
  DWORD type = REG_NONE;
  std::wstring text;
};

// The environment key of the user or of the system, open for reading and writing.
HKEY open_environment(const wchar_t* scope) {
  const bool system = std::wcscmp(scope, L"system") == 0;
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(
      system ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
      system ? L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment" : L"Environment", 0,
      KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  return opened == ERROR_SUCCESS ? key : nullptr;
}

// The value, or nothing when it cannot be read or is no string.
std::optional<PathValue> read_value(HKEY key) {
  PathValue value;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, value_name, nullptr, &value.type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    return PathValue{};
  }
  if (status != ERROR_SUCCESS || (value.type != REG_SZ && value.type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  value.text.resize(size / sizeof(wchar_t) + 1);
  size = static_cast<DWORD>(value.text.size() * sizeof(wchar_t));
  status = RegQueryValueExW(key, value_name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.text.data()),
                            &size);
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.text.resize(size / sizeof(wchar_t));
  while (!value.text.empty() && value.text.back() == L'\0') {
    value.text.pop_back();
  }
  return value;
}

bool write_value(HKEY key, DWORD type, const std::wstring& text) {
  const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, value_name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), size) ==
         ERROR_SUCCESS;
}

// Tells running programs, Explorer among them, that the environment changed.
void announce_change() {
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
}

// An entry with its %VARIABLES% replaced, as the system reads PATH; an entry
// that cannot be expanded stays as it is.
std::wstring expanded(std::wstring_view entry) {
  std::wstring text(entry);
  std::wstring result(longest_path_value + 1, L'\0');
  const DWORD length =
      ExpandEnvironmentStringsW(text.c_str(), result.data(), static_cast<DWORD>(result.size()));
  if (length == 0 || length > result.size()) {
    return text;
  }
  result.resize(length - 1);
  return result;
}

int add(HKEY key, const std::wstring& folder) {
  const std::optional<PathValue> value = read_value(key);
  if (!value) {
    return failure;
  }
  if (has_entry(value->text, folder, expanded)) {
    return nothing_to_do;
  }
  const std::wstring added = with_entry(value->text, folder);
  if (added.size() > longest_path_value) {
    return too_long;
  }
  const bool had_value = value->type != REG_NONE;
  if (!write_value(key, had_value ? value->type : REG_EXPAND_SZ, added)) {
    return failure;
  }
  if (!had_value) {
    return created;
  }
  return adds_separator(value->text) ? changed : joined;
}

int remove(HKEY key, const std::wstring& folder, bool value_was_created, bool separator_added) {
  const std::optional<PathValue> value = read_value(key);
  if (!value) {
    return failure;
  }
  const std::optional<std::wstring> taken = without_entry(value->text, folder, separator_added);
  if (!taken) {
    return nothing_to_do;
  }
  if (taken->empty() && value_was_created) {
    return RegDeleteValueW(key, value_name) == ERROR_SUCCESS ? changed : failure;
  }
  return write_value(key, value->type, *taken) ? changed : failure;
}

// Whether one of the words after the folder is `word`.
bool has_word(int count, wchar_t** words, const wchar_t* word) {
  for (int i = 4; i < count; ++i) {
    if (std::wcscmp(words[i], word) == 0) {
      return true;
    }
  }
  return false;
}

int run(int count, wchar_t** words) {
  if (count < 4) {
    return failure;
  }
  HKEY key = open_environment(words[2]);
  if (key == nullptr) {
    return failure;
  }
  const std::wstring folder = words[3];
  int status = failure;
  if (std::wcscmp(words[1], L"add") == 0) {
    status = add(key, folder);
  } else if (std::wcscmp(words[1], L"remove") == 0) {
    status = remove(key, folder, has_word(count, words, L"created"), !has_word(count, words, L"joined"));
  }
  RegCloseKey(key);
  if (status == changed || status == created || status == joined) {
    announce_change();
  }
  return status;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) {
    return failure;
  }
  const int status = run(count, words);
  LocalFree(words);
  return status;
}
