// grp.sys: one table of 16 texts of 20 bytes, listed a line each.
#include "../line_writer.h"

namespace sys2txt {

namespace {

struct grp_table {
    text<20> entries[16];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
};
static_assert(sizeof(grp_table) == 320);

// Read whole before it is listed: an entry with no NUL runs on into the next.
grp_table table;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

int dump_grp()
{
    read_table("grp.sys", table, "No grp.sys\r\n", "grp.sys bad\r\n");

    text_file out;
    if (!out.create("grp.txt")) {
        fatal_exit("Cannot create grp.txt\r\n");
    }
    const auto block = bytes_of(table);
    for (const text<20>& entry : table.entries) {
        write_line(out, "%s\r\n", entry.within(block));
    }
    return out.close();
}

}  // namespace sys2txt
