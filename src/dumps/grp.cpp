// grp.sys: one table of 16 texts of 20 bytes, listed a line each.
#include "../data_files.h"
#include "../line_trace.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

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

std::array<unsigned char, grp_table::size> table;

}  // namespace

void write_grp_table(text_file& out, std::span<const unsigned char, grp_table_size> bytes)
{
    for (std::size_t entry = 0; entry < grp_listing::units; ++entry) {
        write_unit<grp_listing>(out, block<grp_table>{bytes}, entry);
    }
}

void trace_grp_table(trace_sink& sink, std::span<const unsigned char, grp_table_size> bytes, std::uint64_t offset)
{
    trace_units<grp_listing>(sink, bytes, offset);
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
