// room.sys: 64 records of 600 bytes, listed 67 lines a record as each is read.
#include "../line_writer.h"

namespace sys2txt {

namespace {

struct room_rec {
    word word_a;
    sbyte byte_a;
    text<20> text_a;
    sbyte byte_b;
    text<64> text_b;
    triple entries[64];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
};
static_assert(sizeof(room_rec) == 600);
static_assert(offsetof(room_rec, byte_a) == 2 && offsetof(room_rec, text_a) == 3);
static_assert(offsetof(room_rec, byte_b) == 23 && offsetof(room_rec, text_b) == 24);
static_assert(offsetof(room_rec, entries) == 88);

constexpr int room_records = 64;

room_rec record;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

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
    const auto block = bytes_of(record);
    for (int r = 0; r < room_records; ++r) {
        if (read_whole(in, record) != static_cast<std::ptrdiff_t>(sizeof record)) {
            fatal_exit("Cannot reade room.sys\r\n");
        }
        // The texts come first, although the numbers precede them on disk.
        write_line(out, "%s\r\n", record.text_a.within(block));
        write_line(out, "%s\r\n", record.text_b.within(block));
        write_line(out, "%x %x %x\r\n", record.word_a, record.byte_a, record.byte_b);
        for (const triple& entry : record.entries) {
            write_triple(out, entry);
        }
    }
    os().close_data(in);
    return out.close();
}

}  // namespace sys2txt
