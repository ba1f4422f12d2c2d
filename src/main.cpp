// The process entry: the driver on the standard streams.
#include "driver.h"
#include "platform/platform_file.h"
#include "standard_streams/standard_streams.h"

int main() {
  platform::start_up();
  // Static, as the program runs once, so that its buffers are not on the stack.
  static StandardStreams streams(platform::standard_input(), platform::standard_output(),
                          platform::standard_error());
  return run_httplinks(streams);
}
