// The process entry: the driver on the standard streams.
#include "driver.h"
#include "platform/platform_file.h"
#include "standard_streams/standard_streams.h"

namespace {

// Static, as the program runs once, so that the streams' buffers are not on
// the stack; making them only asks the system what the streams are.
StandardStreams streams(platform::standard_input(), platform::standard_output(), platform::standard_error());

}  // namespace

int main() {
  platform::start_up();
  return run_httplinks(streams);
}
