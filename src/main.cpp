// The process entry: the driver on the standard streams; whatever standard
// output still holds is written out before the process ends.
#include "console.h"
#include "driver.h"
#include "textio/platform_file.h"

int main() {
  ConsoleInput console_input(platform::standard_input());
  ConsoleOutput console_output(platform::standard_output());
  const int status = run_httplinks(console_input, console_output, platform::standard_error());
  flush_console(console_output);
  return status;
}
