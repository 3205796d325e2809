// The one way a listing writes its lines: the lines of one unit (a record, or
// an entry of a table) are rendered one after another straight into the text
// file's memory, and handed to it at once.
//
// A listing writes its unit's lines once, as a function template over Lines
// and the view of its bytes:
//
//   template <class Lines, view_of<Layout> Bytes>
//   static constexpr void list(Lines& lines, Bytes bytes, std::size_t unit);
//
// calling lines(literal, bytes[place]...) for each line. Run with rendered_lines it
// renders them; run at compile time with line_bound it adds up the most that
// the same lines can take (every text running on to the end of its block,
// every number at its widest), which write_unit checks against the memory
// that the text file has for them. So the room for a line is never checked
// while a run renders, and the bound cannot fall out of step with the lines.
#pragma once

#include "fields.h"
#include "line_literal.h"
#include "renderings.h"
#include "text_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace sys2txt {

// Renders lines one after another into memory, from `at`.
class rendered_lines {
public:
    explicit rendered_lines(unsigned char* at) noexcept : at_(at) {}

    template <class... Values>
    void operator()(line_format<std::type_identity_t<Values>...> format, const Values&... values) noexcept
    {
        write(format.pieces(), values...);
    }

    // A line from the pieces of a literal that was checked against these
    // values' kinds.
    template <std::size_t Count, class... Values>
    void write(const detail::line_pieces<Count>& pieces, const Values&... values) noexcept
    {
        at_ = render(at_, pieces, std::index_sequence_for<Values...>{}, detail::prepare(values)...);
    }

    // Where the lines rendered so far end.
    [[nodiscard]] unsigned char* end() const noexcept { return at_; }

private:
    template <std::size_t Count, class... Prepared, std::size_t... Index>
    [[nodiscard]] static unsigned char* render(unsigned char* at, const detail::line_pieces<Count>& pieces,
                                               std::index_sequence<Index...> /*order*/, Prepared... values) noexcept
    {
        at = copy_piece(at, pieces.text[0], pieces.size[0]);
        ((at = detail::render(at, values), at = copy_piece(at, pieces.text[Index + 1], pieces.size[Index + 1])), ...);
        return at;
    }

    [[nodiscard]] static unsigned char* copy_piece(unsigned char* at, const char* piece, std::size_t size) noexcept
    {
        std::memcpy(at, piece, size);
        return at + size;
    }

    unsigned char* at_;
};

// Adds up the most bytes that lines can take: the literals' own characters
// and, for each value, the most its rendering stores.
class line_bound {
public:
    template <class... Values>
    constexpr void operator()(line_format<std::type_identity_t<Values>...> format, const Values&... values) noexcept
    {
        most_ += format.pieces().literal_size;
        ((most_ += detail::most_bytes(values)), ...);
    }

    [[nodiscard]] constexpr std::size_t most() const noexcept { return most_; }

private:
    std::size_t most_ = 0;
};

// The most bytes that the lines of any one unit of Listing can take: worked
// out at compile time, over bytes whose values do not matter, since a bound
// depends only on the literals and on where the texts lie.
template <class Listing>
[[nodiscard]] consteval std::size_t most_bytes_of_unit()
{
    using layout = typename Listing::layout;
    const std::array<unsigned char, layout::size> any{};
    std::size_t most = 0;
    for (std::size_t unit = 0; unit < Listing::units; ++unit) {
        line_bound bound;
        Listing::list(bound, block<layout>{any}, unit);
        most = std::max(most, bound.most());
    }
    return most;
}

// Writes the lines of one unit of a listing into the text file. Flattened:
// with the listing and its helpers inlined here, the renderer's position
// stays in a register, where a listing called apart would have to keep it in
// memory and reload it after every store of a rendering, since byte stores
// may alias anything (some 4% more instructions for a log record).
template <class Listing>
[[gnu::flatten]] inline void write_unit(text_file& out, block<typename Listing::layout> bytes, std::size_t unit = 0)
{
    rendered_lines lines{out.reserve<most_bytes_of_unit<Listing>()>()};
    Listing::list(lines, bytes, unit);
    out.commit(lines.end());
}

// The eight lines of a pair table, first[j] and second[j] on line j, in the
// literal of the listing that holds the table.
template <class Lines, class Bytes>
constexpr void list_pairs(Lines& lines, line_format<sbyte, sbyte> format, Bytes bytes,
                          place<typename Bytes::layout, pair_table> table) noexcept
{
    for (std::size_t j = 0; j < pair_table::pairs; ++j) {
        lines(format, bytes[first_of(table, j)], bytes[second_of(table, j)]);
    }
}

// The one line of a triple.
template <class Lines, class Bytes>
constexpr void list_triple(Lines& lines, Bytes bytes, place<typename Bytes::layout, triple> at) noexcept
{
    lines("%x %lx %x\r\n", bytes[part_of(at, triple::word_a)], bytes[part_of(at, triple::dword_a)],
          bytes[part_of(at, triple::word_b)]);
}

}  // namespace sys2txt
