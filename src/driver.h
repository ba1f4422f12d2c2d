// The program driver: the whole run, from the first prompt to the exit status.
#pragma once

#include "standard_streams/standard_streams.h"

// Asks for the names, extracts the links, writes out standard output and
// gives the exit status: 0 when the run did its job, 1 after a line on
// standard error for each thing that kept it from doing so.
int run_httplinks(StandardStreams& streams);
