// hall.sys: one table of 16 entries of 38 bytes, listed ten lines an entry.
#include "../line_writer.h"

namespace sys2txt {

namespace {

struct hall_rec {
    text<20> text_a;
    word word_a;
    pair_table pairs;
};
static_assert(sizeof(hall_rec) == 38);
static_assert(offsetof(hall_rec, word_a) == 20 && offsetof(hall_rec, pairs) == 22);

struct hall_table {
    hall_rec entries[16];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
};
static_assert(sizeof(hall_table) == 608);

// Read whole before it is listed; a text with no NUL runs on to the end of the table.
hall_table table;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

int dump_hall()
{
    read_table("hall.sys", table, "No hall.sys\r\n", "hall.sys bad\r\n");

    // Created only now, so a missing or short hall.sys leaves hall.txt alone.
    text_file out;
    if (!out.create("hall.txt")) {
        fatal_exit("Cannot create hall.txt\r\n");
    }
    const auto block = bytes_of(table);
    for (const hall_rec& entry : table.entries) {
        write_line(out, "%s\r\n", entry.text_a.within(block));
        write_line(out, "%x\r\n", entry.word_a);
        write_pairs(out, " %x %x\r\n", entry.pairs);
    }
    return out.close();
}

}  // namespace sys2txt
