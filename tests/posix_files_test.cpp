// The files on POSIX: the permission bits of a file the streams create, and
// the descriptors that the platform layer hands out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "expected.h"
#include "platform/platform_file.h"
#include "test_files.h"
#include "textio/text_output_file.h"

namespace {

// A new file, and the target of a symbolic link that has none, are created
// for their owner alone, less the umask.
TEST(OpenOutput, CreatesTheFileForItsOwnerOnly) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  for (const Case& c : {Case{0, 0600}, Case{0277, 0400}}) {
    for (const char* name : {"new", "link"}) {
      SCOPED_TRACE(testing::Message() << name << " with umask " << std::oct << c.umask);
      TempDir dir;
      std::filesystem::create_symlink("target", dir.file("link"));
      const mode_t old_mask = umask(c.umask);
      {
        TextOutputFile output = open_output(dir.file(name).c_str());
        EXPECT_TRUE(stream_state(output) == clear);
      }
      umask(old_mask);
      struct stat status {};
      ASSERT_EQ(stat(dir.file(name).c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777U, c.mode);
    }
  }
}

// In a child whose standard streams are closed, both opens must still keep
// clear of descriptors 0 to 2, so that nothing meant for a standard stream
// can reach either file.
TEST(Descriptors, AnOpenFileNeverTakesAStandardStreamsPlace) {
  TempDir dir;
  const std::string name = dir.file("page.html");
  write_bytes(name, "text");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    const platform::OpenResult input = platform::open_for_reading(name.c_str());
    const platform::OpenResult output = platform::open_for_writing(dir.file("out.txt").c_str());
    const auto kept_clear = [](platform::FileHandle file) {
      const int fd = static_cast<int>(file.value);
      return fd > STDERR_FILENO && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
    };
    _exit(kept_clear(input.file) && kept_clear(output.file) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
