// The seam's decisions, the same on every system: each call is counted, then
// answered by the interruption, the planned fault, the scripted reply or the
// transfer limit, in that order, each decided by one function below.
#include "fault_seam.h"

#include <algorithm>
#include <array>
#include <map>

namespace fault_seam {

namespace {

struct Plan {
  Fault fault;
  std::size_t counted = 0;        // calls counted toward the fault
  bool fails_after_take = false;  // the call after a take on the fault's file fails
};

// The replies that stand in for the reads of one file, and the next one.
struct Script {
  std::vector<std::string> replies;
  std::size_t next = 0;
};

struct Seam {
  std::array<std::size_t, std::size(call_kinds)> counts{};
  std::vector<Plan> plans;
  std::optional<FaultHit> hit;
  std::size_t interruptions = 0;  // how often each interruptible call fails first
  std::size_t interrupted = 0;    // how often the call in hand has failed so far
  std::map<Call, std::vector<std::size_t>> limits;
  std::map<Call, std::size_t> next_limit;
  std::map<std::intptr_t, std::string> paths;
  std::map<std::intptr_t, Script> scripts;
};

Seam seam;

std::size_t index(Call call) { return static_cast<std::size_t>(call); }

Answer fail_with(int error) { return Answer{true, error, SIZE_MAX}; }

std::string path_of(std::intptr_t file) {
  const auto found = seam.paths.find(file);
  return found == seam.paths.end() ? std::string() : found->second;
}

// Each call that a signal may interrupt first fails as interrupted the
// chosen number of times in a row, and then goes ahead.
std::optional<Answer> interruption(Call call) {
  if (seam.interruptions == 0 || !kind_of(call).interruptible) return std::nullopt;
  if (seam.interrupted == seam.interruptions) {
    seam.interrupted = 0;
    return std::nullopt;
  }
  ++seam.interrupted;
  return fail_with(interrupted_error());
}

// What one plan makes of a call that it applies to: the call counts toward
// the plan, and the plan fails it, lets it take part of its bytes, or lets
// it pass.
std::optional<Answer> count_toward(Plan& plan, Call call, std::intptr_t file, const std::string& path) {
  const Fault& fault = plan.fault;
  if (plan.fails_after_take) {
    plan.fails_after_take = fault.from_then_on;
    return fail_with(fault.error);
  }
  ++plan.counted;
  if (plan.counted < fault.nth || (plan.counted > fault.nth && !fault.from_then_on)) return std::nullopt;
  if (!seam.hit) seam.hit = FaultHit{call, file, path};
  if (fault.take && *fault.take > 0) {
    plan.fails_after_take = true;
    return Answer{false, 0, *fault.take};
  }
  return fail_with(fault.error);
}

// What the planned faults make of a call of kind `call` on the file `path`:
// every plan for that kind of call and that file counts it, and the first
// planned that acts on it decides.
std::optional<Answer> planned(Call call, std::intptr_t file, const std::string& path) {
  std::optional<Answer> decided;
  for (Plan& plan : seam.plans) {
    if (plan.fault.call != call || (!plan.fault.path.empty() && plan.fault.path != path)) continue;
    const std::optional<Answer> answer = count_toward(plan, call, file, path);
    if (!decided) decided = answer;
  }
  return decided;
}

// The next scripted reply to a read of `file`, if its script has one left.
std::optional<Answer> scripted(Call call, std::intptr_t file) {
  if (call != Call::read) return std::nullopt;
  const auto found = seam.scripts.find(file);
  if (found == seam.scripts.end() || found->second.next == found->second.replies.size()) return std::nullopt;
  Script& script = found->second;
  return Answer{false, 0, SIZE_MAX, &script.replies[script.next++]};
}

// The transfer limit that applies to a call of kind `call`.
std::size_t transfer_limit(Call call) {
  const auto found = seam.limits.find(call);
  if (found == seam.limits.end() || found->second.empty()) return SIZE_MAX;
  const std::vector<std::size_t>& sizes = found->second;
  const std::size_t limit = sizes[seam.next_limit[call]++ % sizes.size()];
  return call == Call::read ? std::max<std::size_t>(limit, 1) : limit;
}

Answer decide(Call call, std::intptr_t file, const std::string& path) {
  ++seam.counts[index(call)];
  if (const std::optional<Answer> interrupted = interruption(call)) return *interrupted;
  const std::optional<Answer> fault = planned(call, file, path);
  if (fault && fault->fail) return *fault;
  if (const std::optional<Answer> reply = scripted(call, file)) return *reply;
  const std::size_t limit = transfer_limit(call);
  return Answer{false, 0, std::min(limit, fault ? fault->limit : SIZE_MAX)};
}

}  // namespace

Answer answer_named(Call call, const char* path) { return decide(call, no_file, path); }

Answer answer(Call call, std::intptr_t file) { return decide(call, file, path_of(file)); }

void opened(std::intptr_t file, const char* path) { seam.paths[file] = path; }

void duplicated(std::intptr_t file, std::intptr_t copy) {
  const std::string path = path_of(file);
  if (!path.empty()) seam.paths[copy] = path;
}

void closed(std::intptr_t file) { seam.paths.erase(file); }

}  // namespace fault_seam

FaultSeam::FaultSeam() {
  fault_seam::seam = fault_seam::Seam{};
  fault_seam::install_hooks();
}

FaultSeam::~FaultSeam() {
  fault_seam::remove_hooks();
  fault_seam::seam = fault_seam::Seam{};
}

void FaultSeam::plan(const Fault& fault) { fault_seam::seam.plans.push_back(fault_seam::Plan{fault}); }

void FaultSeam::limit_transfers(Call call, std::vector<std::size_t> sizes) {
  fault_seam::seam.limits[call] = std::move(sizes);
}

void FaultSeam::interrupt_every_call(std::size_t times) { fault_seam::seam.interruptions = times; }

void FaultSeam::script_reads(std::intptr_t file, std::vector<std::string> replies) {
  fault_seam::seam.scripts[file] = fault_seam::Script{std::move(replies)};
}

std::size_t FaultSeam::replies_left(std::intptr_t file) const {
  const auto found = fault_seam::seam.scripts.find(file);
  return found == fault_seam::seam.scripts.end() ? 0 : found->second.replies.size() - found->second.next;
}

std::size_t FaultSeam::calls(Call call) const { return fault_seam::seam.counts[fault_seam::index(call)]; }

std::optional<FaultHit> FaultSeam::hit() const { return fault_seam::seam.hit; }
