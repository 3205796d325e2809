// Reading the data files: a block (a table or a record) whole, however the
// file delivers it, and a table whole or not at all.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace sys2txt {

// Reads until the block is full, the file ends (a read gives 0) or a read
// fails. The bytes read, fewer than the block only at the end of the file, or
// -1 when a read failed, whatever it had delivered before.
[[nodiscard]] std::ptrdiff_t read_whole(int handle, std::span<unsigned char> block);

// Reads a whole table from its data file and closes the file. A file that
// cannot be opened, or that holds less than the table, ends the run with the
// message given for it; bytes after the table are never read.
void read_table(const char* name, std::span<unsigned char> table, std::string_view cannot_open,
                std::string_view too_short);

}  // namespace sys2txt
