// An input of more than 4 GiB: a sparse file whose one link lies past the
// 4 GiB mark must be found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "program_runner.h"
#include "test_files.h"

namespace {

TEST(Slow, ALinkPastFourGibibytesIsFound) {
  if (under_emulator) GTEST_SKIP() << "4 GiB take qemu-user longer than the run may last";
  TempDir dir;
  const off_t past = (off_t{1} << 32) + 4096;
  const std::string tag = "<p><a href=\"http://far.example/\">Far away</a></p>\r\n";
  const int fd = open(dir.file("big.html").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, tag.data(), tag.size(), past), static_cast<ssize_t>(tag.size()));
  close(fd);
  // Some 8 million reads, which take a loaded machine longer than the
  // default half minute a run is given; the test's own limit is 300 s.
  ProgramOptions options;
  options.deadline_ms = 240000;
  const ProgramRun run = run_program(dir.file(""), "big.html out.txt\n", options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_bytes(dir.file("out.txt")), "http://far.example/\tFar away\r\n");
}

}  // namespace
