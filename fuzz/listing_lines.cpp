// Every line literal of the four listings, written through the line API as
// the dumps write theirs: each line is a listing of its own whose units are
// the places where its fields may start in their block, so that a text may
// start anywhere in it.
#include "listing_lines.h"

#include "line_writer.h"
#include "listings.h"

namespace sys2txt::fuzzing {

namespace {

template <std::size_t Size>
struct any_block {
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

template <class Listing>
struct listing_tag {
    using type = Listing;
};

// Calls `use` with the listing of the line.
template <class Use>
auto with_listing(listing_line line, Use use)
{
    switch (line) {
    case listing_line::hall_text:
        return use(listing_tag<text_line<hall_table_size>>{});
    case listing_line::hall_word:
        return use(listing_tag<number_line<hall_table_size, word>>{});
    case listing_line::hall_pairs:
        return use(listing_tag<hall_pairs_line>{});
    case listing_line::grp_text:
        return use(listing_tag<text_line<grp_table_size>>{});
    case listing_line::room_text:
        return use(listing_tag<text_line<room_record_size>>{});
    case listing_line::room_numbers:
        return use(listing_tag<room_numbers_line>{});
    case listing_line::room_triple:
        return use(listing_tag<triple_line<room_record_size>>{});
    case listing_line::log_text:
        return use(listing_tag<text_line<log_record_size>>{});
    case listing_line::log_numbers:
        return use(listing_tag<log_numbers_line>{});
    case listing_line::log_sbyte:
        return use(listing_tag<number_line<log_record_size, sbyte>>{});
    case listing_line::log_pairs:
        return use(listing_tag<log_pairs_line>{});
    case listing_line::log_word:
        return use(listing_tag<number_line<log_record_size, word>>{});
    case listing_line::log_triple:
        break;
    }
    return use(listing_tag<triple_line<log_record_size>>{});
}

template <class Layout>
block<Layout> block_of(std::span<const unsigned char> bytes)
{
    return block<Layout>{bytes.first<Layout::size>()};
}

}  // namespace

void write_listing_line(text_file& out, listing_line line, std::span<const unsigned char> block, std::size_t at)
{
    with_listing(line, [&](auto tag) {
        using listing = typename decltype(tag)::type;
        write_unit<listing>(out, block_of<typename listing::layout>(block), at);
    });
}

unsigned char* render_listing_line(unsigned char* to, listing_line line, std::span<const unsigned char> block,
                                   std::size_t at)
{
    return with_listing(line, [&](auto tag) {
        using listing = typename decltype(tag)::type;
        rendered_lines lines{to};
        listing::list(lines, block_of<typename listing::layout>(block), at);
        return lines.end();
    });
}

std::size_t listing_line_room(listing_line line)
{
    return with_listing(line, [](auto tag) {
        constexpr std::size_t room = most_bytes_of_unit<typename decltype(tag)::type>();
        return room;
    });
}

}  // namespace sys2txt::fuzzing
