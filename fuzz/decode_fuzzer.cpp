// Input decoding: for any bytes, cut into transfers of any sizes, the bounded
// reads store what the simple model stores, with the same flags, whichever
// way the decoder copies.
#include "fuzzed_data.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fault_seam.h"
#include "fuzz_files.h"
#include "text_model.h"
#include "textio/decode_copy.h"
#include "textio/text_input_file.h"

namespace {

struct ReadOp {
  std::size_t limit;
  char delimiter;
};

// Runs the reads over the file and checks each against the model.
void check_reads(const std::string& name, const std::string& bytes, const std::vector<ReadOp>& ops,
                 std::vector<std::size_t> cuts) {
  ModelStream model{decoded(bytes)};
  TextInputFile input(name.c_str());
  FaultSeam faults;
  faults.limit_transfers(Call::read, std::move(cuts));
  char dest[400];
  for (std::size_t i = 0; !model.failed || i < ops.size(); ++i) {
    // After the chosen reads, one character at a time to the end, with a
    // delimiter that the next character is not.
    const char next = model.position < model.chars.size() ? model.chars[model.position] : '\0';
    const ReadOp op = i < ops.size() ? ops[i] : ReadOp{2, static_cast<char>(next ^ 1)};
    std::memset(dest, '?', sizeof dest);
    read_until(input, dest, op.limit, op.delimiter);
    const std::string stored = model_read(model, op.limit, op.delimiter);
    const bool stores_terminator = op.limit > 0;
    if ((stores_terminator &&
         (std::memcmp(dest, stored.data(), stored.size()) != 0 || dest[stored.size()] != '\0')) ||
        stream_state(input).end_of_file != model.end_of_file || stream_state(input).failed != model.failed ||
        stream_state(input).bad) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedData provider(data, size);
  std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& cut : cuts) cut = provider.ConsumeIntegralInRange<std::size_t>(1, 600);
  std::vector<ReadOp> ops(provider.ConsumeIntegralInRange<std::size_t>(0, 16));
  for (ReadOp& op : ops) {
    op = ReadOp{provider.ConsumeIntegralInRange<std::size_t>(0, 300), provider.ConsumeIntegral<char>()};
  }
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  const std::string name = scratch_file("decode.html");
  write_bytes(name, bytes);
  // With the decoder's copy by blocks, where the processor has it, and by runs.
  for (const CopyWidth limit : {CopyWidth::by_blocks, CopyWidth::by_runs}) {
    copy_width_limit = limit;
    check_reads(name, bytes, ops, {});
    check_reads(name, bytes, ops, cuts);
  }
  copy_width_limit = CopyWidth::by_blocks;
  return 0;
}
