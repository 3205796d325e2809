// The run: the four conversions in their order, how a failure ends it, and
// the exit statuses it can end with.
#pragma once

#include <cstddef>
#include <span>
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

// Reads until the block is full, the file ends (a read gives 0) or a read
// fails. The bytes read, fewer than the block only at the end of the file, or
// -1 when a read failed, whatever it had delivered before.
[[nodiscard]] std::ptrdiff_t read_whole(int handle, std::span<unsigned char> block) noexcept;

// Reads a whole table from its data file and closes the file.
// A file that cannot be opened, or that holds less than the table, ends the
// run with the message given for it; bytes after the table are never read.
void read_table(const char* name, std::span<unsigned char> table, std::string_view cannot_open,
                std::string_view too_short);

}  // namespace sys2txt
