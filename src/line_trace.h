// Tracing a listing to its bytes: the third way to walk a listing's list(),
// beside rendering its lines and bounding them. Walked with traced_lines over
// a traced_block, the same list() renders each line as the program writes it
// and tells, for each value on it, the field it came from (its name as the
// layout declares it, and its kind) and the bytes of the data file it read.
//
// Offsets count from the start of the data file, in 64 bits: the offset of
// the block in its file, which the caller knows, plus the field's offset in
// the block. A number reads its 2, 1 or 4 bytes. A text reads from its first
// byte up to and including the NUL that ends it, since that NUL is what ends
// the line's text: put any other byte there and the text runs on. A text with
// no NUL in its field reads on past the field into the bytes that follow it,
// up to its NUL, and with no NUL before the end of the block, up to the
// block's last byte, which ends it without a NUL. Bytes of a text's field
// after its NUL are not read: no line depends on them.
//
// Tracing is not on the conversion path: a run renders with rendered_lines
// and never reaches this code.
#pragma once

#include "fields.h"
#include "line_literal.h"
#include "line_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace sys2txt {

// One value of a traced line: the field it was taken from, and the bytes of
// the data file that it read.
struct traced_value {
    field_name name;
    field_kind kind = field_kind::word;
    std::uint64_t offset = 0;    // of its first byte, from the start of the data file
    std::size_t length = 0;      // the bytes it read, from `offset` on
    std::size_t field_size = 0;  // the width that the layout gives the field
};

// One line of a traced listing, with its CR LF, and its values in the order
// of the line. The spans last only as long as the call that hands them over.
struct traced_line {
    std::size_t unit;    // the entry of a table, or 0 for a record
    std::size_t number;  // the line's place in the block's listing, from 0
    std::span<const unsigned char> bytes;
    std::span<const traced_value> values;
};

// What receives a traced listing, a line at a time. A listing's walk is
// noexcept: a sink that throws ends the process.
class trace_sink {
public:
    virtual void line(const traced_line& line) = 0;

protected:
    trace_sink() = default;
    trace_sink(const trace_sink&) = default;
    trace_sink(trace_sink&&) = default;
    trace_sink& operator=(const trace_sink&) = default;
    trace_sink& operator=(trace_sink&&) = default;
    ~trace_sink() = default;
};

// A value as a traced block gives it: the value that is rendered, and where
// it came from.
template <class Kind>
struct traced {
    Kind value;
    traced_value where;
};

// The bytes of one block at a known offset in its data file, seen through
// its layout as block<Layout> sees them, each value given with its trace.
template <class Layout>
class traced_block {
public:
    using layout = Layout;

    constexpr traced_block(std::span<const unsigned char, Layout::size> bytes, std::uint64_t offset) noexcept
        : bytes_(bytes), offset_(offset)
    {
    }

    template <class Kind>
    [[nodiscard]] constexpr traced<Kind> operator[](place<Layout, Kind> at) const noexcept
    {
        return {block<Layout>{bytes_}[at], {at.name, Kind::kind, offset_ + at.offset, Kind::size, Kind::size}};
    }

    // A text reads up to its NUL, which it takes, or to the end of the block.
    template <std::size_t N>
    [[nodiscard]] constexpr traced<text_run> operator[](place<Layout, text<N>> at) const noexcept
    {
        const text_run run = block<Layout>{bytes_}[at];
        std::size_t read = 0;
        while (run.first + read != run.limit && run.first[read] != 0) {
            ++read;
        }
        if (run.first + read != run.limit) {
            ++read;  // the NUL
        }
        return {run, {at.name, field_kind::text, offset_ + at.offset, read, N}};
    }

private:
    std::span<const unsigned char, Layout::size> bytes_;
    std::uint64_t offset_;
};

// Renders each line into memory of its own, as rendered_lines renders it
// into a text file, and hands it with its values' traces to a sink. MostBytes
// is what the lines of one unit can take, so that any one line fits.
template <std::size_t MostBytes>
class traced_lines {
public:
    traced_lines(trace_sink& sink, std::size_t unit, std::size_t& number) noexcept
        : sink_(sink), unit_(unit), number_(number)
    {
    }

    template <class... Kinds>
    void operator()(line_format<std::type_identity_t<Kinds>...> format, const traced<Kinds>&... values)
    {
        rendered_lines line{bytes_.data()};
        line.write(format.pieces(), values.value...);
        const std::array<traced_value, sizeof...(Kinds)> where{values.where...};
        sink_.line({unit_, number_++, {bytes_.data(), line.end()}, where});
    }

private:
    std::array<unsigned char, MostBytes> bytes_{};
    trace_sink& sink_;
    std::size_t unit_;
    std::size_t& number_;
};

// Every line of every unit of a listing of the block `bytes`, which begins at
// `offset` in its data file, with its trace.
template <class Listing>
void trace_units(trace_sink& sink, std::span<const unsigned char, Listing::layout::size> bytes, std::uint64_t offset)
{
    using layout = typename Listing::layout;
    std::size_t number = 0;
    for (std::size_t unit = 0; unit < Listing::units; ++unit) {
        traced_lines<most_bytes_of_unit<Listing>()> lines{sink, unit, number};
        Listing::list(lines, traced_block<layout>{bytes, offset}, unit);
    }
}

// The name of a kind, as the layouts write it.
[[nodiscard]] constexpr std::string_view kind_name(field_kind kind) noexcept
{
    switch (kind) {
    case field_kind::word:
        return "word";
    case field_kind::sbyte:
        return "sbyte";
    case field_kind::dword:
        return "dword";
    case field_kind::text:
        break;
    }
    return "text";
}

// A field's name written out: entries[3].word_a, pairs.first[5], text_a.
struct spelled_name {
    std::array<char, 64> chars{};
    std::size_t size = 0;

    [[nodiscard]] std::string_view view() const noexcept { return {chars.data(), size}; }
};

namespace detail {

inline void append(spelled_name& out, std::string_view piece) noexcept
{
    const std::size_t taken = piece.size() < out.chars.size() - out.size ? piece.size() : out.chars.size() - out.size;
    std::memcpy(out.chars.data() + out.size, piece.data(), taken);
    out.size += taken;
}

inline void append_element(spelled_name& out, int element) noexcept
{
    if (element == field_name::whole) {
        return;
    }
    std::array<char, 12> digits{};
    std::size_t first = digits.size();
    auto rest = static_cast<unsigned>(element);
    do {
        digits.at(--first) = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    append(out, "[");
    append(out, {digits.data() + first, digits.size() - first});
    append(out, "]");
}

}  // namespace detail

[[nodiscard]] inline spelled_name spelled(const field_name& name) noexcept
{
    spelled_name out;
    detail::append(out, name.field == nullptr ? "" : name.field);
    detail::append_element(out, name.element);
    if (name.part != nullptr) {
        detail::append(out, ".");
        detail::append(out, name.part);
        detail::append_element(out, name.part_element);
    }
    return out;
}

}  // namespace sys2txt
