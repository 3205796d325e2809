// Writing one line of a listing: one literal, its values, one call.
//
// The literal is checked when the program is compiled, against the values
// given with it: "%x" takes a 16-bit value (a word, an sbyte already widened
// to 16 bits, or a std::uint16_t), "%lx" a 32-bit value (a dword or a
// std::uint32_t), "%s" a text_run. A 32-bit value cannot reach "%x", a value
// cannot be missing or left over, and every literal must end in CR LF.
//
// The renderings: numbers in lowercase hexadecimal with no leading zero, no
// sign, no prefix and no width; texts byte for byte up to their first NUL.
#pragma once

#include "sys2txt.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace sys2txt {

namespace detail {

enum class conversion : unsigned char { hex16, hex32, text };

template <class T>
struct conversion_of;  // a value of any other type has no conversion
template <>
struct conversion_of<word> : std::integral_constant<conversion, conversion::hex16> {};
template <>
struct conversion_of<sbyte> : std::integral_constant<conversion, conversion::hex16> {};
template <>
struct conversion_of<std::uint16_t> : std::integral_constant<conversion, conversion::hex16> {};
template <>
struct conversion_of<dword> : std::integral_constant<conversion, conversion::hex32> {};
template <>
struct conversion_of<std::uint32_t> : std::integral_constant<conversion, conversion::hex32> {};
template <>
struct conversion_of<text_run> : std::integral_constant<conversion, conversion::text> {};

// Reached only while a literal is checked at compile time: being no constant
// expression, a call to it makes the faulty literal fail to compile, with the
// reason in the diagnostic.
inline void line_literal_error(const char* /*reason*/) {}

// The literal cut at its conversions: piece k is the text before value k, the
// last piece the text after the last value.
template <std::size_t Values>
struct line_pieces {
    std::array<const char*, Values + 1> text{};
    std::array<std::size_t, Values + 1> size{};
    std::size_t literal_size = 0;
};

// Values as they are rendered: numbers unsigned, texts with their length.
struct text_bytes {
    const unsigned char* first;
    std::size_t size;
};

[[nodiscard]] constexpr std::uint16_t prepare(word value) noexcept { return value.value(); }
[[nodiscard]] constexpr std::uint16_t prepare(sbyte value) noexcept { return value.value(); }
[[nodiscard]] constexpr std::uint16_t prepare(std::uint16_t value) noexcept { return value; }
[[nodiscard]] constexpr std::uint32_t prepare(dword value) noexcept { return value.value(); }
[[nodiscard]] constexpr std::uint32_t prepare(std::uint32_t value) noexcept { return value; }
[[nodiscard]] inline text_bytes prepare(text_run run) noexcept
{
    const auto span = static_cast<std::size_t>(run.limit - run.first);
    const void* nul = std::memchr(run.first, 0, span);
    return {run.first, nul == nullptr ? span : static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - run.first)};
}

[[nodiscard]] constexpr std::size_t most_bytes(std::uint16_t /*value*/) noexcept { return 4; }
[[nodiscard]] constexpr std::size_t most_bytes(std::uint32_t /*value*/) noexcept { return 8; }
[[nodiscard]] constexpr std::size_t most_bytes(text_bytes value) noexcept { return value.size; }

inline constexpr std::array<unsigned char, 16> hex_digit{'0', '1', '2', '3', '4', '5', '6', '7',
                                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// Writes the hex digits of value at `at`; returns the end of them.
[[nodiscard]] inline unsigned char* render(unsigned char* at, std::uint32_t value) noexcept
{
    const auto digits = static_cast<std::size_t>((std::bit_width(value | 1U) + 3) / 4);
    unsigned char* const end = at + digits;
    unsigned char* digit = end;
    do {
        *--digit = hex_digit[value & 0xfU];
        value >>= 4U;
    } while (value != 0);
    return end;
}

[[nodiscard]] inline unsigned char* render(unsigned char* at, text_bytes value) noexcept
{
    if (value.size != 0) {
        std::memcpy(at, value.first, value.size);
    }
    return at + value.size;
}

[[nodiscard]] inline unsigned char* copy_piece(unsigned char* at, const char* piece, std::size_t size) noexcept
{
    std::memcpy(at, piece, size);
    return at + size;
}

inline void put_piece(text_file& out, const char* piece, std::size_t size) noexcept
{
    // The literal's characters are the bytes of the line.
    out.put(reinterpret_cast<const unsigned char*>(piece), size);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

inline void put_value(text_file& out, std::uint32_t value) noexcept
{
    std::array<unsigned char, 8> digits{};
    const unsigned char* const end = render(digits.data(), value);
    out.put(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

inline void put_value(text_file& out, text_bytes value) noexcept { out.put(value.first, value.size); }

template <std::size_t Values, class... Prepared, std::size_t... Index>
inline void write_prepared(text_file& out, const line_pieces<Values>& pieces, std::index_sequence<Index...> /*order*/,
                           Prepared... values) noexcept
{
    const std::size_t most = pieces.literal_size + (std::size_t{0} + ... + most_bytes(values));
    if (out.room() >= most) {
        // The common case: the whole line fits, so it is rendered in place.
        unsigned char* const start = out.tail();
        unsigned char* at = copy_piece(start, pieces.text[0], pieces.size[0]);
        ((at = render(at, values), at = copy_piece(at, pieces.text[Index + 1], pieces.size[Index + 1])), ...);
        out.advance(static_cast<std::size_t>(at - start));
    } else {
        // The line crosses a write-out of the buffer (or takes the buffer).
        put_piece(out, pieces.text[0], pieces.size[0]);
        ((put_value(out, values), put_piece(out, pieces.text[Index + 1], pieces.size[Index + 1])), ...);
    }
}

}  // namespace detail

// A line literal, checked at compile time against the types of its values.
template <class... Values>
class line_format {
public:
    template <std::size_t Size>
    consteval line_format(const char (&literal)[Size])  // NOLINT(google-explicit-constructor): taken from a literal, as in std::format
    {
        constexpr std::array<detail::conversion, sizeof...(Values) + 1> wanted{detail::conversion_of<Values>::value...,
                                                                              detail::conversion::text};
        const std::size_t length = Size - 1;
        if (literal[length] != '\0') {
            detail::line_literal_error("a line literal must be a string literal");
        }
        if (length < 2 || literal[length - 2] != '\r' || literal[length - 1] != '\n') {
            detail::line_literal_error("every line literal ends in \\r\\n");
        }
        std::size_t value = 0;
        std::size_t piece_start = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (literal[i] == '\0') {
                detail::line_literal_error("a NUL inside a line literal");
            }
            if (literal[i] != '%') {
                continue;
            }
            detail::conversion found{};
            std::size_t width = 2;
            if (literal[i + 1] == 'x') {
                found = detail::conversion::hex16;
            } else if (literal[i + 1] == 's') {
                found = detail::conversion::text;
            } else if (literal[i + 1] == 'l' && literal[i + 2] == 'x') {
                found = detail::conversion::hex32;
                width = 3;
            } else {
                detail::line_literal_error("only %x, %lx and %s are line conversions");
            }
            if (value == sizeof...(Values)) {
                detail::line_literal_error("more conversions than values");
            }
            if (found != wanted[value]) {
                detail::line_literal_error("a value of the wrong kind for its conversion: %x takes 16 bits, %lx 32, %s a text_run");
            }
            pieces_.text[value] = literal + piece_start;
            pieces_.size[value] = i - piece_start;
            ++value;
            i += width - 1;
            piece_start = i + 1;
        }
        if (value != sizeof...(Values)) {
            detail::line_literal_error("fewer conversions than values");
        }
        pieces_.text[value] = literal + piece_start;
        pieces_.size[value] = length - piece_start;
        for (const std::size_t size : pieces_.size) {
            pieces_.literal_size += size;
        }
    }

    [[nodiscard]] constexpr const detail::line_pieces<sizeof...(Values)>& pieces() const noexcept { return pieces_; }

private:
    detail::line_pieces<sizeof...(Values)> pieces_;
};

// Renders one line and appends it to the text file. Errors in writing the
// file are the stream's to keep; a line is always rendered whole.
template <class... Values>
inline void write_line(text_file& out, line_format<std::type_identity_t<Values>...> format, const Values&... values) noexcept
{
    detail::write_prepared(out, format.pieces(), std::index_sequence_for<Values...>{}, detail::prepare(values)...);
}

// The eight lines of a pair table, first[j] and second[j] on line j, in the
// literal of the listing that holds the table.
inline void write_pairs(text_file& out, line_format<sbyte, sbyte> format, const pair_table& pairs) noexcept
{
    for (std::size_t j = 0; j < 8; ++j) {
        write_line(out, format, pairs.first[j], pairs.second[j]);
    }
}

// The one line of a triple.
inline void write_triple(text_file& out, const triple& entry) noexcept
{
    write_line(out, "%x %lx %x\r\n", entry.word_a, entry.dword_a, entry.word_b);
}

}  // namespace sys2txt
