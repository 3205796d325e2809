// room.txt: room.sys's 64 records (room_layout.h), listed 67 lines a record
// as each is read.
#include "room_layout.h"

#include "../data_files.h"
#include "../file_services.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

std::array<unsigned char, room_rec::size> record;

}  // namespace

void write_room_record(text_file& out, std::span<const unsigned char, room_record_size> bytes)
{
    write_unit<room_listing>(out, block<room_rec>{bytes});
}

int dump_room()
{
    const int in = os().open_data("room.sys");
    if (in < 0) {
        fatal_exit("No room.sys\r\n");
    }
    // Created before the first read: a room.sys that ends early leaves the
    // listings of every whole record before it.
    text_file out;
    if (!out.create("room.txt")) {
        fatal_exit("Cannot create room.txt\r\n");
    }
    for (std::size_t r = 0; r < room_record_count; ++r) {
        if (read_whole(in, record) != static_cast<std::ptrdiff_t>(record.size())) {
            fatal_exit("Cannot reade room.sys\r\n");
        }
        write_room_record(out, record);
    }
    os().close_data(in);
    return out.close();
}

}  // namespace sys2txt
