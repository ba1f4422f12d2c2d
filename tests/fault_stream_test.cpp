// The streams under write and read faults: after every operation the flags
// follow their rules, what waits in the buffer is what the file did not
// take, in order, and the file never holds more than a prefix of the text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expected.h"
#include "fault_seam.h"
#include "system_terms.h"
#include "test_files.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

bool is_prefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0;
}

enum class Op { text, character, flush };

struct Operation {
  Op op;
  std::string chars;
};

// Texts of many lengths, some longer than the buffer, with line feeds in them.
std::vector<Operation> operations() {
  std::vector<Operation> ops;
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int j = 0; j < (i * 53) % 700 + 1; ++j)
      text += (i + j) % 9 == 0 ? '\n' : static_cast<char>('a' + (i + j) % 26);
    ops.push_back({Op::text, text});
    ops.push_back({Op::character, i % 3 == 0 ? "\n" : "z"});
    if (i % 5 == 4) ops.push_back({Op::flush, ""});
  }
  return ops;
}

// Applies the operations with the fault planned, checking the rules after
// each, and gives the characters the stream accepted.
void check_output_under(const Fault& fault, bool close_by_destruction) {
  TempDir dir;
  const std::string name = dir.file("out");
  const std::vector<Operation> ops = operations();
  std::string offered;
  std::optional<std::string> accepted;  // fixed when the first write fails
  std::optional<TextOutputFile> output;
  output.emplace(name.c_str());
  {
    FaultSeam faults;
    faults.plan(fault);
    for (const Operation& operation : ops) {
      const StreamState before = stream_state(*output);
      const std::string waiting_before(output->buffer, output->count);
      if (operation.op == Op::text) write_text(*output, operation.chars.c_str());
      if (operation.op == Op::character) write_char(*output, operation.chars[0]);
      if (operation.op == Op::flush) flush_output(*output);
      const StreamState after = stream_state(*output);
      const bool writes = operation.op != Op::flush;
      if (any_flag(before) && writes) {
        EXPECT_TRUE(after.failed);
        EXPECT_EQ(after.bad, before.bad);
        EXPECT_EQ(std::string(output->buffer, output->count), waiting_before);
      } else if (writes) {
        offered += operation.chars;
      }
      EXPECT_FALSE(after.end_of_file);
      EXPECT_TRUE(!after.bad || after.failed);
      if (!any_flag(before) && any_flag(after)) {
        // A write that fails drops characters; a flush that fails drops none.
        EXPECT_EQ(after.bad, writes);
        EXPECT_EQ(stream_error(*output).code, fault.error);
        accepted = read_bytes(name) + waiting_bytes(*output);
      }
      EXPECT_TRUE(is_prefix(read_bytes(name) + waiting_bytes(*output), encoded(offered)));
    }
  }
  if (close_by_destruction) {
    output.reset();
  } else {
    close_output(*output);
  }
  EXPECT_EQ(read_bytes(name), accepted.value_or(encoded(offered)));
}

TEST(OutputStreamFaults, FlagsBufferAndFileFollowTheRules) {
  std::size_t writes = 0;
  {
    TempDir dir;
    TextOutputFile output = open_output(dir.file("count").c_str());
    FaultSeam faults;
    for (const Operation& operation : operations()) {
      if (operation.op == Op::text) write_text(output, operation.chars.c_str());
      if (operation.op == Op::character) write_char(output, operation.chars[0]);
      if (operation.op == Op::flush) flush_output(output);
    }
    writes = faults.calls(Call::write);
  }
  ASSERT_GT(writes, 20U);
  for (std::size_t nth = 1; nth <= writes; ++nth) {
    for (std::optional<std::size_t> take : {std::optional<std::size_t>{}, std::optional<std::size_t>{1},
                                            std::optional<std::size_t>{TextOutputFile::handover_size - 1},
                                            std::optional<std::size_t>{TextOutputFile::handover_size + 1}}) {
      for (bool from_then_on : {false, true}) {
        SCOPED_TRACE(testing::Message() << "write " << nth << " taking " << take.value_or(0)
                                        << (from_then_on ? " and on" : " once"));
        check_output_under(Fault{Call::write, nth, disk_full, from_then_on, take, ""}, nth % 2 == 0);
      }
    }
  }
}

// The text of a page read as the scanner reads it, up to each "<" and then
// the "<" itself, zero bytes aside.
std::string text_to_the_end(TextInputFile& input) {
  std::string text;
  char chunk[256];
  while (!at_end(input)) {
    read_until(input, chunk, sizeof chunk, '<');
    text += chunk;
    read_until(input, chunk, 2, '\x01');
    text += chunk;
  }
  return text;
}

TEST(InputStreamFaults, AReadErrorEndsTheDataForGood) {
  TempDir dir;
  std::string html;
  for (int i = 0; i < 300; ++i) html += "<a href=\"http://x/" + std::to_string(i) + "\">line\r\n</a>\r";
  write_bytes(dir.file("in"), html);
  std::string clean;
  {
    TextInputFile input(dir.file("in").c_str());
    clean = text_to_the_end(input);
  }
  for (std::size_t nth = 1;; ++nth) {
    for (std::optional<std::size_t> take : {std::optional<std::size_t>{}, std::optional<std::size_t>{100}}) {
      TextInputFile input(dir.file("in").c_str());
      FaultSeam faults;
      faults.plan(Fault{Call::read, nth, read_fault, false, take, ""});
      const std::string got = text_to_the_end(input);
      if (!faults.hit()) {
        EXPECT_EQ(got, clean);
        return;
      }
      SCOPED_TRACE(testing::Message() << "read " << nth << " taking " << take.value_or(0));
      if (take && stream_error(input).code == 0) {
        // The short read was the last one: no read came after it to fail.
        EXPECT_EQ(got, clean);
        continue;
      }
      // A CR whose deciding byte could not be read ends the data as it is.
      const bool cr_left_alone = !got.empty() && got.back() == '\r' && clean[got.size() - 1] == '\n';
      EXPECT_TRUE(is_prefix(cr_left_alone ? got.substr(0, got.size() - 1) : got, clean));
      EXPECT_EQ(stream_error(input).code, read_fault);
      const std::size_t reads = faults.calls(Call::read);
      char chunk[256] = "untouched";
      read_until(input, chunk, sizeof chunk, '<');
      EXPECT_STREQ(chunk, "");
      EXPECT_EQ(stream_state(input), (StreamState{true, true, false}));
      EXPECT_EQ(faults.calls(Call::read), reads);
    }
  }
}

}  // namespace
