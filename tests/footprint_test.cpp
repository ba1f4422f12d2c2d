// The program's footprint does not grow with its input: the same peak
// resident memory and the same heap allocations for a small and a large page.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "program_runner.h"
#include "test_files.h"

namespace {

// A page of about `size` bytes, a link in every block of a few hundred.
void write_page(const std::string& name, std::size_t size) {
  std::ofstream out(name, std::ios::binary);
  const std::string block =
      "<div class=\"row\"><p>Some text of the page, <em>marked up</em> a little.</p>\r\n"
      "<a class=\"ext\" href=\"http://example.com/a/long/path.html\">A link\r\nover two lines</a></div>\r\n";
  for (std::size_t written = 0; written < size; written += block.size()) out << block;
}

TEST(Footprint, PeakMemoryDoesNotGrowWithTheInput) {
  TempDir dir;
  write_page(dir.file("small.html"), 1000);
  write_page(dir.file("large.html"), 100'000'000);
  const ProgramRun small = run_program(dir.file(""), "small.html small.txt\n", {.measure_peak_memory = true});
  const ProgramRun large = run_program(dir.file(""), "large.html large.txt\n", {.measure_peak_memory = true});
  ASSERT_GT(small.peak_memory_kib, 0);
  ASSERT_EQ(small.status, 0);
  ASSERT_EQ(large.status, 0);
  EXPECT_LE(large.peak_memory_kib, small.peak_memory_kib + 64)
      << "small: " << small.peak_memory_kib << " KiB";
}

// The allocations that valgrind counted in a run of the program.
long heap_allocations(const std::string& folder, const std::string& answers) {
  const std::string log = folder + "/valgrind.log";
  const std::string command = "cd '" + folder + "' && printf '" + answers + "' | valgrind --log-file='" +
                              log + "' '" + HTTPLINKS_PROGRAM + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  const std::string report = read_bytes(log);
  const std::string usage = "total heap usage: ";
  const std::size_t at = report.find(usage);
  if (at == std::string::npos) return -1;
  std::string count =
      report.substr(at + usage.size(), report.find(' ', at + usage.size()) - at - usage.size());
  std::erase(count, ',');
  return std::stol(count);
}

TEST(Footprint, HeapAllocationsDoNotDependOnTheInput) {
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "valgrind is not installed";
  }
  TempDir dir;
  write_page(dir.file("small.html"), 1000);
  write_page(dir.file("large.html"), 10'000'000);
  const long small = heap_allocations(dir.file(""), "small.html small.txt");
  const long large = heap_allocations(dir.file(""), "large.html large.txt");
  ASSERT_GE(small, 0);
  EXPECT_EQ(large, small);
}

}  // namespace
