// The process entry: the driver on the standard streams.
#include "driver.h"
#include "platform/platform_file.h"
#include "standard_streams/standard_streams.h"

int main() {
  platform::start_up();
  StandardStreams streams(platform::standard_input(), platform::standard_output(),
                          platform::standard_error());
  return run_httplinks(streams);
}
