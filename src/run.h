// The run: the four conversions in their order, how a failure ends it, and
// the exit statuses it can end with.
#pragma once

#include <string_view>

namespace sys2txt {

// Exit statuses of a run.
inline constexpr int status_complete = 0;
inline constexpr int status_failed = 1;
inline constexpr int status_unwritten = 255;

// The whole run: the four conversions in order, each text file that could not
// be written whole reported. Returns the exit status.
int run_conversions();

// The four conversions, in the order of a run. Each returns the result of
// closing its text file (0 or -1) or ends the run through fatal_exit.
int dump_hall();
int dump_grp();
int dump_room();
int dump_log();

// The one way a failure ends the run: the message to standard error first,
// then the buffered lines of the open text file, then the end of the process
// with status 1.
[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace sys2txt
