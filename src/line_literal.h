// A line literal, checked when the program is compiled against the values
// given with it: "%x" takes a 16-bit value (a word, an sbyte, which is listed
// widened to 16 bits, or a std::uint16_t), "%lx" a 32-bit value (a dword or a
// std::uint32_t), "%s" a text_run. A 32-bit value cannot reach "%x", a value
// cannot be missing or left over, and every literal must end in CR LF.
#pragma once

#include "fields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

}  // namespace detail

template <class... Values>
class line_format {
public:
    template <std::size_t Size>
    // Implicit, and taking the array itself, so that a string literal is taken with its length, as in std::format.
    // cppcheck-suppress noExplicitConstructor
    consteval line_format(const char (&literal)[Size])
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
            pieces_.text[value] = &literal[piece_start];
            pieces_.size[value] = i - piece_start;
            ++value;
            i += width - 1;
            piece_start = i + 1;
        }
        if (value != sizeof...(Values)) {
            detail::line_literal_error("fewer conversions than values");
        }
        pieces_.text[value] = &literal[piece_start];
        pieces_.size[value] = length - piece_start;
        for (const std::size_t size : pieces_.size) {
            pieces_.literal_size += size;
        }
    }

    [[nodiscard]] constexpr const detail::line_pieces<sizeof...(Values)>& pieces() const noexcept { return pieces_; }

private:
    detail::line_pieces<sizeof...(Values)> pieces_;
};

}  // namespace sys2txt
