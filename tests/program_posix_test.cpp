// The program end to end in what only POSIX systems have: symbolic links,
// devices that fail, permission bits and FIFOs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "page_folder.h"
#include "program_runner.h"
#include "test_files.h"

namespace {

void links_to_page(const PageFolder& f) {
  std::filesystem::create_symlink("in.html", f.file("soft.html"));
  std::filesystem::create_hard_link(f.file("in.html"), f.file("hard.html"));
}

class PosixFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(PosixFailures, AreReportedWithStatusOne) { expect_run_as_described(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Runs, PosixFailures,
    testing::Values(
        FailureCase{"same_file_by_links", links_to_page, "soft.html hard.html\n",
                    "httplinks: hard.html: input file is also the output file\n", nullptr, nullptr},
        FailureCase{"full_device", no_set_up, "in.html /dev/full\n",
                    "httplinks: /dev/full: write error: No space left on device\n", nullptr, nullptr},
        FailureCase{"read_error", no_set_up, "/proc/self/mem out.txt\n",
                    "httplinks: /proc/self/mem: read error: Input/output error\n", "out.txt", ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(Permissions, FilesTheUserMayNotUseAreReported) {
  struct Case {
    const char* answers;
    const char* err;
  };
  for (const Case& c : {Case{"locked.html out.txt\n", "httplinks: locked.html: Permission denied\n"},
                        Case{"in.html locked.html\n", "httplinks: locked.html: Permission denied\n"}}) {
    PageFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(folder.file("in.html"), std::filesystem::perms::all);
    write_bytes(folder.file("locked.html"), page);
    std::filesystem::permissions(folder.file("locked.html"), std::filesystem::perms::none);
    const ProgramRun run = run_program(folder.path(), c.answers, {.as_nobody = true});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(folder.exists("out.txt"));
    std::filesystem::permissions(folder.file("locked.html"), std::filesystem::perms::owner_read);
    EXPECT_EQ(read_bytes(folder.file("locked.html")), page);
  }
}

TEST(Fifo, OutputToAFifoReachesItsReader) {
  PageFolder folder;
  ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_bytes(folder.file("fifo")); });
  const ProgramRun run = run_program(folder.path(), "in.html fifo\n");
  reader.join();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(received, links);
}

}  // namespace
