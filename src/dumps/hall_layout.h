// hall.sys: one table of 16 entries of 38 bytes, listed ten lines an entry.
// The layout and its listing, walked by the dump that writes hall.txt and by
// the trace of the same lines (trace_listings.cpp).
#pragma once

#include "../fields.h"
#include "../line_writer.h"
#include "../listings.h"

#include <cstddef>

namespace sys2txt {

// Read whole before it is listed; a text with no NUL runs on to the end of
// the table. Entry i begins at 38 i.
struct hall_table {
    static constexpr std::size_t size = hall_table_size;
    static constexpr std::size_t entries = 16;
    static constexpr std::size_t entry_size = 38;

    static constexpr place<hall_table, text<20>> text_a(std::size_t i)
    {
        return place<hall_table, text<20>>{entry_size * i, "text_a"};
    }
    static constexpr place<hall_table, word> word_a(std::size_t i)
    {
        return place<hall_table, word>{entry_size * i + 20, "word_a"};
    }
    static constexpr place<hall_table, pair_table> pairs(std::size_t i)
    {
        return place<hall_table, pair_table>{entry_size * i + 22, "pairs"};
    }
};
static_assert(packed(0, hall_table::entry_size, hall_table::text_a(0), hall_table::word_a(0), hall_table::pairs(0)));
static_assert(hall_table::entries * hall_table::entry_size == hall_table::size);

struct hall_listing {
    using layout = hall_table;
    static constexpr std::size_t units = hall_table::entries;

    template <class Lines, view_of<hall_table> Bytes>
    static constexpr void list(Lines& lines, Bytes table, std::size_t entry) noexcept
    {
        lines("%s\r\n", table[hall_table::text_a(entry)]);
        lines("%x\r\n", table[hall_table::word_a(entry)]);
        list_pairs(lines, " %x %x\r\n", table, hall_table::pairs(entry));
    }
};

}  // namespace sys2txt
