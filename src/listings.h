// The listing of one block of each data file, from its bytes, into a text
// file: what the dumps write for each table or record they read. The
// benchmarks and the fuzzer reach the renderings through these. The same
// listings traced: each line with the fields and the bytes of the data file
// that it was made from (line_trace.h), for a block at `offset` in its file.
#pragma once

#include "text_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sys2txt {

inline constexpr std::size_t hall_table_size = 608;
inline constexpr std::size_t grp_table_size = 320;
inline constexpr std::size_t room_record_size = 600;
inline constexpr std::size_t room_record_count = 64;
inline constexpr std::size_t log_record_size = 474;

// The 160 lines of hall.sys's table.
void write_hall_table(text_file& out, std::span<const unsigned char, hall_table_size> bytes);
// The 16 lines of grp.sys's table.
void write_grp_table(text_file& out, std::span<const unsigned char, grp_table_size> bytes);
// The 67 lines of one room.sys record.
void write_room_record(text_file& out, std::span<const unsigned char, room_record_size> bytes);
// The 110 lines of one log.sys record.
void write_log_record(text_file& out, std::span<const unsigned char, log_record_size> bytes);

class trace_sink;

void trace_hall_table(trace_sink& sink, std::span<const unsigned char, hall_table_size> bytes, std::uint64_t offset);
void trace_grp_table(trace_sink& sink, std::span<const unsigned char, grp_table_size> bytes, std::uint64_t offset);
void trace_room_record(trace_sink& sink, std::span<const unsigned char, room_record_size> bytes, std::uint64_t offset);
void trace_log_record(trace_sink& sink, std::span<const unsigned char, log_record_size> bytes, std::uint64_t offset);

// The traced listing named "hall", "grp", "room" or "log" of one block of its
// data file: false, with nothing traced, for any other name, or for bytes
// that are not one block of that file (a table, or a record).
[[nodiscard]] bool trace_listing(trace_sink& sink, std::string_view listing, std::span<const unsigned char> bytes,
                                 std::uint64_t offset);

}  // namespace sys2txt
