// hall.txt: hall.sys's one table (hall_layout.h), read whole, then listed
// ten lines an entry.
#include "hall_layout.h"

#include "../data_files.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

std::array<unsigned char, hall_table::size> table;

}  // namespace

void write_hall_table(text_file& out, std::span<const unsigned char, hall_table_size> bytes)
{
    for (std::size_t entry = 0; entry < hall_listing::units; ++entry) {
        write_unit<hall_listing>(out, block<hall_table>{bytes}, entry);
    }
}

int dump_hall()
{
    read_table("hall.sys", table, "No hall.sys\r\n", "hall.sys bad\r\n");

    // Created only now, so a missing or short hall.sys leaves hall.txt alone.
    text_file out;
    if (!out.create("hall.txt")) {
        fatal_exit("Cannot create hall.txt\r\n");
    }
    write_hall_table(out, table);
    return out.close();
}

}  // namespace sys2txt
