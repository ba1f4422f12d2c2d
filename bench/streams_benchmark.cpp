// Micro-benchmarks of the inner loops: the scan over a page in a temporary
// folder, the bounded read alone, and the output stream's writes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "extract/extract_links.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

// A scratch folder with a page of about 4 MB, removed at exit.
class PageFolder {
 public:
  PageFolder() {
    // mkdtemp writes the chosen letters over the X's in place, so the pattern must be a modifiable
    // string, and afterwards it holds the folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "httplinks-bench-XXXXXX").string();
    folder_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::filesystem::temp_directory_path().string();
    std::ofstream out(page(), std::ios::binary);
    const std::string block =
        "<div class=\"row\" id=\"r1\"><p>Some <em>text</em> of the page, <span "
        "title=\"note\">marked</span>.</p>\r\n"
        "<img src=\"/img/1.png\" alt=\"picture\" width=\"20\">\r\n"
        "<a class=\"ext\" href=\"http://example.com/a/long/path.html\">A link</a></div>\r\n";
    // Whole blocks only: the page ends at the first multiple of the block's size that reaches
    // 4,000,000 bytes, so page_size() asks the file system for the true length.
    for (std::size_t written = 0; written < 4'000'000; written += block.size()) out << block;
  }
  // A copy would remove the folder in its destructor while the other object still used it.
  PageFolder(const PageFolder&) = delete;
  PageFolder& operator=(const PageFolder&) = delete;
  ~PageFolder() { std::filesystem::remove_all(folder_); }

  std::string page() const { return folder_ + "/page.html"; }
  std::string links() const { return folder_ + "/links.txt"; }
  std::size_t page_size() const { return std::filesystem::file_size(page()); }

 private:
  std::string folder_;
};

const PageFolder& folder() {
  static const PageFolder instance;
  return instance;
}

// A scan runs its input to the end, so each iteration opens the page afresh and empties the list;
// the time includes both.
void BM_ExtractLinks(benchmark::State& state) {
  for (auto _ : state) {
    TextInputFile input(folder().page().c_str());
    TextOutputFile output = open_output(folder().links().c_str());
    empty_output(output);
    extract_links(input, output);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder().page_size()));
}
BENCHMARK(BM_ExtractLinks)->Unit(benchmark::kMillisecond);

// A read leaves its delimiter unread, so the two must differ: the read up to '<' carries the
// position past the quote where the first one stopped. With one delimiter the loop would stay
// there forever.
void BM_ReadUntil(benchmark::State& state) {
  char chunk[256];
  for (auto _ : state) {
    TextInputFile input(folder().page().c_str());
    while (!at_end(input)) {
      read_until(input, chunk, sizeof chunk, '"');
      read_until(input, chunk, sizeof chunk, '<');
      benchmark::DoNotOptimize(chunk);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(folder().page_size()));
}
BENCHMARK(BM_ReadUntil)->Unit(benchmark::kMillisecond);

// A record is 58 characters, two of them line feeds written as CR LF: 60 bytes, or 600,000 an
// iteration. The line feed inside the text makes write_text convert in mid-string.
void BM_WriteRecords(benchmark::State& state) {
  for (auto _ : state) {
    TextOutputFile output = open_output(folder().links().c_str());
    empty_output(output);
    for (int i = 0; i < 10'000; ++i) {
      write_text(output, "http://example.com/a/long/path.html");
      write_text(output, "\t");
      write_text(output, "A link over\ntwo lines");
      write_char(output, '\n');
    }
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

}  // namespace
