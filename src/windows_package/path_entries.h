// The entries of a PATH value for the installer's PATH helper: whether a
// folder is one of them, and the value with the folder added at its end or
// taken out again, so that an install and an uninstall give back the value
// that was there, byte for byte.
#pragma once

#include <cstddef>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

// The most characters that an environment variable, PATH among them, holds.
inline constexpr std::size_t longest_path_value = 32767;

// Windows compares the folders of PATH without regard to case.
inline bool same_folder(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) {
      return false;
    }
  }
  return true;
}

// A folder written with a `\` at its end is the folder without it.
inline std::wstring_view without_final_backslash(std::wstring_view folder) {
  while (folder.size() > 1 && folder.back() == L'\\') {
    folder.remove_suffix(1);
  }
  return folder;
}

// Where the last entry for which `names_folder(entry)` holds starts, or npos
// when none does.
template <typename Test>
std::size_t last_entry_where(std::wstring_view path, Test names_folder) {
  std::size_t found = std::wstring_view::npos;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring_view::npos) {
      end = path.size();
    }
    if (names_folder(path.substr(start, end - start))) {
      found = start;
    }
    start = end + 1;
  }
  return found;
}

// Where the last entry written as `folder` starts, or npos when none is.
inline std::size_t last_entry(std::wstring_view path, std::wstring_view folder) {
  return last_entry_where(path, [&](std::wstring_view entry) { return same_folder(entry, folder); });
}

// Whether an entry names `folder`, as written or, once `expand` has replaced
// its %VARIABLES%, with or without a final `\`.
template <typename Expand>
bool has_entry(std::wstring_view path, std::wstring_view folder, Expand expand) {
  const std::wstring_view wanted = without_final_backslash(folder);
  return last_entry_where(path, [&](std::wstring_view entry) {
           return same_folder(without_final_backslash(entry), wanted) ||
                  same_folder(without_final_backslash(expand(entry)), wanted);
         }) != std::wstring_view::npos;
}

// The value with `folder` as its last entry: after a `;`, unless the value
// is empty or ends in one already.
inline std::wstring with_entry(std::wstring_view path, std::wstring_view folder) {
  std::wstring added(path);
  if (!added.empty() && added.back() != L';') {
    added += L';';
  }
  return added.append(folder);
}

// Whether with_entry puts a `;` before the folder.
inline bool adds_separator(std::wstring_view path) { return !path.empty() && path.back() != L';'; }

// The value with the last entry written as `folder` taken out, with the `;`
// that with_entry put before it when `separator_added`; nothing when no
// entry is the folder.
inline std::optional<std::wstring> without_entry(std::wstring_view path, std::wstring_view folder,
                                                 bool separator_added) {
  const std::size_t start = last_entry(path, folder);
  if (start == std::wstring_view::npos) {
    return std::nullopt;
  }
  std::wstring taken(path);
  if (start > 0 && separator_added) {
    taken.erase(start - 1, folder.size() + 1);
  } else if (start > 0) {
    taken.erase(start, folder.size());
  } else {
    taken.erase(0, folder.size() < taken.size() ? folder.size() + 1 : folder.size());
  }
  return taken;
}
