// A fault-injecting system layer for the tests: it takes the place of the
// real calls under the file layer, passes each call on to the real one, and
// answers the calls chosen by the test with a fault instead.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

enum class Call { open, read, write, close, fstat, ftruncate };

// How one scripted call is answered.
struct Step {
  std::size_t take;  // bytes the call moves, at most those asked for
  int error;         // when not 0, the call moves nothing and fails with it
};

inline Step take_bytes(std::size_t count) { return Step{count, 0}; }
inline Step fail_with(int error) { return Step{0, error}; }

// The Nth call of a kind, counted from 1, fails with `error`; with `take`, a
// read or write first moves that many bytes and the call after it fails.
// With a `path`, only calls on the file opened by that name are counted.
struct Fault {
  Call call;
  std::size_t nth;
  int error;
  bool from_then_on = false;
  std::optional<std::size_t> take;
  std::string path;
};

// Where a planned fault landed: the file's name, or "" for a file that the
// layer did not see opened, such as standard input.
struct FaultHit {
  Call call;
  int fd;
  std::string path;
};

class SystemFaults {
 public:
  SystemFaults();
  SystemFaults(const SystemFaults&) = delete;
  SystemFaults& operator=(const SystemFaults&) = delete;
  ~SystemFaults();

  // The next calls of the kind are answered by the steps, in order.
  void script(Call call, std::initializer_list<Step> steps);
  void plan(const Fault& fault);
  // Every call first fails with EINTR, then gives its ordinary result.
  void interrupt_every_call();
  // Reads move at most the given counts, taken in turn and repeated.
  void cut_reads(std::vector<std::size_t> sizes);

  std::size_t calls(Call call) const;
  std::optional<FaultHit> hit() const;
};
