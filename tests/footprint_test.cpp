// The program's footprint does not grow with its input: the same peak
// resident memory and the same heap allocations for a small and a large page,
// and a stack as small as a filter's.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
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
  if (under_emulator) GTEST_SKIP() << "under qemu-user the emulator's memory is measured with the program's";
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

// Runs `program` in `folder` under valgrind with `tool` and the answers on
// standard input, and gives the file that valgrind wrote, or "" when it
// wrote none. The program's own exit status is not valgrind's concern.
std::string valgrind_report(const std::string& folder, const std::string& tool, const std::string& answers,
                            const std::string& program) {
  const std::string log = folder + "/valgrind.log";
  std::filesystem::remove(log);
  const std::string command = "cd '" + folder + "' && printf '" + answers + "' | valgrind " + tool + "'" +
                              log + "' " + program + " >/dev/null 2>&1";
  static_cast<void>(std::system(command.c_str()));
  return std::filesystem::exists(log) ? read_bytes(log) : "";
}

bool has_valgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

// The allocations that valgrind counted in a run of the program.
long heap_allocations(const std::string& folder, const std::string& answers) {
  const std::string report =
      valgrind_report(folder, "--log-file=", answers, std::string("'") + HTTPLINKS_PROGRAM + "'");
  const std::string usage = "total heap usage: ";
  const std::size_t at = report.find(usage);
  if (at == std::string::npos) return -1;
  std::string count =
      report.substr(at + usage.size(), report.find(' ', at + usage.size()) - at - usage.size());
  std::erase(count, ',');
  return std::stol(count);
}

TEST(Footprint, HeapAllocationsDoNotDependOnTheInput) {
  if (under_emulator) GTEST_SKIP() << "valgrind cannot run a program under qemu-user";
  if (!has_valgrind()) GTEST_SKIP() << "valgrind is not installed";
  TempDir dir;
  write_page(dir.file("small.html"), 1000);
  write_page(dir.file("large.html"), 10'000'000);
  const long small = heap_allocations(dir.file(""), "small.html small.txt");
  const long large = heap_allocations(dir.file(""), "large.html large.txt");
  ASSERT_GE(small, 0);
  EXPECT_EQ(large, small);
}

// The most stack, in bytes, that massif saw a run of `program` use, or -1.
long peak_stack(const std::string& folder, const std::string& answers, const std::string& program) {
  const std::string report =
      valgrind_report(folder, "--tool=massif --stacks=yes --heap=no --massif-out-file=", answers, program);
  const std::string key = "mem_stacks_B=";
  long peak = -1;
  for (std::size_t at = report.find(key); at != std::string::npos; at = report.find(key, at + 1)) {
    peak = std::max(peak, std::stol(report.substr(at + key.size())));
  }
  return peak;
}

// The program keeps its buffers off the stack: a whole run and a failed one,
// with its error line, use no more stack than cat does to copy the page,
// which is about what the system's loader takes to start any program.
TEST(Footprint, UsesNoMoreStackThanCat) {
  if (under_emulator) GTEST_SKIP() << "valgrind cannot run a program under qemu-user";
  if (!has_valgrind()) GTEST_SKIP() << "valgrind is not installed";
  TempDir dir;
  write_page(dir.file("page.html"), 100'000);
  const long cat = peak_stack(dir.file(""), "", "cat page.html");
  ASSERT_GT(cat, 0);
  for (const char* answers : {"page.html links.txt", "missing.html links.txt"}) {
    SCOPED_TRACE(answers);
    const long used = peak_stack(dir.file(""), answers, std::string("'") + HTTPLINKS_PROGRAM + "'");
    ASSERT_GT(used, 0);
    EXPECT_LE(used, cat);
  }
}

// Under a stack limit of 16 KiB the program runs as cat does. The system
// itself fails about one start in a hundred of any program at that limit,
// for want of room for the random offset that it gives the stack, so a
// start that dies by SIGSEGV is tried again, a few times.
TEST(Footprint, RunsUnderASixteenKibStackLimit) {
  struct Case {
    const char* answers;
    int status;
  };
  for (const Case& c : {Case{"page.html links.txt\n", 0}, Case{"missing.html links.txt\n", 1}}) {
    SCOPED_TRACE(c.answers);
    TempDir dir;
    write_page(dir.file("page.html"), 100'000);
    ProgramRun run{};
    for (int start = 0; start < 4 && (start == 0 || run.status == 128 + SIGSEGV); ++start) {
      run = run_program(dir.file(""), c.answers, {.stack_limit_kib = 16});
    }
    EXPECT_EQ(run.status, c.status) << run.err;
  }
}

}  // namespace
