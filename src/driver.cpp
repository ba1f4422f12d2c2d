// The program driver: asks for the two file names, opens the input and then
// the output file, refuses a standard output or an output file that would
// overwrite the input, an input pipe that a standard stream writes to, and
// an output that would overwrite standard output,
// runs the scan, and names on standard error whatever kept the run from doing
// its job.
#include "driver.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "extract/extract_links.h"
#include "platform/platform_file.h"
#include "textio/limits.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

constexpr int success = 0;
constexpr int failure = 1;
// A name buffer holds the longest name and its zero byte.
constexpr std::size_t name_size = limits::longest_name + 1;

struct FileNames {
  char input_name[name_size]{};
  char output_name[name_size]{};
};

// What standard output and standard error are, described before any file is opened.
struct StandardFiles {
  platform::DescribeResult output;
  platform::DescribeResult errors;
};

// A line of the program's own: "httplinks: " and the parts, joined by ": ",
// and a line end.
struct MessageLine {
  char text[1024]{};
  std::size_t length = 0;
};

// Adds `part` to the line, as much of it as fits before the room kept for
// the line end.
void append(MessageLine& line, const char* part) {
  for (; *part != '\0' && line.length < sizeof line.text - 1; ++part) {
    line.text[line.length++] = *part;
  }
}

// Builds the line in static storage, one line at a time, so that it takes no
// room on the stack; it stays until the next line is built. A line too long
// for the buffer is cut, and still ends with its line end.
const MessageLine& message_line(const char* first, const char* second, const char* third) {
  static MessageLine line;
  line.length = 0;
  append(line, "httplinks: ");
  append(line, first);
  for (const char* part : {second, third}) {
    if (part != nullptr) {
      append(line, ": ");
      append(line, part);
    }
  }
  line.text[line.length++] = '\n';
  return line;
}

// "file name longer than 255 bytes", with the limit that the name buffers
// set, written out when the program is built.
constexpr auto name_too_long_text = [] {
  constexpr char before[] = "file name longer than ";
  constexpr char after[] = " bytes";
  std::array<char, sizeof before + 20 + sizeof after> text{};
  std::size_t length = 0;
  for (char c : std::string_view(before)) {
    text[length++] = c;
  }
  char digits[20]{};
  std::size_t count = 0;
  std::size_t left = limits::longest_name;
  do {
    digits[count++] = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left > 0);
  while (count > 0) {
    text[length++] = digits[--count];
  }
  for (char c : std::string_view(after)) {
    text[length++] = c;
  }
  return text;
}();

// Writes the parts as one line on standard error, and gives the failure status.
int report(StandardStreams& streams, const char* first, const char* second = nullptr,
           const char* third = nullptr) {
  const MessageLine& line = message_line(first, second, third);
  write_error_line(streams, line.text, line.length);
  return failure;
}

// Writes a line about the named file, with the name in the form that error
// lines take, and gives the failure status.
int report_file(StandardStreams& streams, const char* name, const char* what, const char* words = nullptr) {
  return report(streams, platform::name_in_messages(name), what, words);
}

// Asks for both names; gives the read that ended the dialogue early, or
// WordRead::word when both prompts were answered or met the end of input.
WordRead ask_file_names(StandardStreams& streams, FileNames& names) {
  for (auto [prompt, name] : {std::pair{std::string_view("input html file:"), names.input_name},
                              std::pair{std::string_view("output file:"), names.output_name}}) {
    write_standard_output(streams, prompt);
    const WordRead read = read_word(streams, name, name_size);
    if (read != WordRead::word && read != WordRead::no_word) {
      return read;
    }
  }
  return WordRead::word;
}

// Names the fault that refused an answer: any read but a word, or no word
// at the end of input.
int refuse_answer(StandardStreams& streams, WordRead read) {
  if (read == WordRead::zero_byte) {
    return report(streams, "file name contains a zero byte");
  }
  if (read == WordRead::read_error) {
    return report(streams, "standard input", "read error", platform::error_text(streams.input.error));
  }
  return report(streams, name_too_long_text.data());
}

// Two open files are one when the system names one object for both, or when
// both are block devices for the same device. Character devices, such as the
// null device or a terminal, are never taken for the same file.
bool is_same_file(const platform::FileInfo& a, const platform::FileInfo& b) {
  using platform::FileKind;
  if (!a.has_identity || !b.has_identity || a.kind == FileKind::character_device ||
      b.kind == FileKind::character_device) {
    return false;
  }
  if (a.identity == b.identity) {
    return true;
  }
  return a.kind == FileKind::block_device && b.kind == FileKind::block_device &&
         a.device_number == b.device_number;
}

// A regular file or a block device: what is written there overwrites what it holds.
bool holds_contents(const platform::FileInfo& file) {
  return file.kind == platform::FileKind::regular || file.kind == platform::FileKind::block_device;
}

// True when the open file, one that holds contents, is what the standard
// stream goes to; a pipe, a FIFO or a terminal as both overwrites nothing.
bool is_standard_stream(const platform::FileInfo& file, const platform::DescribeResult& stream) {
  return holds_contents(file) && !is_error(stream.error) && is_same_file(file, stream.info);
}

bool is_pipe(const platform::FileInfo& file) { return file.kind == platform::FileKind::fifo; }

// True when the standard stream writes to the input: into what the file
// holds, or into the pipe or FIFO that it is, whose data would then never
// end, since the program holds that stream open to its own end.
bool stream_writes_input(const TextInputFile& input, const platform::DescribeResult& stream) {
  const platform::FileInfo& file = file_info(input);
  return (holds_contents(file) || is_pipe(file)) && !is_error(stream.error) && stream.info.open_for_writing &&
         is_same_file(file, stream.info);
}

// Why the output may not be written, or null when it may.
const char* output_refusal(const TextInputFile& input, const TextOutputFile& output,
                           const StandardFiles& standard) {
  if (is_same_file(file_info(input), file_info(output))) {
    return "input file is also the output file";
  }
  if (is_standard_stream(file_info(output), standard.output)) {
    return "output file is also the standard output";
  }
  return nullptr;
}

// Reports a read error of the input and then a write error of the output.
int report_transfer_errors(StandardStreams& streams, const FileNames& names, const TextInputFile& input,
                           const TextOutputFile& output) {
  int status = success;
  if (platform::is_error(stream_error(input))) {
    status = report_file(streams, names.input_name, "read error", platform::error_text(stream_error(input)));
  }
  if (stream_state(output).failed) {
    status =
        report_file(streams, names.output_name, "write error", platform::error_text(stream_error(output)));
  }
  return status;
}

// Opens both files, empties the output once it is known to be safe, and
// writes the link list. No line and no prompt is written into the input.
int extract_to_files(StandardStreams& streams, const FileNames& names, const StandardFiles& standard) {
  TextInputFile input = open_input(names.input_name);
  if (stream_state(input).failed) {
    return report_file(streams, names.input_name, platform::error_text(stream_error(input)));
  }
  if (is_standard_stream(file_info(input), standard.errors)) {
    silence_errors(streams);
  }
  if (stream_writes_input(input, standard.output)) {
    discard_standard_output(streams);
    return report_file(streams, names.input_name, "input file is also the standard output");
  }
  if (is_pipe(file_info(input)) && stream_writes_input(input, standard.errors)) {
    return report_file(streams, names.input_name, "input file is also the standard error");
  }
  TextOutputFile output = open_output(names.output_name);
  if (stream_state(output).failed) {
    return report_file(streams, names.output_name, platform::error_text(stream_error(output)));
  }
  if (const char* refusal = output_refusal(input, output, standard)) {
    close_output(output);
    return report_file(streams, names.output_name, refusal);
  }
  empty_output(output);
  if (stream_state(output).failed) {
    return report_file(streams, names.output_name, platform::error_text(stream_error(output)));
  }
  extract_links(input, output);
  close_output(output);
  return report_transfer_errors(streams, names, input, output);
}

// The dialogue and the files, up to the point where standard output is
// written out.
int ask_and_extract(StandardStreams& streams, const StandardFiles& standard, FileNames& names) {
  const WordRead dialogue = ask_file_names(streams, names);
  if (dialogue != WordRead::word) {
    return refuse_answer(streams, dialogue);
  }
  if (names.input_name[0] == '\0') {
    return report(streams, "no input file name given");
  }
  if (names.output_name[0] == '\0') {
    return report(streams, "no output file name given");
  }
  return extract_to_files(streams, names, standard);
}

// Started alone on a console of its own, as by a double-click, the program
// loses its window as it ends: the last line says where the list went (after
// a failure the line before says why), and the window waits for Enter.
void keep_window_open(StandardStreams& streams, int status, const FileNames& names) {
  if (!streams.input.is_console || !streams.output.is_console || !platform::is_alone_on_console()) {
    return;
  }
  if (status == success) {
    const MessageLine& line =
        message_line(platform::full_name_in_messages(names.output_name), "links written", nullptr);
    write_output_line(streams, line.text, line.length);
  }
  write_standard_output(streams, "Press Enter to close this window.");
  wait_for_next_line(streams);
}

}  // namespace

int run_httplinks(StandardStreams& streams) {
  const StandardFiles standard{platform::describe_file(streams.output.file),
                               platform::describe_file(streams.errors.file)};
  // Static, as the names are the largest part of the run's own state.
  static FileNames names;
  names = FileNames{};
  int status = ask_and_extract(streams, standard, names);
  flush_standard_output(streams);
  if (is_error(streams.output.error)) {
    platform::end_by_broken_pipe(streams.output.error);
    status = report(streams, "standard output", "write error", platform::error_text(streams.output.error));
  }
  keep_window_open(streams, status, names);
  return status;
}
