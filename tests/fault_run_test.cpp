// Whole runs of the driver in this process with one system call after
// another failing: each run must end with the status and the line that its
// fault calls for, and leave the link list whole up to a record boundary.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "driver.h"
#include "expected.h"
#include "fault_seam.h"
#include "platform/platform_file.h"
#include "standard_streams/standard_streams.h"
#ifdef _WIN32
#include "played_console.h"
#endif
#include "system_terms.h"
#include "test_files.h"
#include "textio/text_input_file.h"

namespace {

const std::string old_contents = "links of an earlier run\r\n";

// A page of many links whose records span several transfers and handovers.
struct Page {
  std::string html;
  std::vector<std::string> records;
};

Page many_links() {
  Page page;
  page.html = "<html>\r\n<body class=\"main\">\r\n";
  for (int i = 0; i < 30; ++i) {
    const std::string address = "http://example.com/page/" + std::to_string(i * 37);
    std::string text = "Link number " + std::to_string(i);
    std::string joined = text;
    if (i % 4 == 1) {
      text += "\r\nwith a second line";
      joined += " with a second line";
    }
    page.html.append("<p>Item <a title=\"t").append(std::to_string(i)).append("\" href=\"").append(address);
    page.html.append("\">").append(text).append("</a></p>\r\n");
    page.records.push_back(address + "\t" + joined.append("\r\n"));
  }
  page.html += "</body></html>\r\n";
  return page;
}

const Page page = many_links();

std::string first_records(std::size_t count) {
  std::string links;
  for (std::size_t i = 0; i < count && i < page.records.size(); ++i) links += page.records[i];
  return links;
}

const std::string all_links = first_records(page.records.size());

struct Outcome {
  int status;
  std::string err;
  std::string out;
  std::string links;
};

// The files and standard streams of one run, the streams open from before
// the seam is installed until after it has gone.
struct RunFolder {
  RunFolder() {
    write_bytes(input(), page.html);
    write_bytes(output(), old_contents);
    // With no line end after the second answer, a second read looks for the
    // end of that answer, so a failing read there must be reported too.
    write_bytes(dir.file("answers"), input() + " " + output());
    in = platform::open_for_reading(dir.file("answers").c_str()).file;
    out = platform::open_for_writing(dir.file("stdout").c_str()).file;
    err = platform::open_for_writing(dir.file("stderr").c_str()).file;
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder() {
    for (platform::FileHandle file : {in, out, err}) platform::close_file(file);
  }
  std::string input() const { return dir.file("in.html"); }
  std::string output() const { return dir.file("out.txt"); }
  TempDir dir;
  platform::FileHandle in{};
  platform::FileHandle out{};
  platform::FileHandle err{};
};

// Runs the driver as main does, with standard input and output as given and
// standard error on a file of the folder.
Outcome run_on(RunFolder& folder, platform::FileHandle in, platform::FileHandle out) {
  StandardStreams streams(in, out, folder.err);
  const int status = run_httplinks(streams);
  return Outcome{status, read_bytes(folder.dir.file("stderr")), read_bytes(folder.dir.file("stdout")),
                 read_bytes(folder.output())};
}

// Runs the driver with its standard streams on files of the folder.
Outcome run_whole(RunFolder& folder) { return run_on(folder, folder.in, folder.out); }

bool ends_at_record(const std::string& links) {
  return all_links.compare(0, links.size(), links) == 0 &&
         (links.empty() || links.size() == all_links.size() ||
          all_links.compare(links.size() - 2, 2, "\r\n") == 0);
}

// The kinds of call that a whole run with files as its standard streams
// makes on this system; the others are made only on consoles, pipes,
// closed streams or after a failure.
#ifdef _WIN32
constexpr Call whole_run_calls[] = {Call::open,     Call::read,     Call::write,     Call::close,
                                    Call::describe, Call::truncate, Call::file_type, Call::console};
#else
constexpr Call whole_run_calls[] = {Call::open,     Call::read,     Call::write,   Call::close,
                                    Call::describe, Call::truncate, Call::console, Call::access_mode};
#endif

// What a fault did to a run, one row for each kind of call, file and
// repetition that a whole run meets: the status, the error line and what
// the output file then holds. A row applies to the first fault that matches
// it, in the table's order.
enum class Calls { console_questions, opening, read, write, close, describing };
enum class Target { any, input, output, standard_input, standard_output, standard_stream };
enum class Times { either, once, from_then_on };
// The error line names the target file; "" when none is written.
enum class Line { none, reason, read_error, write_error, write_error_once };
enum class List { old, whole, cut_at_a_record, records_to_the_fault };

struct Row {
  Calls calls;
  Target target;
  Times times;
  int status;
  Line line;
  List list;
  const char* why;
};

constexpr Row outcomes[] = {
    {Calls::console_questions, Target::any, Times::either, 0, Line::none, List::whole,
     "a file that cannot say it is a console is taken for none, and one that cannot say it may be written "
     "is taken to be"},
    {Calls::opening, Target::input, Times::either, 1, Line::reason, List::old, "the input cannot be opened"},
    {Calls::read, Target::input, Times::either, 1, Line::read_error, List::cut_at_a_record,
     "a read error ends the list at a record"},
    {Calls::close, Target::input, Times::either, 0, Line::none, List::whole,
     "the input's close does not matter"},
    {Calls::opening, Target::output, Times::either, 1, Line::reason, List::old,
     "the output cannot be opened"},
    {Calls::write, Target::output, Times::either, 1, Line::write_error_once, List::records_to_the_fault,
     "the nth write is the nth record's handover: once, the record goes with the next handover and the rest "
     "is "
     "dropped; from then on, standard error refuses the line too"},
    {Calls::close, Target::output, Times::either, 1, Line::write_error, List::whole,
     "a failed close of the output is a write error"},
    {Calls::read, Target::standard_input, Times::either, 1, Line::read_error, List::old,
     "the answers cannot be read"},
    {Calls::describing, Target::standard_stream, Times::from_then_on, 1, Line::reason, List::old,
     "failing from then on, the input cannot be described either"},
    {Calls::describing, Target::standard_stream, Times::once, 0, Line::none, List::whole,
     "a standard stream that cannot be described is taken for no file"},
    {Calls::write, Target::standard_output, Times::either, 1, Line::write_error_once, List::whole,
     "the prompts cannot be written"},
};

bool in_calls(Calls calls, Call call) {
  switch (calls) {
    case Calls::console_questions:
      return call == Call::console || call == Call::access_mode;
    case Calls::opening:
      return call == Call::open || call == Call::describe || call == Call::file_type ||
             call == Call::truncate;
    case Calls::read:
      return call == Call::read;
    case Calls::write:
      return call == Call::write;
    case Calls::close:
      return call == Call::close;
    case Calls::describing:
      return call == Call::describe || call == Call::file_type;
  }
  return false;
}

bool on_target(Target target, const RunFolder& folder, const FaultHit& hit) {
  switch (target) {
    case Target::any:
      return true;
    case Target::input:
      return hit.path == folder.input();
    case Target::output:
      return hit.path == folder.output();
    case Target::standard_input:
      return hit.file == folder.in.value;
    case Target::standard_output:
      return hit.file == folder.out.value;
    case Target::standard_stream:
      return hit.file == folder.out.value || hit.file == folder.err.value;
  }
  return false;
}

const Row* row_for(const RunFolder& folder, const Fault& fault, const FaultHit& hit) {
  for (const Row& row : outcomes) {
    const bool times = row.times == Times::either || (row.times == Times::from_then_on) == fault.from_then_on;
    if (in_calls(row.calls, hit.call) && on_target(row.target, folder, hit) && times) return &row;
  }
  return nullptr;
}

// The name that the error line gives the file that the fault hit.
std::string name_in_line(const Row& row, const RunFolder& folder) {
  switch (row.target) {
    case Target::output:
      return folder.output();
    case Target::standard_input:
      return "standard input";
    case Target::standard_output:
      return "standard output";
    default:
      return folder.input();
  }
}

std::string expected_line(const Row& row, const RunFolder& folder, const Fault& fault) {
  const std::string name = name_in_line(row, folder);
  switch (row.line) {
    case Line::none:
      return "";
    case Line::reason:
      return error_line(name, reason(fault.error));
    case Line::read_error:
      return error_line(name, "read error", reason(fault.error));
    case Line::write_error:
      return error_line(name, "write error", reason(fault.error));
    case Line::write_error_once:
      return fault.from_then_on ? "" : error_line(name, "write error", reason(fault.error));
  }
  return "";
}

// Checks the outcome of a run whose fault landed on `hit` against its row.
void check_outcome(const RunFolder& folder, const Fault& fault, const FaultHit& hit, const Outcome& outcome) {
  const Row* row = row_for(folder, fault, hit);
  ASSERT_NE(row, nullptr) << "a fault landed on an unexpected file: " << hit.path << " handle " << hit.file;
  SCOPED_TRACE(row->why);
  EXPECT_EQ(outcome.status, row->status);
  EXPECT_EQ(outcome.err, expected_line(*row, folder, fault));
  if (row->status == 0) {
    EXPECT_EQ(outcome.out, prompts);
  } else if (row->target == Target::standard_output) {
    EXPECT_EQ(outcome.out, "");
  }
  switch (row->list) {
    case List::old:
      EXPECT_EQ(outcome.links, old_contents);
      break;
    case List::whole:
      EXPECT_EQ(outcome.links, all_links);
      break;
    case List::cut_at_a_record:
      EXPECT_TRUE(ends_at_record(outcome.links)) << outcome.links;
      break;
    case List::records_to_the_fault:
      EXPECT_EQ(outcome.links, first_records(fault.from_then_on ? fault.nth - 1 : fault.nth));
      break;
  }
}

TEST(WholeRunFaults, EachCallFailingInTurn) {
  for (Call call : whole_run_calls) {
    for (bool from_then_on : {false, true}) {
      for (std::size_t nth = 1;; ++nth) {
        RunFolder folder;
        const Fault fault{call, nth, kind_of(call).usual_error, from_then_on, std::nullopt, ""};
        Outcome outcome{};
        std::optional<FaultHit> hit;
        {
          FaultSeam faults;
          faults.plan(fault);
          outcome = run_whole(folder);
          hit = faults.hit();
        }
        if (!hit) {
          // The run made fewer calls of this kind, and made some: it must
          // have been clean.
          EXPECT_GT(nth, 1U) << "no call of kind " << name_of(call) << " was seen";
          EXPECT_EQ(outcome.status, 0);
          EXPECT_EQ(outcome.links, all_links);
          break;
        }
        SCOPED_TRACE(testing::Message() << "call " << name_of(call) << " number " << nth
                                        << (from_then_on ? " and on" : " once"));
        check_outcome(folder, fault, *hit, outcome);
      }
    }
  }
}

// The records are cut in groups, each a test of its own, so that no one test
// runs long on a slow or loaded machine.
constexpr std::size_t records_per_group = 5;

class RecordsCutAtEachByte : public testing::TestWithParam<std::size_t> {};

TEST_P(RecordsCutAtEachByte, KeepTheListWholeUpToTheCut) {
  const std::size_t first = GetParam() * records_per_group + 1;
  const std::size_t last = std::min(first + records_per_group - 1, page.records.size());
  for (std::size_t nth = first; nth <= last; ++nth) {
    const std::size_t size = page.records[nth - 1].size();
    for (std::size_t take = 0; take < size; ++take) {
      for (bool from_then_on : {false, true}) {
        RunFolder folder;
        Outcome outcome{};
        {
          FaultSeam faults;
          faults.plan(Fault{Call::write, nth, file_too_large, from_then_on, take, folder.output()});
          outcome = run_whole(folder);
        }
        SCOPED_TRACE(testing::Message() << "record " << nth << " cut after " << take << " bytes");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err,
                  error_line(folder.output(), "write error", reason(file_too_large, "System error 223")));
        // Cut for good, the file ends where the write stopped; cut once, the
        // rest of the record follows at the next handover, and the records
        // after it are refused.
        const std::string before = first_records(nth - 1);
        EXPECT_EQ(outcome.links,
                  from_then_on ? before + page.records[nth - 1].substr(0, take) : first_records(nth));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WholeRunFaults, RecordsCutAtEachByte,
                         testing::Range(std::size_t{0},
                                        (page.records.size() + records_per_group - 1) / records_per_group));

// However often in a row a signal interrupts a call, the call is made again.
TEST(WholeRunFaults, InterruptedCallsChangeNothing) {
  if (!FaultSeam::can_interrupt()) GTEST_SKIP() << "no call of this system is interrupted by a signal";
  // The input file's transfers, the last of which finds its end.
  const std::size_t transfers = page.html.size() / TextInputFile::transfer_size + 1;
  for (std::size_t times : {1U, 2U}) {
    SCOPED_TRACE(testing::Message() << "each call interrupted " << times << " times");
    RunFolder folder;
    Outcome outcome{};
    {
      FaultSeam faults;
      faults.interrupt_every_call(times);
      outcome = run_whole(folder);
      EXPECT_GE(faults.calls(Call::read), (times + 1) * transfers);
    }
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, prompts);
    EXPECT_EQ(outcome.links, all_links);
  }
}

// Standard input that gave its end is not read again, though a pipe or a
// FIFO that gets a new writer would give more: the second answer is missing.
TEST(WholeRunFaults, StandardInputThatHasEndedIsNotReadAgain) {
  RunFolder folder;
  Outcome outcome{};
  {
    FaultSeam faults;
    faults.script_reads(folder.in.value, {folder.input(), "", " " + folder.output() + "\n"});
    outcome = run_whole(folder);
    EXPECT_EQ(faults.calls(Call::read), 2U);
  }
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, error_line("no output file name given"));
  EXPECT_EQ(outcome.links, old_contents);
}

#ifndef _WIN32
// Standard output on the input file, open for writing: when the system cannot
// say whether a descriptor may write, it is taken to, so the run is still
// refused and the input keeps its bytes.
TEST(WholeRunFaults, AnAccessModeThatCannotBeToldStillGuardsTheInput) {
  RunFolder folder;
  const platform::FileHandle input_as_output = platform::open_for_writing(folder.input().c_str()).file;
  Outcome outcome{};
  {
    FaultSeam faults;
    faults.plan(Fault{Call::access_mode, 1, EBADF, true, std::nullopt, ""});
    outcome = run_on(folder, folder.in, input_as_output);
    EXPECT_TRUE(faults.hit());
  }
  platform::close_file(input_as_output);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, error_line(folder.input(), "input file is also the standard output"));
  EXPECT_EQ(read_bytes(folder.input()), page.html);
  EXPECT_EQ(outcome.links, old_contents);
}

// A terminal as standard output whose writes fail, first with one error and
// then with another, is reported with the first; the list is still written.
TEST(WholeRunFaults, AFailingTerminalAsStandardOutputIsNamedByItsFirstError) {
  RunFolder folder;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Outcome outcome{};
  {
    FaultSeam faults;
    faults.plan(Fault{Call::write, 1, EIO, false, std::nullopt, ""});
    faults.plan(Fault{Call::write, 2, ENOSPC, false, std::nullopt, ""});
    outcome = run_on(folder, folder.in, platform::FileHandle{slave});
  }
  close(master);
  close(slave);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, error_line("standard output", "write error", reason(EIO)));
  EXPECT_EQ(outcome.links, all_links);
}

// A wait for a standard input that another program left non-blocking, and
// that has no data yet, that fails is a read error of standard input.
TEST(WholeRunFaults, AFailedWaitForStandardInputIsAReadError) {
  RunFolder folder;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  Outcome outcome{};
  {
    FaultSeam faults;
    faults.plan(Fault{Call::wait, 1, read_fault, false, std::nullopt, ""});
    outcome = run_on(folder, platform::FileHandle{ends[0]}, folder.out);
    EXPECT_EQ(faults.calls(Call::wait), 1U);
  }
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, error_line("standard input", "read error", reason(read_fault)));
  EXPECT_EQ(outcome.links, old_contents);
}
#endif

#ifdef _WIN32
// Where the system has no words for an error, the line gives its number.
TEST(WholeRunFaults, AnErrorThatTheSystemHasNoWordsForIsNamedByItsNumber) {
  RunFolder folder;
  Outcome outcome{};
  {
    FaultSeam faults;
    faults.plan(Fault{Call::open, 1, access_denied, false, std::nullopt, folder.input()});
    faults.plan(Fault{Call::words, 1, ERROR_RESOURCE_TYPE_NOT_FOUND, true, std::nullopt, ""});
    outcome = run_whole(folder);
  }
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, error_line(folder.input(), "System error 5"));
}

// The faults that only Windows has, each with the line and the status that a
// whole run ends with. Reads that the system reports as an end end the data
// as the end of the file does, so the run is clean up to that point.
TEST(WholeRunFaults, WindowsFaultsEndWithTheirLines) {
  enum class On { input, output };
  struct Case {
    const char* name;
    Call call;
    int error;
    On on;
    int status;
    const char* what;  // the line's middle part, or null for a line without one
    bool line;
  };
  for (const Case& c :
       {Case{"disk full", Call::write, disk_full, On::output, 1, "write error", true},
        Case{"a write that moves nothing", Call::write, nothing_written, On::output, 1, "write error", true},
        Case{"sharing violation", Call::open, ERROR_SHARING_VIOLATION, On::input, 1, nullptr, true},
        Case{"name that is no text", Call::open, not_text, On::output, 1, nullptr, true},
        Case{"end of file", Call::read, end_of_data, On::input, 0, nullptr, false},
        Case{"writer gone", Call::read, pipe_writer_gone, On::input, 0, nullptr, false},
        Case{"server disconnected", Call::read, pipe_disconnected, On::input, 0, nullptr, false}}) {
    SCOPED_TRACE(c.name);
    RunFolder folder;
    const std::string name = c.on == On::input ? folder.input() : folder.output();
    Outcome outcome{};
    {
      FaultSeam faults;
      faults.plan(Fault{c.call, 1, c.error, false, std::nullopt, name});
      outcome = run_whole(folder);
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, !c.line             ? ""
                           : c.what == nullptr ? error_line(name, reason(c.error))
                                               : error_line(name, c.what, reason(c.error)));
    EXPECT_EQ(outcome.out, prompts);
  }
}

// A console that refuses the error line loses it; the status still says
// that the run failed.
TEST(WholeRunFaults, AnErrorLineThatTheConsoleRefusesIsLostButTheStatusStays) {
  RunFolder folder;
  write_bytes(folder.dir.file("answers"), "missing.html out.txt\n");
  int status = 0;
  {
    const PlayedConsole console_errors(PlayedConsole::Stream::errors, CP_ACP, PlayedConsole::Writes::refused);
    StandardStreams streams(folder.in, folder.out, platform::standard_error());
    status = run_httplinks(streams);
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(PlayedConsole::writes_asked, 1);
  EXPECT_EQ(read_bytes(folder.output()), old_contents);
}
#endif

}  // namespace
