// room.sys: 64 records of 600 bytes, listed 67 lines a record. The layout
// and its listing, walked by the dump that writes room.txt and by the trace
// of the same lines (trace_listings.cpp).
#pragma once

#include "../fields.h"
#include "../line_writer.h"
#include "../listings.h"

#include <cstddef>

namespace sys2txt {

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

}  // namespace sys2txt
