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

// Where the last entry that names `folder` starts, or npos when none does.
inline std::size_t last_entry(std::wstring_view path, std::wstring_view folder) {
  std::size_t found = std::wstring_view::npos;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring_view::npos) {
      end = path.size();
    }
    if (same_folder(path.substr(start, end - start), folder)) {
      found = start;
    }
    start = end + 1;
  }
  return found;
}

inline bool has_entry(std::wstring_view path, std::wstring_view folder) {
  return last_entry(path, folder) != std::wstring_view::npos;
}

// The value with `folder` as its last entry: after a `;`, or alone in an
// empty value.
inline std::wstring with_entry(std::wstring_view path, std::wstring_view folder) {
  std::wstring added(path);
  if (!added.empty()) {
    added += L';';
  }
  return added.append(folder);
}

// The value with the last entry that names `folder` taken out, with the `;`
// that with_entry put before it; nothing when no entry names it.
inline std::optional<std::wstring> without_entry(std::wstring_view path, std::wstring_view folder) {
  const std::size_t start = last_entry(path, folder);
  if (start == std::wstring_view::npos) {
    return std::nullopt;
  }
  std::wstring taken(path);
  if (start > 0) {
    taken.erase(start - 1, folder.size() + 1);
  } else {
    taken.erase(0, folder.size() < taken.size() ? folder.size() + 1 : folder.size());
  }
  return taken;
}
