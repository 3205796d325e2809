// log.sys: any number of records of 474 bytes, listed 110 lines a record, one
// record in memory at a time whatever the length of the log.
#include "../line_writer.h"

namespace sys2txt {

namespace {

struct log_rec {
    word word_a;
    sbyte byte_a;
    sbyte byte_b;
    word word_b;
    word word_c;
    text<20> text_a;
    text<20> text_b;
    text<20> text_c;
    word word_list[64];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
    sbyte byte_c;
    sbyte byte_d;
    pair_table pairs;
    dword dword_a;
    triple entries[32];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
};
static_assert(sizeof(log_rec) == 474);
static_assert(offsetof(log_rec, byte_a) == 2 && offsetof(log_rec, byte_b) == 3);
static_assert(offsetof(log_rec, word_b) == 4 && offsetof(log_rec, word_c) == 6);
static_assert(offsetof(log_rec, text_a) == 8 && offsetof(log_rec, text_b) == 28 && offsetof(log_rec, text_c) == 48);
static_assert(offsetof(log_rec, word_list) == 68 && offsetof(log_rec, byte_c) == 196);
static_assert(offsetof(log_rec, byte_d) == 197 && offsetof(log_rec, pairs) == 198);
static_assert(offsetof(log_rec, dword_a) == 214 && offsetof(log_rec, entries) == 218);

log_rec record;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void write_record(text_file& out)
{
    const auto block = bytes_of(record);
    // The order of the listing, not of the record: texts, then the header
    // numbers with dword_a, the two sbytes, the pairs, the words, the triples.
    write_line(out, "%s\r\n", record.text_a.within(block));
    write_line(out, "%s\r\n", record.text_b.within(block));
    write_line(out, "%s\r\n", record.text_c.within(block));
    write_line(out, "%x %x %x %x %x %lx\r\n", record.word_a, record.byte_a, record.byte_b, record.word_b,
               record.word_c, record.dword_a);
    write_line(out, "%x\r\n", record.byte_c);
    write_line(out, "%x\r\n", record.byte_d);
    write_pairs(out, "%x %x\r\n", record.pairs);
    for (const word& value : record.word_list) {
        write_line(out, "%x\r\n", value);
    }
    for (const triple& entry : record.entries) {
        write_triple(out, entry);
    }
}

}  // namespace

int dump_log()
{
    const int in = os().open_data("log.sys");
    if (in < 0) {
        fatal_exit("No log.sys\r\n");
    }
    text_file out;
    if (!out.create("log.txt")) {
        fatal_exit("Cannot create log.txt\r\n");
    }
    for (;;) {
        const std::ptrdiff_t got = os().read(in, &record, sizeof record);
        if (got < 0) {
            // A failing disk is not the end of the log: the records listed so
            // far are kept, and the run says that the listing is cut short.
            fatal_exit("Cannot read log.sys\r\n");
        }
        if (got != static_cast<std::ptrdiff_t>(sizeof record)) {
            break;  // the end of the log, or a trailing partial record
        }
        write_record(out);
    }
    os().close_data(in);
    return out.close();
}

}  // namespace sys2txt
