// The hall and group tables: each read whole before any of it is listed.
#include "data_files.h"
#include "file_services.h"
#include "run.h"

namespace sys2txt {

void read_table(const char* name, std::span<unsigned char> table, std::string_view cannot_open,
                std::string_view too_short)
{
    const int in = os().open_data(name);
    if (in < 0) {
        fatal_exit(cannot_open);
    }
    if (read_whole(in, table) != static_cast<std::ptrdiff_t>(table.size())) {
        // Left open: the end of the process closes it.
        fatal_exit(too_short);
    }
    os().close_data(in);
}

}  // namespace sys2txt
