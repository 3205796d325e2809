// The C entries that the browser edition's workers call through the
// WebAssembly build: they write a block's traced lines (trace_listing, in
// trace_listings.cpp), or the lines' bytes alone, into the caller's memory
// in the forms that trace_entry.h gives.
#include "trace_entry.h"

#include "line_trace.h"
#include "listings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace sys2txt {

namespace {

// What each line is written with: its place and its values' traces, or its
// bytes alone, for a caller that looks for a text in many blocks.
enum class line_form : std::uint8_t { traced, bytes_only };

// Writes the lines, little-endian, into the caller's memory; once a line
// does not fit, it writes nothing more and remembers that.
class encoded_lines final : public trace_sink {
public:
    encoded_lines(std::span<unsigned char> out, line_form form) noexcept : out_(out), form_(form) {}

    void line(const traced_line& line) noexcept override
    {
        if (form_ == line_form::bytes_only) {
            if (full_ || out_.size() - used_ < 4 + line.bytes.size()) {
                full_ = true;
                return;
            }
            put32(line.bytes.size());
            put(line.bytes);
            return;
        }
        std::size_t needed = 16 + line.bytes.size();
        for (const traced_value& value : line.values) {
            needed += 18 + spelled(value.name).size;
        }
        if (full_ || out_.size() - used_ < needed) {
            full_ = true;
            return;
        }
        put32(line.number);
        put32(line.unit);
        put32(line.bytes.size());
        put32(line.values.size());
        put(line.bytes);
        for (const traced_value& value : line.values) {
            const spelled_name name = spelled(value.name);
            put32(value.offset & 0xffffffffU);
            put32(value.offset >> 32U);
            put32(value.length);
            put32(value.field_size);
            out_[used_++] = static_cast<unsigned char>(value.kind);
            out_[used_++] = static_cast<unsigned char>(name.size);
            for (std::size_t i = 0; i < name.size; ++i) {
                out_[used_++] = static_cast<unsigned char>(name.chars.at(i));
            }
        }
    }

    [[nodiscard]] bool full() const noexcept { return full_; }
    [[nodiscard]] std::size_t used() const noexcept { return used_; }

private:
    void put32(std::uint64_t value) noexcept
    {
        for (unsigned shift = 0; shift < 32; shift += 8) {
            out_[used_++] = static_cast<unsigned char>(value >> shift);
        }
    }

    void put(std::span<const unsigned char> bytes) noexcept
    {
        for (const unsigned char byte : bytes) {
            out_[used_++] = byte;
        }
    }

    std::span<unsigned char> out_;
    line_form form_;
    std::size_t used_ = 0;
    bool full_ = false;
};

// Memory for a caller that has no allocator of its own, as the page's worker
// has none in the program's module: the block at its start, the lines after
// it. Untouched, and so costing nothing, unless a trace is asked for.
std::array<unsigned char, trace_area_size> area;

std::int32_t encode(const char* listing, const unsigned char* block, std::uint32_t block_size, std::uint64_t offset,
                    unsigned char* out, std::uint32_t capacity, line_form form) noexcept
{
    if (listing == nullptr || block == nullptr || out == nullptr) {
        return static_cast<std::int32_t>(trace_entry_error::unknown_listing);
    }
    const std::size_t room =
        capacity < std::uint32_t{std::numeric_limits<std::int32_t>::max()} ? capacity : std::numeric_limits<std::int32_t>::max();
    encoded_lines lines{{out, room}, form};
    if (!trace_listing(lines, listing, {block, block_size}, offset)) {
        return static_cast<std::int32_t>(trace_entry_error::unknown_listing);
    }
    if (lines.full()) {
        return static_cast<std::int32_t>(trace_entry_error::too_little_room);
    }
    return static_cast<std::int32_t>(lines.used());
}

}  // namespace

}  // namespace sys2txt

extern "C" {

std::int32_t sys2txt_trace(const char* listing, const unsigned char* block, std::uint32_t block_size,
                           std::uint32_t offset_low, std::uint32_t offset_high, unsigned char* out,
                           std::uint32_t capacity) noexcept
{
    const std::uint64_t offset = (std::uint64_t{offset_high} << 32U) | offset_low;
    return sys2txt::encode(listing, block, block_size, offset, out, capacity, sys2txt::line_form::traced);
}

std::int32_t sys2txt_lines(const char* listing, const unsigned char* block, std::uint32_t block_size,
                           unsigned char* out, std::uint32_t capacity) noexcept
{
    return sys2txt::encode(listing, block, block_size, 0, out, capacity, sys2txt::line_form::bytes_only);
}

unsigned char* sys2txt_trace_area() noexcept { return sys2txt::area.data(); }

std::uint32_t sys2txt_trace_area_size() noexcept { return sys2txt::trace_area_size; }

}  // extern "C"
