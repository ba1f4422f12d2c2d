// The fault-injecting system layer: one table entry per call, each counting
// its calls and consulting the test's plan before calling the real one.
#include "system_faults.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <map>

#include "textio/posix_calls.h"

namespace {

// `counts` and `scripts` have one slot per kind of call, found by the value of `Call`. `paths`
// remembers the name under which each open descriptor was opened.
struct Layer {
  std::array<std::size_t, 6> counts{};
  std::array<std::deque<Step>, 6> scripts;
  std::optional<Fault> fault;
  std::size_t fault_count = 0;  // calls counted toward the planned fault
  bool fail_next_on_fault_file = false;
  std::optional<FaultHit> hit;
  bool interrupt = false;
  bool interrupted_last = false;
  std::vector<std::size_t> read_cuts;
  std::size_t next_cut = 0;
  std::map<int, std::string> paths;
};

// Shared by the whole process, because the table's entries are plain functions that receive no
// object.
Layer layer;

std::size_t index(Call call) { return static_cast<std::size_t>(call); }

std::string path_of(int fd) {
  const auto found = layer.paths.find(fd);
  // A descriptor not opened through this layer, such as a standard stream, has an empty name.
  return found == layer.paths.end() ? std::string() : found->second;
}

// What a call does instead of its ordinary work.
struct Answer {
  bool fail = false;
  int error = 0;
  std::optional<std::size_t> take;
};

Answer fail_answer(int error) { return Answer{true, error, std::nullopt}; }

// Decides how the call of kind `call` on `fd` (or on `path`, for an open) is answered.
Answer answer_for(Call call, int fd, const std::string& path) {
  // Counted before anything is decided, so calls that are made to fail count too.
  ++layer.counts[index(call)];
  if (layer.interrupt) {
    // Calls of all kinds share this switch: the first, third and fifth fail with EINTR and those
    // between go on, so a call retried at once gets through.
    layer.interrupted_last = !layer.interrupted_last;
    if (layer.interrupted_last) {
      return fail_answer(EINTR);
    }
  }
  std::deque<Step>& script = layer.scripts[index(call)];
  // Scripted steps come before the plan, and a call that uses one up does not count toward the
  // planned fault.
  if (!script.empty()) {
    const Step step = script.front();
    script.pop_front();
    return step.error != 0 ? fail_answer(step.error) : Answer{false, 0, step.take};
  }
  if (!layer.fault || layer.fault->call != call) {
    return Answer{};
  }
  const Fault& fault = *layer.fault;
  const std::string& file = call == Call::open ? path : path_of(fd);
  if (!fault.path.empty() && file != fault.path) {
    return Answer{};
  }
  // Follows a transfer that was cut short: the next matching call fails, and later ones too if the
  // fault lasts.
  if (layer.fail_next_on_fault_file) {
    layer.fail_next_on_fault_file = fault.from_then_on;
    return fail_answer(fault.error);
  }
  ++layer.fault_count;
  // With `nth` 3, matching calls 1 and 2 pass and 3 is hit; from 4 on they pass again unless
  // `from_then_on` is set.
  if (layer.fault_count < fault.nth || (layer.fault_count > fault.nth && !fault.from_then_on)) {
    return Answer{};
  }
  if (!layer.hit) {
    layer.hit = FaultHit{call, fd, file};
  }
  // With `nth` 2 and `take` 10, the second write moves at most 10 bytes and the third fails. A
  // `take` of 0 fails at once.
  if (fault.take && *fault.take > 0) {
    layer.fail_next_on_fault_file = true;
    return Answer{false, 0, fault.take};
  }
  return fail_answer(fault.error);
}

template <typename Result>
Result failing(int error) {
  errno = error;
  return static_cast<Result>(-1);
}

int faulty_open(const char* path, int flags, mode_t mode) {
  const Answer answer = answer_for(Call::open, -1, path);
  if (answer.fail) return failing<int>(answer.error);
  const int fd = platform::real_posix_calls.open(path, flags, mode);
  // Kept exactly as the caller spelled it, and a fault's path must match that spelling.
  if (fd >= 0) layer.paths[fd] = path;
  return fd;
}

std::size_t cut(std::size_t size) {
  if (layer.read_cuts.empty()) return size;
  // The sizes repeat in turn: 1 and 4 give limits of 1, 4, 1, 4. A limit of 0 is raised to 1,
  // since a read of nothing would look like the end of the file.
  const std::size_t limit = layer.read_cuts[layer.next_cut++ % layer.read_cuts.size()];
  return std::min(size, std::max<std::size_t>(limit, 1));
}

ssize_t faulty_read(int fd, void* dest, size_t size) {
  const Answer answer = answer_for(Call::read, fd, "");
  if (answer.fail) return failing<ssize_t>(answer.error);
  return platform::real_posix_calls.read(fd, dest, std::min(cut(size), answer.take.value_or(size)));
}

ssize_t faulty_write(int fd, const void* source, size_t size) {
  const Answer answer = answer_for(Call::write, fd, "");
  if (answer.fail) return failing<ssize_t>(answer.error);
  return platform::real_posix_calls.write(fd, source, std::min(size, answer.take.value_or(size)));
}

int faulty_close(int fd) {
  const Answer answer = answer_for(Call::close, fd, "");
  // The system may hand the same number to the next open, which must not inherit this name.
  layer.paths.erase(fd);
  // Linux releases the descriptor whatever close reports, so a failed close
  // still closes it.
  const int result = platform::real_posix_calls.close(fd);
  return answer.fail ? failing<int>(answer.error) : result;
}

int faulty_fstat(int fd, struct stat* status) {
  const Answer answer = answer_for(Call::fstat, fd, "");
  if (answer.fail) return failing<int>(answer.error);
  return platform::real_posix_calls.fstat(fd, status);
}

int faulty_ftruncate(int fd, off_t length) {
  const Answer answer = answer_for(Call::ftruncate, fd, "");
  if (answer.fail) return failing<int>(answer.error);
  return platform::real_posix_calls.ftruncate(fd, length);
}

}  // namespace

// Starts from a fresh state and a full copy of the real table, so entries not replaced below keep
// working. As the state is shared, one object at a time can be in use.
SystemFaults::SystemFaults() {
  layer = Layer{};
  platform::posix_calls = platform::real_posix_calls;
  platform::posix_calls.open = faulty_open;
  platform::posix_calls.read = faulty_read;
  platform::posix_calls.write = faulty_write;
  platform::posix_calls.close = faulty_close;
  platform::posix_calls.fstat = faulty_fstat;
  platform::posix_calls.ftruncate = faulty_ftruncate;
}

SystemFaults::~SystemFaults() {
  platform::posix_calls = platform::real_posix_calls;
  layer = Layer{};
}

void SystemFaults::script(Call call, std::initializer_list<Step> steps) {
  // Replaces any steps still left for this kind of call.
  layer.scripts[index(call)].assign(steps.begin(), steps.end());
}

// Calls made before any plan is set do not count toward its `nth`.
void SystemFaults::plan(const Fault& fault) { layer.fault = fault; }

void SystemFaults::interrupt_every_call() { layer.interrupt = true; }

void SystemFaults::cut_reads(std::vector<std::size_t> sizes) { layer.read_cuts = std::move(sizes); }

std::size_t SystemFaults::calls(Call call) const { return layer.counts[index(call)]; }

std::optional<FaultHit> SystemFaults::hit() const { return layer.hit; }
