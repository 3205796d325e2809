// The traced listing of one block as a C function, for callers outside C++:
// the browser edition's worker calls it through the WebAssembly build.
//
//   sys2txt_trace(listing, block, block_size, offset_low, offset_high, out, capacity)
//
// traces the block (the whole table of "hall" or "grp", or one record of
// "room" or "log", as a NUL-terminated name) that begins at offset_high *
// 2^32 + offset_low in its data file, and writes its lines into `out`. It
// returns the bytes written, or a negative trace_entry_error, with nothing
// usable in `out`. Every number is little-endian; each line is
//
//   u32 number       the line's place in the block's listing, from 0
//   u32 unit         the entry of a table, 0 for a record
//   u32 size         the bytes of the line
//   u32 values       the values on the line
//   size bytes       the line as the listing holds it, CR LF included
//
// and then, for each value in the order of the line,
//
//   u64 offset       of its first byte in the data file
//   u32 length       the bytes it read: 2, 1 or 4 for a word, an sbyte or a
//                    dword; for a text, up to and including its NUL, or up to
//                    the end of the block when no NUL ends it
//   u32 field_size   the width that the layout gives the field
//   u8  kind         0 word, 1 sbyte, 2 dword, 3 text
//   u8  name_size
//   name_size bytes  the field's name: text_a, entries[3].word_a, pairs.first[5]
//
// sys2txt_lines(listing, block, block_size, out, capacity) writes the same
// lines with nothing but their bytes, each as
//
//   u32 size         the bytes of the line
//   size bytes       the line as the listing holds it, CR LF included
//
// for a caller that goes through many blocks for a text: a line's bytes are
// its own, whatever bytes its texts hold (a stored CR or LF among them).
//
// sys2txt_trace_area() is memory of sys2txt_trace_area_size() bytes for a
// caller with no allocator in the module: a block put at its start, and the
// rest of it given as `out`, holds the lines of any block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys2txt {

enum class trace_entry_error : std::int32_t {
    unknown_listing = -1,  // no such listing, or a block that is not one of its size
    too_little_room = -2,  // the lines do not fit in `capacity` bytes
};

inline constexpr std::uint32_t trace_area_size = 65536;

}  // namespace sys2txt

extern "C" {
std::int32_t sys2txt_trace(const char* listing, const unsigned char* block, std::uint32_t block_size,
                           std::uint32_t offset_low, std::uint32_t offset_high, unsigned char* out,
                           std::uint32_t capacity) noexcept;
std::int32_t sys2txt_lines(const char* listing, const unsigned char* block, std::uint32_t block_size,
                           unsigned char* out, std::uint32_t capacity) noexcept;
unsigned char* sys2txt_trace_area() noexcept;
std::uint32_t sys2txt_trace_area_size() noexcept;
}
