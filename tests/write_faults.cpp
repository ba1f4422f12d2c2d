// Scripted results for the write system call under the file layer.
#include "write_faults.h"

#include <algorithm>
#include <cerrno>
#include <deque>

#include "textio/posix_calls.h"

namespace {

// Installs scripted_write in the file layer's call table and feeds it steps from one shared queue,
// so only one script can be live at a time.
std::deque<WriteStep> script;
std::size_t call_count = 0;

ssize_t scripted_write(int fd, const void* source, size_t size) {
  ++call_count;
  if (script.empty()) {
    return platform::real_posix_calls.write(fd, source, size);
  }
  const WriteStep step = script.front();
  script.pop_front();
  if (step.error != 0) {
    errno = step.error;
    return -1;
  }
  // With take 3 and 10 bytes offered, 3 bytes really reach the file and 3 is returned.
  return platform::real_posix_calls.write(fd, source, std::min(step.take, size));
}

}  // namespace

ScriptedWrites::ScriptedWrites(std::initializer_list<WriteStep> steps) {
  script.assign(steps.begin(), steps.end());
  // Reset only here, so calls() still answers after the object is gone.
  call_count = 0;
  platform::posix_calls.write = scripted_write;
}

ScriptedWrites::~ScriptedWrites() {
  platform::posix_calls.write = platform::real_posix_calls.write;
  script.clear();
}

std::size_t ScriptedWrites::calls() { return call_count; }
