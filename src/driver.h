// The program driver: the whole run, from the first prompt to the exit status.
#pragma once

#include "console.h"
#include "textio/platform_file.h"

// Asks for the names, extracts the links and gives the exit status: 0 when
// the run did its job, 1 after a line on `errors` that says why it did not.
int run_httplinks(ConsoleInput& console_input, ConsoleOutput& console_output, platform::FileHandle errors);
