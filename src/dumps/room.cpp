// room.sys: 64 records of 600 bytes, listed 67 lines a record as each is read.
#include "../data_files.h"
#include "../file_services.h"
#include "../line_trace.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

struct room_rec {
    static constexpr std::size_t size = room_record_size;
    static constexpr place<room_rec, word> word_a{0, "word_a"};
    static constexpr place<room_rec, sbyte> byte_a{2, "byte_a"};
    static constexpr place<room_rec, text<20>> text_a{3, "text_a"};
    static constexpr place<room_rec, sbyte> byte_b{23, "byte_b"};
    static constexpr place<room_rec, text<64>> text_b{24, "text_b"};
    static constexpr place<room_rec, array_of<triple, 64>> entries{88, "entries"};
};
static_assert(packed(0, room_rec::size, room_rec::word_a, room_rec::byte_a, room_rec::text_a, room_rec::byte_b,
                     room_rec::text_b, room_rec::entries));

struct room_listing {
    using layout = room_rec;
    static constexpr std::size_t units = 1;

    template <class Lines, view_of<room_rec> Bytes>
    static constexpr void list(Lines& lines, Bytes record, std::size_t /*unit*/) noexcept
    {
        // The texts come first, although the numbers precede them on disk.
        lines("%s\r\n", record[room_rec::text_a]);
        lines("%s\r\n", record[room_rec::text_b]);
        lines("%x %x %x\r\n", record[room_rec::word_a], record[room_rec::byte_a], record[room_rec::byte_b]);
        for (std::size_t n = 0; n < 64; ++n) {
            list_triple(lines, record, element(room_rec::entries, n));
        }
    }
};

std::array<unsigned char, room_rec::size> record;

}  // namespace

void write_room_record(text_file& out, std::span<const unsigned char, room_record_size> bytes)
{
    write_unit<room_listing>(out, block<room_rec>{bytes});
}

void trace_room_record(trace_sink& sink, std::span<const unsigned char, room_record_size> bytes, std::uint64_t offset)
{
    trace_units<room_listing>(sink, bytes, offset);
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
