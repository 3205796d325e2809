// log.sys: any number of records of 474 bytes, listed 110 lines a record, one
// record in memory at a time whatever the length of the log.
#include "../data_files.h"
#include "../file_services.h"
#include "../line_trace.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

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

std::array<unsigned char, log_rec::size> record;

}  // namespace

void write_log_record(text_file& out, std::span<const unsigned char, log_record_size> bytes)
{
    write_unit<log_listing>(out, block<log_rec>{bytes});
}

void trace_log_record(trace_sink& sink, std::span<const unsigned char, log_record_size> bytes, std::uint64_t offset)
{
    trace_units<log_listing>(sink, bytes, offset);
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
        const std::ptrdiff_t got = read_whole(in, record);
        if (got < 0) {
            // A failing disk is not the end of the log: the records listed so
            // far are kept, and the run says that the listing is cut short.
            fatal_exit("Cannot read log.sys\r\n");
        }
        if (got != static_cast<std::ptrdiff_t>(record.size())) {
            break;  // the end of the log, or a trailing partial record
        }
        write_log_record(out, record);
    }
    os().close_data(in);
    return out.close();
}

}  // namespace sys2txt
