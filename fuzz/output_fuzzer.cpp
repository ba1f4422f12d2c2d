// The output stream: any sequence of text writes, character writes and
// flushes leaves a file that holds the written characters, each LF as CR LF.
#include "fuzzed_data.h"

#include <cstdlib>
#include <string>

#include "expected.h"
#include "fuzz_files.h"
#include "text_model.h"
#include "textio/text_output_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedData provider(data, size);
  const std::string name = scratch_file("out.txt");
  std::string written;
  {
    TextOutputFile output = open_output(name.c_str());
    empty_output(output);
    while (provider.remaining_bytes() > 0) {
      switch (provider.ConsumeIntegralInRange(0, 2)) {
        case 0: {
          const std::string text = provider.ConsumeRandomLengthString(1200);
          write_text(output, text.c_str());
          written += text.substr(0, text.find('\0'));
          break;
        }
        case 1: {
          const char c = provider.ConsumeIntegral<char>();
          write_char(output, c);
          written += c;
          break;
        }
        default:
          flush_output(output);
          if (read_bytes(name) != encoded(written) || !waiting(output).empty()) std::abort();
      }
    }
    if (any_flag(stream_state(output))) std::abort();
  }
  if (read_bytes(name) != encoded(written)) std::abort();
  return 0;
}
