// The process entry: the driver on the standard streams.
#include "console/console.h"
#include "driver.h"
#include "platform/platform_file.h"

int main() {
  platform::start_up();
  Console console(platform::standard_input(), platform::standard_output(), platform::standard_error());
  return run_httplinks(console);
}
