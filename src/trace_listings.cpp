// The traced listings: each of the four listings walked a third time, by the
// same list() that the dumps render with, over a traced block (line_trace.h).
// A translation unit of its own, apart from the dumps, so that only what
// traces (the browser edition's exports, the tests) links this walk: the
// program's conversions take nothing of it.
#include "dumps/grp_layout.h"
#include "dumps/hall_layout.h"
#include "dumps/log_layout.h"
#include "dumps/room_layout.h"
#include "line_trace.h"
#include "listings.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace sys2txt {

void trace_hall_table(trace_sink& sink, std::span<const unsigned char, hall_table_size> bytes, std::uint64_t offset)
{
    trace_units<hall_listing>(sink, bytes, offset);
}

void trace_grp_table(trace_sink& sink, std::span<const unsigned char, grp_table_size> bytes, std::uint64_t offset)
{
    trace_units<grp_listing>(sink, bytes, offset);
}

void trace_room_record(trace_sink& sink, std::span<const unsigned char, room_record_size> bytes, std::uint64_t offset)
{
    trace_units<room_listing>(sink, bytes, offset);
}

void trace_log_record(trace_sink& sink, std::span<const unsigned char, log_record_size> bytes, std::uint64_t offset)
{
    trace_units<log_listing>(sink, bytes, offset);
}

bool trace_listing(trace_sink& sink, std::string_view listing, std::span<const unsigned char> bytes, std::uint64_t offset)
{
    if (listing == "hall" && bytes.size() == hall_table_size) {
        trace_hall_table(sink, bytes.first<hall_table_size>(), offset);
    } else if (listing == "grp" && bytes.size() == grp_table_size) {
        trace_grp_table(sink, bytes.first<grp_table_size>(), offset);
    } else if (listing == "room" && bytes.size() == room_record_size) {
        trace_room_record(sink, bytes.first<room_record_size>(), offset);
    } else if (listing == "log" && bytes.size() == log_record_size) {
        trace_log_record(sink, bytes.first<log_record_size>(), offset);
    } else {
        return false;
    }
    return true;
}

}  // namespace sys2txt
