// log.txt: log.sys's records (log_layout.h), listed 110 lines a record, one
// record in memory at a time whatever the length of the log.
#include "log_layout.h"

#include "../data_files.h"
#include "../file_services.h"
#include "../line_writer.h"
#include "../listings.h"
#include "../run.h"

#include <array>

namespace sys2txt {

namespace {

std::array<unsigned char, log_rec::size> record;

}  // namespace

void write_log_record(text_file& out, std::span<const unsigned char, log_record_size> bytes)
{
    write_unit<log_listing>(out, block<log_rec>{bytes});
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
