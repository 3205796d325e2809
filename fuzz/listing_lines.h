// The lines of the four listings as the program writes them, for the
// rendering fuzzer: every line literal of the dumps, with the field kinds it
// takes, written through the program's line API. Only listing_lines.cpp uses
// that API, so that a change of the API touches one file here.
#pragma once

#include "text_file.h"

#include <cstddef>
#include <span>

namespace sys2txt::fuzzing {

// The lines, in the order of the listings: hall, grp, room, log.
enum class listing_line : unsigned char {
    hall_text,     // "%s\r\n"
    hall_word,     // "%x\r\n", a word
    hall_pairs,    // " %x %x\r\n", eight lines of a pair table
    grp_text,      // "%s\r\n"
    room_text,     // "%s\r\n"
    room_numbers,  // "%x %x %x\r\n": word, sbyte, sbyte
    room_triple,   // "%x %lx %x\r\n"
    log_text,      // "%s\r\n"
    log_numbers,   // "%x %x %x %x %x %lx\r\n": word, sbyte, sbyte, word, word, dword
    log_sbyte,     // "%x\r\n", an sbyte
    log_pairs,     // "%x %x\r\n", eight lines of a pair table
    log_word,      // "%x\r\n", a word
    log_triple,    // "%x %lx %x\r\n"
};
inline constexpr std::size_t listing_line_count = 13;

// Appends the line to `out` as a listing writes a unit of its lines, its
// fields read from `block` (the size of the line's table or record) from `at`
// on, one after another with no gap (a pair table as it lies on disk). A text
// runs from `at` to its NUL or the end of the block.
void write_listing_line(text_file& out, listing_line line, std::span<const unsigned char> block, std::size_t at);

// Renders the line into memory at `to`, and returns its end.
[[nodiscard]] unsigned char* render_listing_line(unsigned char* to, listing_line line,
                                                 std::span<const unsigned char> block, std::size_t at);

// The room that the program reserves for the line, wherever its fields lie.
[[nodiscard]] std::size_t listing_line_room(listing_line line);

}  // namespace sys2txt::fuzzing
