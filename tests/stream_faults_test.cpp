// The streams when the calls under the platform layer take part of a write,
// fail, or cannot describe a file, on either system: what reaches the file,
// what stays waiting, and the flags and error left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected.h"
#include "extract/extract_links.h"
#include "fault_seam.h"
#include "system_terms.h"
#include "test_files.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

// The system takes at most `largest` bytes a call, so the flush has to carry on from where each
// short write stopped. The text has 500 characters, 55 of them line feeds, which makes 555 bytes
// once each LF is stored as CR LF.
TEST(ShortWrite, AShortWriteIsContinuedUntilAllIsTaken) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += static_cast<char>(i % 9 == 8 ? '\n' : 'a' + i % 26);
  const std::size_t bytes = encoded(text).size();
  for (std::size_t largest : {std::size_t{1}, std::size_t{3}, TextOutputFile::handover_size - 1}) {
    TempDir dir;
    const std::string name = dir.file("out");
    {
      TextOutputFile output = open_output(name.c_str());
      // The seam is declared after the output, so it is destroyed first and its hooks are gone
      // when the output closes. Constructing it also resets the counts, which leaves the open out
      // of them.
      FaultSeam faults;
      faults.limit_transfers(Call::write, {largest});
      write_text(output, text.c_str());
      flush_output(output);
      EXPECT_TRUE(stream_state(output) == clear) << largest;
      // The division rounds up, since a last partial piece still costs a call: 555 bytes need 555
      // calls at 1 byte each and 185 at 3.
      EXPECT_EQ(faults.calls(Call::write), (bytes + largest - 1) / largest) << largest;
    }
    EXPECT_EQ(read_bytes(name), encoded(text)) << largest;
  }
}

// A write of no bytes takes none and makes no call to the system.
TEST(ShortWrite, NothingToWriteMakesNoCall) {
  TempDir dir;
  TextOutputFile output = open_output(dir.file("out").c_str());
  const FaultSeam faults;
  const platform::TransferResult written = platform::write_file(output.file, "", 0);
  EXPECT_EQ(written.count, 0U);
  EXPECT_FALSE(is_error(written.error));
  EXPECT_EQ(faults.calls(Call::write), 0U);
}

// Waiting text is counted in characters but written as bytes, so a partial write has to be mapped
// back to the characters it covers. A failed flush must neither lose the rest nor send the taken
// part again.
TEST(ShortWrite, UntakenCharactersStayWaitingAndGoAtTheNextFlush) {
  TempDir dir;
  const std::string name = dir.file("out");
  TextOutputFile output = open_output(name.c_str());
  write_text(output, "ab\ncd\n");
  {
    FaultSeam faults;
    // The first write takes 2 bytes and the next one fails, after which the plan is spent. Of the
    // bytes "ab\r\ncd\r\n" only "ab" gets out, so the whole first line end is still waiting.
    faults.plan(Fault{Call::write, 1, disk_full, false, 2});
    flush_output(output);
  }
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).code, disk_full);
  EXPECT_EQ(waiting(output), "\ncd\n");
  EXPECT_EQ(read_bytes(name), "ab");
  // The seam is gone, so this flush reaches the system. The earlier failure must not stop it from
  // sending what waits.
  flush_output(output);
  EXPECT_EQ(read_bytes(name), "ab\r\ncd\r\n");
  EXPECT_EQ(waiting(output), "");
}

// One waiting LF becomes two bytes, and a write can stop between them. The LF then stays in the
// buffer with its CR already in the file, and the stream must remember this or the file would get
// a second CR.
TEST(ShortWrite, StopBetweenCrAndLfResumesWithTheLfAlone) {
  TempDir dir;
  const std::string name = dir.file("out");
  {
    TextOutputFile output = open_output(name.c_str());
    write_text(output, "ab\ncd\n");
    {
      FaultSeam faults;
      faults.plan(Fault{Call::write, 1, disk_full, false, 3});
      flush_output(output);
    }
    EXPECT_EQ(read_bytes(name), "ab\r");
    EXPECT_EQ(waiting(output), "\ncd\n");
    {
      FaultSeam faults;
      // This flush fails without taking a byte. The memory of the half-written line end has to
      // survive it, as the unchanged file and the final contents show.
      faults.plan(Fault{Call::write, 1, disk_full});
      flush_output(output);
    }
    EXPECT_EQ(read_bytes(name), "ab\r");
  }
  // Leaving the block destroyed the output, which handed over the rest: the LF alone, then "cd"
  // with a full CR LF.
  EXPECT_EQ(read_bytes(name), "ab\r\ncd\r\n");
}

// A write that succeeds with 0 bytes brings no progress, so repeating it could go on forever. It
// counts as an error of its own after one call, and the text stays waiting.
TEST(ShortWrite, ACallThatTakesNothingEndsTheHandover) {
  TempDir dir;
  TextOutputFile output = open_output(dir.file("out").c_str());
  write_text(output, "ab\n");
  FaultSeam faults;
  faults.limit_transfers(Call::write, {0});
  flush_output(output);
  EXPECT_EQ(stream_error(output).code, nothing_written);
  EXPECT_EQ(faults.calls(Call::write), 1U);
  EXPECT_EQ(waiting(output), "ab\n");
}

TEST(ShortWrite, WriteTextDropsTheRestWhenTheHandoverFails) {
  const std::string full(TextOutputFile::handover_size, 'a');
  const std::size_t taken = 100;
  TempDir dir;
  const std::string name = dir.file("out");
  TextOutputFile output = open_output(name.c_str());
  // The text fills the buffer exactly and stays there; the handover comes only when the next
  // character needs room.
  write_text(output, full.c_str());
  {
    FaultSeam faults;
    faults.plan(Fault{Call::write, 1, file_too_large, false, taken});
    // The handover frees 100 places before it fails, yet none of "bcd" may use them: text stored
    // after a gap would look complete in the file.
    write_text(output, "bcd");
  }
  EXPECT_TRUE(stream_state(output) == failed_and_bad);
  EXPECT_EQ(stream_error(output).code, file_too_large);
  EXPECT_EQ(waiting(output), full.substr(taken));
  // The stream stays bad after the seam is gone, so later writes are dropped too. The close below
  // still delivers what was waiting before the failure.
  write_text(output, "e");
  write_char(output, 'f');
  EXPECT_EQ(waiting(output), full.substr(taken));
  close_output(output);
  EXPECT_EQ(read_bytes(name), full);
}

// A single failed handover leaves no trace if the second attempt succeeds: the state is clear and
// 'b' is kept. If both fail, 'b' is dropped and the stream turns bad, but the full buffer still
// reaches the file when the output is destroyed.
TEST(ShortWrite, WriteCharTriesTheHandoverTwice) {
  struct Case {
    bool fails_twice;
    StreamState state;
    std::string file;
  };
  const std::string full(TextOutputFile::handover_size, 'a');
  for (const Case& c : {Case{false, clear, full + "b"}, Case{true, failed_and_bad, full}}) {
    SCOPED_TRACE(c.fails_twice ? "the handover fails twice" : "the handover fails once");
    TempDir dir;
    const std::string name = dir.file("out");
    {
      TextOutputFile output = open_output(name.c_str());
      write_text(output, full.c_str());
      {
        FaultSeam faults;
        faults.plan(Fault{Call::write, 1, disk_full, c.fails_twice});
        write_char(output, 'b');
        EXPECT_EQ(faults.calls(Call::write), 2U);
      }
      EXPECT_TRUE(stream_state(output) == c.state);
    }
    EXPECT_EQ(read_bytes(name), c.file);
  }
}

// A close reports a failed last handover, and a failed close; when both
// fail, the handover's fault is the one kept.
TEST(Close, ReportsTheFirstFaultOfTheLastHandoverAndTheClose) {
  struct Case {
    const char* name;
    bool handover_fails;
    bool close_fails;
    int error;
  };
  for (const Case& c : {Case{"handover", true, false, disk_full}, Case{"close", false, true, close_fault},
                        Case{"both", true, true, disk_full}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TextOutputFile output = open_output(dir.file("out").c_str());
    write_text(output, "abc\n");
    {
      FaultSeam faults;
      // Every write from the first on fails, so trying the handover again cannot hide the fault.
      if (c.handover_fails) faults.plan(Fault{Call::write, 1, disk_full, true});
      if (c.close_fails) faults.plan(Fault{Call::close, 1, close_fault});
      close_output(output);
    }
    EXPECT_TRUE(stream_state(output) == failed_only);
    EXPECT_EQ(stream_error(output).code, c.error);
  }
}

TEST(Interrupts, AnInterruptedWriteIsRepeated) {
  if (!FaultSeam::can_interrupt()) GTEST_SKIP() << "no call of this system is interrupted by a signal";
  TempDir dir;
  const std::string name = dir.file("out");
  {
    TextOutputFile output = open_output(name.c_str());
    write_text(output, "ab\n");
    FaultSeam faults;
    faults.interrupt_every_call();
    faults.limit_transfers(Call::write, {1});
    flush_output(output);
    EXPECT_TRUE(stream_state(output) == clear);
    // "ab\r\n" is 4 bytes at 1 byte a call, and each call is interrupted once before it goes
    // ahead. Interrupted calls are counted too, so 4 bytes make 8 calls.
    EXPECT_EQ(faults.calls(Call::write), 8U);
  }
  EXPECT_EQ(read_bytes(name), "ab\r\n");
}

// A read that fails ends the data, and one that the system reports as the
// end of the data (on Windows, a pipe whose writer has gone or whose server
// has disconnected) ends it too, with no error to report.
TEST(ReadFaults, AFailedReadEndsTheData) {
  struct Case {
    int error;
    int reported;
  };
  const std::vector<Case> cases = {
      Case{read_fault, read_fault},
#ifdef _WIN32
      Case{pipe_writer_gone, 0},
      Case{pipe_disconnected, 0},
      Case{end_of_data, 0},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "read error " << c.error);
    TempDir dir;
    const std::string name = dir.file("in.html");
    write_bytes(name, "text");
    TextInputFile input = open_input(name.c_str());
    FaultSeam faults;
    faults.plan(Fault{Call::read, 1, c.error});
    // The old text shows that read_until stores an empty string even when no character arrives.
    char dest[16] = "untouched";
    read_until(input, dest, sizeof dest, '"');
    EXPECT_STREQ(dest, "") << c.error;
    EXPECT_TRUE(stream_state(input) == ended_empty) << c.error;
    EXPECT_EQ(stream_error(input).code, c.reported) << c.error;
  }
}

// Reads that the system cuts short deliver the characters of the whole file:
// a transfer that is a lone CR waits for the next one, and a CR carried to
// the end of the data is delivered.
TEST(ShortRead, DeliversTheSameCharactersWhateverTheTransferSizes) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::size_t> sizes;
    std::string chars;
  };
  for (const Case& c :
       {Case{"lone_cr_then_lf", "a\r\nb", {1}, "a\nb"}, Case{"cr_cr_lf_by_bytes", "a\r\r\nb", {1}, "a\r\nb"},
        Case{"final_lone_cr", "a\r", {1}, "a\r"},
        Case{"mark_after_lone_cr",
             "a\r\x1a"
             "b",
             {2, 1},
             "a\r"},
        Case{"cr_ends_a_long_transfer",
             std::string(300, 'x') + "\r\ny",
             {301, TextInputFile::transfer_size},
             std::string(300, 'x') + "\ny"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string name = dir.file("in.html");
    write_bytes(name, c.file);
    TextInputFile input = open_input(name.c_str());
    FaultSeam faults;
    faults.limit_transfers(Call::read, c.sizes);
    char chars[1024];
    // No case contains \x01, so one call reads to the end of the data, and the longest result, 302
    // characters, fits the array.
    read_until(input, chars, sizeof chars, '\x01');
    EXPECT_EQ(std::string(chars), c.chars);
    EXPECT_TRUE(stream_state(input) == ended);
  }
}

TEST(OpenFaults, AFileThatCannotBeDescribedIsClosedAndRefused) {
  TempDir dir;
  const std::string name = dir.file("page.html");
  write_bytes(name, "keep me");
  FaultSeam faults;
  // The fault names no path and lasts from the first call on, so it meets both opens below.
  faults.plan(Fault{Call::describe, 1, cannot_describe, true});
  TextInputFile input = open_input(name.c_str());
  TextOutputFile output = open_output(name.c_str());
  for (const platform::FileError& error : {stream_error(input), stream_error(output)}) {
    EXPECT_EQ(error.code, cannot_describe);
  }
  EXPECT_TRUE(stream_state(input) == failed_only);
  EXPECT_TRUE(stream_state(output) == failed_only);
  // One close for each stream: a file that was opened but then refused must not stay open.
  EXPECT_EQ(faults.calls(Call::close), 2U);
  // The refused output had the same file open for writing, so opening alone must not empty it.
  EXPECT_EQ(read_bytes(name), "keep me");
}

TEST(OpenFaults, AFailedEmptyingClosesTheFileAndKeepsTheOldContents) {
  TempDir dir;
  const std::string name = dir.file("out");
  write_bytes(name, "old links");
  FaultSeam faults;
  faults.plan(Fault{Call::truncate, 1, access_denied});
  TextOutputFile output = open_output(name.c_str());
  empty_output(output);
  EXPECT_TRUE(stream_state(output) == failed_only);
  EXPECT_EQ(stream_error(output).code, access_denied);
  // The output is still in scope here, so this close comes from the failed emptying and not from
  // the destructor.
  EXPECT_EQ(faults.calls(Call::close), 1U);
  EXPECT_EQ(read_bytes(name), "old links");
}

// Each record must go out whole and at once, neither split nor gathered with others, so that a
// reader of the output sees a link as soon as it is found.
TEST(ScanStreams, HandsEachRecordToTheFileInOneWrite) {
  TempDir dir;
  std::string html;
  std::string links;
  for (int i = 0; i < 50; ++i) {
    const std::string address = "http://a/" + std::to_string(i);
    html += "<li><a href=\"" + address + "\">" + std::string(40, 'w') + "</a>\r\n";
    links += address + "\t" + std::string(40, 'w') + "\r\n";
  }
  write_bytes(dir.file("in.html"), html);
  TextInputFile input = open_input(dir.file("in.html").c_str());
  TextOutputFile output = open_output(dir.file("out.txt").c_str());
  // With nothing planned or limited, the seam only counts the calls.
  const FaultSeam faults;
  extract_links(input, output);
  EXPECT_EQ(faults.calls(Call::write), 50U);
  // Both streams are still open, so these bytes got here without the help of a close.
  EXPECT_EQ(read_bytes(dir.file("out.txt")), links);
}

}  // namespace
