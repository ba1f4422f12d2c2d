// One scratch folder for the whole fuzzing process.
#pragma once

#include <string>

#include "test_files.h"

inline std::string scratch_file(const char* name) {
  static const TempDir folder;
  return folder.file(name);
}
