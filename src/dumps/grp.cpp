// grp.txt: grp.sys's one table (grp_layout.h), read whole, then listed a
// line an entry.
#include "grp_layout.h"

#include "../data_files.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

std::array<unsigned char, grp_table::size> table;

}  // namespace

void write_grp_table(text_file& out, std::span<const unsigned char, grp_table_size> bytes)
{
    for (std::size_t entry = 0; entry < grp_listing::units; ++entry) {
        write_unit<grp_listing>(out, block<grp_table>{bytes}, entry);
    }
}

int dump_grp()
{
    read_table("grp.sys", table, "No grp.sys\r\n", "grp.sys bad\r\n");

    text_file out;
    if (!out.create("grp.txt")) {
        fatal_exit("Cannot create grp.txt\r\n");
    }
    write_grp_table(out, table);
    return out.close();
}

}  // namespace sys2txt
