// hall.sys: one table of 16 entries of 38 bytes, listed ten lines an entry.
#include "../data_files.h"
#include "../line_trace.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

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

std::array<unsigned char, hall_table::size> table;

}  // namespace

void write_hall_table(text_file& out, std::span<const unsigned char, hall_table_size> bytes)
{
    for (std::size_t entry = 0; entry < hall_listing::units; ++entry) {
        write_unit<hall_listing>(out, block<hall_table>{bytes}, entry);
    }
}

void trace_hall_table(trace_sink& sink, std::span<const unsigned char, hall_table_size> bytes, std::uint64_t offset)
{
    trace_units<hall_listing>(sink, bytes, offset);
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
