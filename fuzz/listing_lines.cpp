// Every line literal of the four listings, written through the line API as
// the dumps write theirs: each line is a listing of its own whose units are
// the places where its fields may start in their block, so that a text may
// start anywhere in it.
#include "listing_lines.h"

#include "line_writer.h"
#include "listings.h"

#include <array>

namespace sys2txt::fuzzing {

namespace {

template <std::size_t Size>
struct any_block {
    // cppcheck-suppress unusedStructMember ; the size of a layout is read by block<> and the line API
    static constexpr std::size_t size = Size;
};

// A listing of one line, whose fields take FieldBytes from where unit `at`
// puts them in a block of Size bytes.
template <std::size_t Size, std::size_t FieldBytes>
struct line_at_any_place {
    using layout = any_block<Size>;
    static constexpr std::size_t units = Size - FieldBytes + 1;
};

template <std::size_t Size>
struct text_line : line_at_any_place<Size, 1> {
    template <class Lines>
    static constexpr void list(Lines& lines, block<any_block<Size>> bytes, std::size_t at) noexcept
    {
        lines("%s\r\n", bytes[place<any_block<Size>, text<1>>{at}]);
    }
};

template <std::size_t Size, class Kind>
struct number_line : line_at_any_place<Size, Kind::size> {
    template <class Lines>
    static constexpr void list(Lines& lines, block<any_block<Size>> bytes, std::size_t at) noexcept
    {
        lines("%x\r\n", bytes[place<any_block<Size>, Kind>{at}]);
    }
};

template <std::size_t Size>
struct triple_line : line_at_any_place<Size, triple::size> {
    template <class Lines>
    static constexpr void list(Lines& lines, block<any_block<Size>> bytes, std::size_t at) noexcept
    {
        list_triple(lines, bytes, place<any_block<Size>, triple>{at});
    }
};

struct hall_pairs_line : line_at_any_place<hall_table_size, pair_table::size> {
    template <class Lines>
    static constexpr void list(Lines& lines, block<layout> bytes, std::size_t at) noexcept
    {
        list_pairs(lines, " %x %x\r\n", bytes, place<layout, pair_table>{at});
    }
};

struct log_pairs_line : line_at_any_place<log_record_size, pair_table::size> {
    template <class Lines>
    static constexpr void list(Lines& lines, block<layout> bytes, std::size_t at) noexcept
    {
        list_pairs(lines, "%x %x\r\n", bytes, place<layout, pair_table>{at});
    }
};

struct room_numbers_line : line_at_any_place<room_record_size, 4> {
    template <class Lines>
    static constexpr void list(Lines& lines, block<layout> bytes, std::size_t at) noexcept
    {
        lines("%x %x %x\r\n", bytes[place<layout, word>{at}], bytes[place<layout, sbyte>{at + 2}],
              bytes[place<layout, sbyte>{at + 3}]);
    }
};

struct log_numbers_line : line_at_any_place<log_record_size, 12> {
    template <class Lines>
    static constexpr void list(Lines& lines, block<layout> bytes, std::size_t at) noexcept
    {
        lines("%x %x %x %x %x %lx\r\n", bytes[place<layout, word>{at}], bytes[place<layout, sbyte>{at + 2}],
              bytes[place<layout, sbyte>{at + 3}], bytes[place<layout, word>{at + 4}],
              bytes[place<layout, word>{at + 6}], bytes[place<layout, dword>{at + 8}]);
    }
};

template <class Layout>
block<Layout> block_of(std::span<const unsigned char> bytes)
{
    return block<Layout>{bytes.first<Layout::size>()};
}

template <class Listing>
void write_as(text_file& out, std::span<const unsigned char> bytes, std::size_t at)
{
    write_unit<Listing>(out, block_of<typename Listing::layout>(bytes), at);
}

template <class Listing>
unsigned char* render_as(unsigned char* to, std::span<const unsigned char> bytes, std::size_t at)
{
    rendered_lines lines{to};
    Listing::list(lines, block_of<typename Listing::layout>(bytes), at);
    return lines.end();
}

// What the fuzzer does with a line, through its listing.
// (cppcheck does not see the calls through a member function pointer.)
struct line_uses {
    // cppcheck-suppress unusedStructMember
    void (*write)(text_file& out, std::span<const unsigned char> bytes, std::size_t at);
    // cppcheck-suppress unusedStructMember
    unsigned char* (*render)(unsigned char* to, std::span<const unsigned char> bytes, std::size_t at);
    std::size_t room;
};

template <class Listing>
constexpr line_uses uses_of()
{
    return {&write_as<Listing>, &render_as<Listing>, most_bytes_of_unit<Listing>()};
}

// In the order of listing_line.
constexpr std::array<line_uses, listing_line_count> lines_by_kind{
    uses_of<text_line<hall_table_size>>(),
    uses_of<number_line<hall_table_size, word>>(),
    uses_of<hall_pairs_line>(),
    uses_of<text_line<grp_table_size>>(),
    uses_of<text_line<room_record_size>>(),
    uses_of<room_numbers_line>(),
    uses_of<triple_line<room_record_size>>(),
    uses_of<text_line<log_record_size>>(),
    uses_of<log_numbers_line>(),
    uses_of<number_line<log_record_size, sbyte>>(),
    uses_of<log_pairs_line>(),
    uses_of<number_line<log_record_size, word>>(),
    uses_of<triple_line<log_record_size>>(),
};

const line_uses& uses(listing_line line) { return lines_by_kind.at(static_cast<std::size_t>(line)); }

}  // namespace

void write_listing_line(text_file& out, listing_line line, std::span<const unsigned char> block, std::size_t at)
{
    uses(line).write(out, block, at);
}

unsigned char* render_listing_line(unsigned char* to, listing_line line, std::span<const unsigned char> block,
                                   std::size_t at)
{
    return uses(line).render(to, block, at);
}

std::size_t listing_line_room(listing_line line) { return uses(line).room; }

}  // namespace sys2txt::fuzzing
