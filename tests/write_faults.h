// Scripted results for the write system call under the file layer: each step
// answers one call, and once the script is used up the real call answers.
#pragma once

#include <cstddef>
#include <initializer_list>

struct WriteStep {
  std::size_t take;  // bytes the call takes, at most those offered
  int error;         // when not 0, the call takes nothing and fails with it
};

inline WriteStep take_bytes(std::size_t count) { return WriteStep{count, 0}; }
inline WriteStep fail_with(int error) { return WriteStep{0, error}; }

// Puts the script in place of the write call for the life of the object.
class ScriptedWrites {
 public:
  explicit ScriptedWrites(std::initializer_list<WriteStep> steps);
  ScriptedWrites(const ScriptedWrites&) = delete;
  ScriptedWrites& operator=(const ScriptedWrites&) = delete;
  ~ScriptedWrites();

  // How many write calls the script has answered or passed on.
  static std::size_t calls();
};
