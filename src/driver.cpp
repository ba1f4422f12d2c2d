// The program driver: asks for the two file names, opens the input and then
// the output file, runs the scan, and names on standard error whatever kept
// the run from doing its job.
#include "driver.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "extract/extract_links.h"
#include "textio/text_input_file.h"
#include "textio/text_output_file.h"

namespace {

constexpr int success = 0;
constexpr int failure = 1;
constexpr std::size_t name_size = 256;

struct FileNames {
  char input_name[name_size]{};
  char output_name[name_size]{};
};

// Appends `text` to the line, keeping within its capacity.
void append(char* line, std::size_t capacity, std::size_t& length, const char* text) {
  const std::size_t run = std::min(std::strlen(text), capacity - length);
  std::copy_n(text, run, line + length);
  length += run;
}

// Writes "httplinks: " and the parts, joined by ": ", as one line on
// standard error, and gives the failure status.
int report(platform::FileHandle errors, const char* first, const char* second = nullptr,
           const char* third = nullptr) {
  char line[1024];
  const std::size_t room = sizeof line - 1;  // keeps a place for the line end
  std::size_t length = 0;
  append(line, room, length, "httplinks: ");
  append(line, room, length, first);
  for (const char* part : {second, third}) {
    if (part != nullptr) {
      append(line, room, length, ": ");
      append(line, room, length, part);
    }
  }
  line[length++] = '\n';
  platform::write_file(errors, line, length);
  return failure;
}

// Asks for both names; false when an answer was too long to be a name, which
// ends the dialogue at once.
bool ask_file_names(ConsoleInput& input, ConsoleOutput& output, FileNames& names) {
  for (auto [prompt, name] :
       {std::pair{"input html file:", names.input_name}, std::pair{"output file:", names.output_name}}) {
    write_console(output, prompt);
    if (read_word(input, name, name_size) == WordRead::too_long) {
      return false;
    }
  }
  return true;
}

// Reports a read error of the input and then a write error of the output.
int report_transfer_errors(platform::FileHandle errors, const FileNames& names, const TextInputFile& input,
                           const TextOutputFile& output) {
  int status = success;
  if (has_error(stream_error(input))) {
    status = report(errors, names.input_name, "read error", error_text(stream_error(input)));
  }
  if (stream_state(output).failed) {
    status = report(errors, names.output_name, "write error", error_text(stream_error(output)));
  }
  return status;
}

}  // namespace

int run_httplinks(ConsoleInput& console_input, ConsoleOutput& console_output, platform::FileHandle errors) {
  FileNames names;
  if (!ask_file_names(console_input, console_output, names)) {
    return report(errors, "file name longer than 255 bytes");
  }
  if (names.input_name[0] == '\0') {
    return report(errors, "no input file name given");
  }
  if (names.output_name[0] == '\0') {
    return report(errors, "no output file name given");
  }
  TextInputFile input = open_input(names.input_name);
  if (stream_state(input).failed) {
    return report(errors, names.input_name, error_text(stream_error(input)));
  }
  TextOutputFile output = open_output(names.output_name, input);
  if (stream_state(output).failed) {
    return report(errors, names.output_name, error_text(stream_error(output)));
  }
  extract_links(input, output);
  close_output(output);
  return report_transfer_errors(errors, names, input, output);
}
