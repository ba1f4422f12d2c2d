// The scanner: for any bytes, read in whole transfers and again cut into
// transfers of any sizes, the link list equals that of a simple model of the
// scan over the whole input in memory, and every record it holds has the
// form of a link list record.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extract/extract_links.h"
#include "fault_seam.h"
#include "fuzz_files.h"
#include "fuzzed_data.h"
#include "text_model.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Checks the form of a record as the model builds it: a record cannot be
// split back out of the file, since an address may hold a TAB or a line feed.
void check_record_form(const std::string& address, const std::string& text) {
  require(address.rfind("http://", 0) == 0);
  require(address.find_first_of(std::string("\"<\0", 3)) == std::string::npos);
  require(text.find_first_of(std::string("<\0", 2)) == std::string::npos);
  require(text.find('\n') == std::string::npos);
  require(address.size() + text.size() + 3 <= chunk_limit - 1);
}

// The record a chunk yields, or "" when it holds no complete link.
std::string model_record(const std::string& stored) {
  const std::string chunk = stored.substr(0, stored.find('\0'));
  const std::size_t start = chunk.find("\"http://");
  if (start == std::string::npos) return "";
  const std::size_t closing = chunk.find('"', start + 1);
  if (closing == std::string::npos) return "";
  const std::size_t tag_end = chunk.find('>', closing + 1);
  if (tag_end == std::string::npos) return "";
  const std::string address = chunk.substr(start + 1, closing - start - 1);
  std::string text = chunk.substr(tag_end + 1);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  check_record_form(address, text);
  return address + "\t" + text + "\n";
}

std::string model_link_list(const std::string& bytes) {
  ModelStream input{decoded(bytes)};
  std::string links;
  for (;;) {
    model_read(input, chunk_limit, '"');
    const std::string chunk = model_read(input, chunk_limit, '<');
    if (input.end_of_file) return encoded(links);
    links += model_record(chunk);
  }
}

// Scans the page `in` into `out` with its reads cut as `cuts` says (none:
// whole transfers), and checks the list against the model's.
void check_scan(const std::string& in, const std::string& out, const std::string& bytes,
                std::vector<std::size_t> cuts) {
  {
    FaultSeam faults;
    faults.limit_transfers(Call::read, std::move(cuts));
    TextInputFile input(in.c_str());
    TextOutputFile output = open_output(out.c_str());
    empty_output(output);
    extract_links(input, output);
  }
  require(read_bytes(out) == model_link_list(bytes));
}

}  // namespace

// The input's last bytes choose up to eight read sizes, taken in turn; the
// rest is the page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedData provider(data, size);
  std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& cut : cuts) cut = provider.ConsumeIntegralInRange<std::size_t>(1, 600);
  const std::string bytes = provider.ConsumeRemainingBytesAsString();
  const std::string in = scratch_file("scan.html");
  const std::string out = scratch_file("links.txt");
  write_bytes(in, bytes);
  check_scan(in, out, bytes, {});
  if (!cuts.empty()) check_scan(in, out, bytes, cuts);
  return 0;
}
