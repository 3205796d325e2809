// grp.sys: one table of 16 texts of 20 bytes, listed a line each. The layout
// and its listing, walked by the dump that writes grp.txt and by the trace
// of the same lines (trace_listings.cpp).
#pragma once

#include "../fields.h"
#include "../line_writer.h"
#include "../listings.h"

#include <cstddef>

namespace sys2txt {

// Read whole before it is listed: an entry with no NUL runs on into the next.
struct grp_table {
    static constexpr std::size_t size = grp_table_size;
    using entry_array = array_of<text<20>, 16>;
    static constexpr place<grp_table, entry_array> entries{0, "entries"};
};
static_assert(packed(0, grp_table::size, grp_table::entries));

struct grp_listing {
    using layout = grp_table;
    static constexpr std::size_t units = grp_table::entry_array::count;

    template <class Lines, view_of<grp_table> Bytes>
    static constexpr void list(Lines& lines, Bytes table, std::size_t entry) noexcept
    {
        lines("%s\r\n", table[element(grp_table::entries, entry)]);
    }
};

}  // namespace sys2txt
