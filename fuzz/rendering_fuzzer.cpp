// Fuzzes the line renderings alone: one line of a listing per input, with its
// numbers and its text taken from the input, written into the text file
// stream and rendered into memory of its own (listing_lines.h), each checked
// against a rendering of its own: the line literal read character by character, numbers
// in hexadecimal as std::to_chars gives them, texts up to their NUL or the end
// of their block. A violation says what failed on standard error and aborts.
//
// An input, byte by byte (a byte past the end of the input counts as 0):
//
//   0      the line, modulo 13 (listing_line)
//   1-2    how many bytes the text file already holds, 16 bits little-endian,
//          modulo 512: the line may cross a write-out anywhere
//   3-4    where the line's fields start in its block, 16 bits little-endian,
//          modulo the places where they fit: a text may start anywhere
//   5      the byte that fills the block past the input's bytes; 0 ends
//          every text there, any other lets a text run to the end of its block
//   6-     the bytes of the block: the table or record that the line's
//          listing reads (608, 320, 600 or 474 bytes)
#include "file_services.h"
#include "listing_lines.h"
#include "test_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace {

using sys2txt::fuzzing::listing_line;
using sys2txt::fuzzing::listing_line_count;

// A line as its listing gives it: the literal, the kinds of its fields in
// order (w word, b sbyte, d dword, t text) and the size of its block.
struct line_shape {
    std::string_view literal;
    std::string_view kinds;
    std::size_t block_size;
    bool pair_table;  // eight lines: first[j] at j, second[j] at 8 + j
};

using sys2txt::testing::grp_size;
using sys2txt::testing::hall_size;
using sys2txt::testing::log_size;
using sys2txt::testing::room_size;

// In the order of listing_line.
constexpr std::array<line_shape, listing_line_count> shapes{{
    {"%s\r\n", "t", hall_size, false},
    {"%x\r\n", "w", hall_size, false},
    {" %x %x\r\n", "bb", hall_size, true},
    {"%s\r\n", "t", grp_size, false},
    {"%s\r\n", "t", room_size, false},
    {"%x %x %x\r\n", "wbb", room_size, false},
    {"%x %lx %x\r\n", "wdw", room_size, false},
    {"%s\r\n", "t", log_size, false},
    {"%x %x %x %x %x %lx\r\n", "wbbwwd", log_size, false},
    {"%x\r\n", "b", log_size, false},
    {"%x %x\r\n", "bb", log_size, true},
    {"%x\r\n", "w", log_size, false},
    {"%x %lx %x\r\n", "wdw", log_size, false},
}};

[[noreturn]] void violated(std::string_view what)
{
    (void)std::fprintf(stderr, "rendering_fuzzer: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

void require(bool holds, std::string_view what)
{
    if (!holds) {
        violated(what);
    }
}

// One block of each size, exactly that size: a read past its end is caught
// by AddressSanitizer when the inputs are replayed.
std::array<unsigned char, hall_size> hall_block;
std::array<unsigned char, grp_size> grp_block;
std::array<unsigned char, room_size> room_block;
std::array<unsigned char, log_size> log_block;

std::span<unsigned char> block_of_size(std::size_t size)
{
    switch (size) {
    case hall_size:
        return hall_block;
    case grp_size:
        return grp_block;
    case room_size:
        return room_block;
    default:
        return log_block;
    }
}

std::size_t field_size(char kind)
{
    switch (kind) {
    case 'w':
        return 2;
    case 'b':
        return 1;
    case 'd':
        return 4;
    default:
        return 0;  // a text takes what it finds
    }
}

// The value of a field: numbers read byte by byte, little-endian; an sbyte
// widened with its sign to 16 bits.
std::uint32_t number_at(std::span<const unsigned char> block, std::size_t at, char kind)
{
    switch (kind) {
    case 'w':
        return static_cast<std::uint32_t>(block[at] | block[at + 1] << 8U);
    case 'b':
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(block[at]))));
    default:
        return static_cast<std::uint32_t>(block[at]) | static_cast<std::uint32_t>(block[at + 1]) << 8U |
               static_cast<std::uint32_t>(block[at + 2]) << 16U | static_cast<std::uint32_t>(block[at + 3]) << 24U;
    }
}

std::string_view text_at(std::span<const unsigned char> block, std::size_t at)
{
    const auto* const first = block.data() + at;
    const auto* const nul = std::find(first, block.data() + block.size(), 0);
    // The bytes of the text are the characters of the line.
    return {reinterpret_cast<const char*>(first), static_cast<std::size_t>(nul - first)};
}

// What the line must be, and the most memory its rendering may
// touch: the literal's own characters, 4 bytes for each %x, 8 for each %lx,
// and for the text the bytes from its start to the end of its block.
class expected_line {
public:
    void make(const line_shape& shape, std::span<const unsigned char> block, std::size_t at)
    {
        text_.clear();
        most_ = 0;
        if (shape.pair_table) {
            for (std::size_t j = 0; j < 8; ++j) {
                const std::array<std::size_t, 2> places{at + j, at + 8 + j};
                one_line(shape, block, places);
            }
        } else {
            std::array<std::size_t, 6> places{};
            std::size_t place = at;
            for (std::size_t k = 0; k < shape.kinds.size(); ++k) {
                places.at(k) = place;
                place += field_size(shape.kinds[k]);
            }
            one_line(shape, block, std::span(places).first(shape.kinds.size()));
        }
    }

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] std::size_t most() const { return most_; }

private:
    void one_line(const line_shape& shape, std::span<const unsigned char> block, std::span<const std::size_t> places)
    {
        std::size_t value = 0;
        for (std::size_t i = 0; i < shape.literal.size(); ++i) {
            if (shape.literal[i] != '%') {
                text_.push_back(shape.literal[i]);
                ++most_;
                continue;
            }
            const char kind = shape.kinds[value];
            const std::size_t at = places[value];
            ++value;
            if (shape.literal[i + 1] == 's') {
                text_.append(text_at(block, at));
                most_ += block.size() - at;
            } else {
                std::array<char, 8> digits{};
                const auto end = std::to_chars(digits.begin(), digits.end(), number_at(block, at, kind), 16).ptr;
                text_.append(digits.begin(), end);
                most_ += kind == 'd' ? 8 : 4;
            }
            i += shape.literal[i + 1] == 'l' ? 2U : 1U;
        }
    }

    std::string text_;
    std::size_t most_ = 0;
};

// A text file kept in memory: what was written and the size of each write-out.
class captured_file final : public sys2txt::file_services {
public:
    static constexpr std::size_t capacity = 4096;

    int open_data(const char* /*name*/) noexcept override { return -1; }
    std::ptrdiff_t read(int /*handle*/, void* /*buffer*/, std::size_t /*count*/) noexcept override { return -1; }
    void close_data(int /*handle*/) noexcept override {}
    int create_text(const char* /*name*/) noexcept override
    {
        size_ = 0;
        write_count_ = 0;
        return 3;
    }
    std::ptrdiff_t write(int /*handle*/, const void* bytes, std::size_t count) noexcept override
    {
        require(size_ + count <= capacity && write_count_ < write_sizes_.size(), "more written than any line takes");
        std::memcpy(bytes_.data() + size_, bytes, count);
        size_ += count;
        write_sizes_.at(write_count_++) = count;
        return static_cast<std::ptrdiff_t>(count);
    }
    int close_text(int /*handle*/) noexcept override { return 0; }
    void write_error(std::string_view /*message*/) noexcept override { violated("a line wrote to standard error"); }
    [[noreturn]] void end_process(int /*status*/) override { violated("a line ended the process"); }

    [[nodiscard]] std::string_view contents() const
    {
        // The file's bytes, viewed as the characters they are.
        return {reinterpret_cast<const char*>(bytes_.data()), size_};
    }
    [[nodiscard]] std::span<const std::size_t> write_sizes() const { return std::span(write_sizes_).first(write_count_); }

private:
    std::array<unsigned char, capacity> bytes_{};
    std::size_t size_ = 0;
    std::array<std::size_t, 16> write_sizes_{};
    std::size_t write_count_ = 0;
};

// What the text file held before the line: bytes that show if the line
// lands in the wrong place.
constexpr std::array<unsigned char, sys2txt::text_file::buffer_size> letters()
{
    std::array<unsigned char, sys2txt::text_file::buffer_size> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes.at(i) = static_cast<unsigned char>('a' + i % 26);
    }
    return bytes;
}
constexpr std::array<unsigned char, sys2txt::text_file::buffer_size> earlier = letters();

constexpr std::size_t header_size = 6;
constexpr unsigned char untouched = 0xa5;

std::uint8_t byte_at(std::span<const std::uint8_t> input, std::size_t at) { return at < input.size() ? input[at] : 0; }

void check_line(std::span<const std::uint8_t> input)
{
    static captured_file file;
    static expected_line want;
    static std::array<unsigned char, 4096> memory;

    const auto line = static_cast<listing_line>(byte_at(input, 0) % listing_line_count);
    const line_shape& shape = shapes.at(static_cast<std::size_t>(line));
    const std::size_t before = static_cast<std::size_t>(byte_at(input, 1) | byte_at(input, 2) << 8U) % earlier.size();
    std::size_t fields = 0;
    for (const char kind : shape.kinds) {
        fields += field_size(kind);
    }
    fields = shape.pair_table ? 16 : std::max<std::size_t>(fields, 1);
    const std::size_t at =
        static_cast<std::size_t>(byte_at(input, 3) | byte_at(input, 4) << 8U) % (shape.block_size - fields + 1);
    const std::span<unsigned char> block = block_of_size(shape.block_size);
    const std::size_t given = std::min(block.size(), input.size() - std::min(input.size(), header_size));
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), header_size)), given, block.begin());
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(given), block.end(), byte_at(input, 5));
    want.make(shape, block, at);

    // Through the text file, after what it already held.
    sys2txt::use_services(&file);
    sys2txt::text_file out;
    require(out.create("line.txt"), "the text file was not created");
    unsigned char* const tail = out.reserve<sys2txt::text_file::buffer_size>();
    std::copy_n(earlier.begin(), before, tail);
    out.commit(tail + before);
    sys2txt::fuzzing::write_listing_line(out, line, block, at);
    require(out.close() == 0, "the text file reported a failure");
    sys2txt::use_services(nullptr);
    const std::string_view written = file.contents();
    require(written.size() == before + want.text().size(), "the line has the wrong length in the text file");
    require(std::equal(earlier.begin(), earlier.begin() + static_cast<std::ptrdiff_t>(before), written.begin()),
            "the line changed what the text file held before it");
    require(written.substr(before) == want.text(), "the line is wrong in the text file");
    const std::span<const std::size_t> sizes = file.write_sizes();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        require(i + 1 == sizes.size() ? sizes[i] >= 1 && sizes[i] <= 512 : sizes[i] == 512,
                "the text file was not written out in blocks of 512 bytes");
    }

    // In memory of its own: the line, and nothing past what it may touch,
    // which is no more than the program reserves for it.
    require(want.most() <= sys2txt::fuzzing::listing_line_room(line), "the program reserves too little for the line");
    std::fill(memory.begin(), memory.end(), untouched);
    const unsigned char* const end = sys2txt::fuzzing::render_listing_line(memory.data(), line, block, at);
    const std::string_view rendered{reinterpret_cast<const char*>(memory.data()),
                                    static_cast<std::size_t>(end - memory.data())};
    require(rendered == want.text(), "the line is wrong rendered in memory");
    require(std::all_of(memory.begin() + static_cast<std::ptrdiff_t>(want.most()), memory.end(),
                        [](unsigned char byte) { return byte == untouched; }),
            "the line rendered in memory wrote past the room it may take");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_line({data, size});
    return 0;
}
