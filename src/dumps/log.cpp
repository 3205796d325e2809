// log.sys: any number of records of 474 bytes, listed 110 lines a record, one
// record in memory at a time whatever the length of the log.
#include "../line_writer.h"

#include <cstring>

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
static_assert(sizeof(log_rec) == log_record_size);
static_assert(offsetof(log_rec, byte_a) == 2 && offsetof(log_rec, byte_b) == 3);
static_assert(offsetof(log_rec, word_b) == 4 && offsetof(log_rec, word_c) == 6);
static_assert(offsetof(log_rec, text_a) == 8 && offsetof(log_rec, text_b) == 28 && offsetof(log_rec, text_c) == 48);
static_assert(offsetof(log_rec, word_list) == 68 && offsetof(log_rec, byte_c) == 196);
static_assert(offsetof(log_rec, byte_d) == 197 && offsetof(log_rec, pairs) == 198);
static_assert(offsetof(log_rec, dword_a) == 214 && offsetof(log_rec, entries) == 218);

log_rec buffer;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// The most that the listing of one record can take: every text running on to
// the end of the record, every number at its widest.
constexpr std::size_t listing_most =
    (sizeof(log_rec) - offsetof(log_rec, text_a)) + (sizeof(log_rec) - offsetof(log_rec, text_b)) +
    (sizeof(log_rec) - offsetof(log_rec, text_c)) + std::size_t{3} * 2  // lines 1 to 3
    + std::size_t{5} * 4 + 8 + 5 + 2                                      // line 4
    + std::size_t{2} * (4 + 2)                                            // the two sbytes
    + std::size_t{8} * (4 + 1 + 4 + 2)                                    // the pairs
    + std::size_t{64} * (4 + 2)                                           // the word list
    + std::size_t{32} * (4 + 1 + 8 + 1 + 4 + 2);                          // the triples

// A record's 110 lines are rendered in place, one after another, into the
// text file's buffer and the memory past it, and handed to the text file at
// once. A log holds millions of records, and this way the room for a line is
// not checked 110 times a record but never: the lines cannot outgrow
// listing_most.
static_assert(listing_most <= text_file::spare_size);

void write_record(text_file& out, const log_rec& record)
{
    const auto block = bytes_of(record);
    // The order of the listing, not of the record: texts, then the header
    // numbers with dword_a, the two sbytes, the pairs, the words, the triples.
    unsigned char* at = out.reserve();
    at = render_line(at, "%s\r\n", record.text_a.within(block));
    at = render_line(at, "%s\r\n", record.text_b.within(block));
    at = render_line(at, "%s\r\n", record.text_c.within(block));
    at = render_line(at, "%x %x %x %x %x %lx\r\n", record.word_a, record.byte_a, record.byte_b, record.word_b,
                     record.word_c, record.dword_a);
    at = render_line(at, "%x\r\n", record.byte_c);
    at = render_line(at, "%x\r\n", record.byte_d);
    at = render_pairs(at, "%x %x\r\n", record.pairs);
    for (const word& value : record.word_list) {
        at = render_line(at, "%x\r\n", value);
    }
    for (const triple& entry : record.entries) {
        at = render_triple(at, entry);
    }
    out.commit(at);
}

}  // namespace

void write_log_record(text_file& out, std::span<const unsigned char, log_record_size> bytes) noexcept
{
    // Into the record that dump_log reads into, as a read would bring it.
    std::memcpy(&buffer, bytes.data(), sizeof buffer);
    write_record(out, buffer);
}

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
        const std::ptrdiff_t got = read_whole(in, buffer);
        if (got < 0) {
            // A failing disk is not the end of the log: the records listed so
            // far are kept, and the run says that the listing is cut short.
            fatal_exit("Cannot read log.sys\r\n");
        }
        if (got != static_cast<std::ptrdiff_t>(sizeof buffer)) {
            break;  // the end of the log, or a trailing partial record
        }
        write_record(out, buffer);
    }
    os().close_data(in);
    return out.close();
}

}  // namespace sys2txt
