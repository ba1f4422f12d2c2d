// The streams on Windows: the sharing that lets other programs use both
// files while the tool has them open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "expected.h"
#include "test_files.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

constexpr DWORD usual_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Another program's handle on a file, closed when the object goes.
class OtherHandle {
 public:
  OtherHandle(const std::string& name, DWORD access, DWORD sharing)
      : handle_(CreateFileA(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;
  ~OtherHandle() {
    if (opened()) CloseHandle(handle_);
  }
  bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Sharing, AFileOpenForWritingElsewhereCanBeRead) {
  TempDir dir;
  const std::string name = dir.file("page.html");
  write_bytes(name, "text");
  const OtherHandle writer(name, GENERIC_READ | GENERIC_WRITE, usual_sharing);
  ASSERT_TRUE(writer.opened());
  TextInputFile input = open_input(name.c_str());
  char text[16];
  read_until(input, text, sizeof text, '"');
  EXPECT_STREQ(text, "text");
  EXPECT_TRUE(at_end(input));
}

TEST(Sharing, BothOpenFilesStayFreeForOthers) {
  TempDir dir;
  const std::string input_name = dir.file("page.html");
  const std::string output_name = dir.file("links.txt");
  write_bytes(input_name, "text");
  TextInputFile input = open_input(input_name.c_str());
  TextOutputFile output = open_output(output_name.c_str());
  ASSERT_TRUE(stream_state(output) == clear);
  for (const std::string& name : {input_name, output_name}) {
    const OtherHandle reader(name, GENERIC_READ, usual_sharing);
    const OtherHandle writer(name, GENERIC_WRITE, usual_sharing);
    EXPECT_TRUE(reader.opened()) << name;
    EXPECT_TRUE(writer.opened()) << name;
  }
  write_text(output, "links\n");
  flush_output(output);
  EXPECT_EQ(read_bytes(output_name), "links\r\n");
  EXPECT_NE(DeleteFileA(input_name.c_str()), 0);
}

}  // namespace
