// log.sys: any number of records of 474 bytes, listed 110 lines a record. The
// layout and its listing, walked by the dump that writes log.txt and by the
// trace of the same lines (trace_listings.cpp).
#pragma once

#include "../fields.h"
#include "../line_writer.h"
#include "../listings.h"

#include <cstddef>

namespace sys2txt {

struct log_rec {
    static constexpr std::size_t size = log_record_size;
    static constexpr place<log_rec, word> word_a{0, "word_a"};
    static constexpr place<log_rec, sbyte> byte_a{2, "byte_a"};
    static constexpr place<log_rec, sbyte> byte_b{3, "byte_b"};
    static constexpr place<log_rec, word> word_b{4, "word_b"};
    static constexpr place<log_rec, word> word_c{6, "word_c"};
    static constexpr place<log_rec, text<20>> text_a{8, "text_a"};
    static constexpr place<log_rec, text<20>> text_b{28, "text_b"};
    static constexpr place<log_rec, text<20>> text_c{48, "text_c"};
    static constexpr place<log_rec, array_of<word, 64>> word_list{68, "word_list"};
    static constexpr place<log_rec, sbyte> byte_c{196, "byte_c"};
    static constexpr place<log_rec, sbyte> byte_d{197, "byte_d"};
    static constexpr place<log_rec, pair_table> pairs{198, "pairs"};
    static constexpr place<log_rec, dword> dword_a{214, "dword_a"};
    static constexpr place<log_rec, array_of<triple, 32>> entries{218, "entries"};
};
static_assert(packed(0, log_rec::size, log_rec::word_a, log_rec::byte_a, log_rec::byte_b, log_rec::word_b,
                     log_rec::word_c, log_rec::text_a, log_rec::text_b, log_rec::text_c, log_rec::word_list,
                     log_rec::byte_c, log_rec::byte_d, log_rec::pairs, log_rec::dword_a, log_rec::entries));

struct log_listing {
    using layout = log_rec;
    static constexpr std::size_t units = 1;

    // The order of the listing, not of the record: texts, then the header
    // numbers with dword_a, the two sbytes, the pairs, the words, the triples.
    template <class Lines, view_of<log_rec> Bytes>
    static constexpr void list(Lines& lines, Bytes record, std::size_t /*unit*/) noexcept
    {
        lines("%s\r\n", record[log_rec::text_a]);
        lines("%s\r\n", record[log_rec::text_b]);
        lines("%s\r\n", record[log_rec::text_c]);
        lines("%x %x %x %x %x %lx\r\n", record[log_rec::word_a], record[log_rec::byte_a], record[log_rec::byte_b],
              record[log_rec::word_b], record[log_rec::word_c], record[log_rec::dword_a]);
        lines("%x\r\n", record[log_rec::byte_c]);
        lines("%x\r\n", record[log_rec::byte_d]);
        list_pairs(lines, "%x %x\r\n", record, log_rec::pairs);
        for (std::size_t k = 0; k < 64; ++k) {
            lines("%x\r\n", record[element(log_rec::word_list, k)]);
        }
        for (std::size_t m = 0; m < 32; ++m) {
            list_triple(lines, record, element(log_rec::entries, m));
        }
    }
};

}  // namespace sys2txt
