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

// The renderings below are written for speed: a log of millions of records
// is listed at close to the speed of its reads and writes only if a value
// takes a few instructions and no branch that depends on the data, since the
// digit counts and text lengths of real records follow no pattern that a
// branch predictor could learn. On a little-endian machine, a 16-bit value
// takes its digits from a table of all 65536 renderings, a 32-bit value is
// rendered at full width from a table of digit pairs with its leading zeros
// shifted out, and either is stored with one store; short texts are found and
// copied eight bytes at a time. All of these store more bytes than the value
// takes, never more than most_bytes() allows for, and the bytes past the value
// are overwritten by what follows or lie beyond the end of the line.
inline constexpr bool little_endian = std::endian::native == std::endian::little;

// Texts whose NUL lies within this many bytes of their start are found and
// copied as a whole window: three 8-byte words.
inline constexpr std::size_t text_window = 24;

// Values as they are rendered: numbers unsigned, texts with their length.
struct text_bytes {
    const unsigned char* first;
    std::size_t size;
    bool windowed;  // size < text_window, and the window lies within the block
};

[[nodiscard]] constexpr std::uint16_t prepare(word value) noexcept { return value.value(); }
[[nodiscard]] constexpr std::uint16_t prepare(sbyte value) noexcept { return value.value(); }
[[nodiscard]] constexpr std::uint16_t prepare(std::uint16_t value) noexcept { return value; }
[[nodiscard]] constexpr std::uint32_t prepare(dword value) noexcept { return value.value(); }
[[nodiscard]] constexpr std::uint32_t prepare(std::uint32_t value) noexcept { return value; }

[[nodiscard]] inline std::uint64_t load_word(const unsigned char* bytes) noexcept
{
    std::uint64_t word_bytes = 0;
    std::memcpy(&word_bytes, bytes, sizeof word_bytes);
    return word_bytes;
}

// Where the first NUL of an 8-byte word lies, as a byte index, or 8 when it
// holds none. The subtraction sets the top bit of every zero byte; it may also
// set it in bytes above a zero byte, by its borrow, but never below the first
// one, which is all the count needs. Those bits, moved down to bit 8k for byte
// k, get bit 63 as a stop, so that the count never looks at a zero word (which
// costs a branch on processors whose bit scan leaves zero undefined) and
// rounds to 8 when the stop is all it finds.
[[nodiscard]] inline std::size_t first_nul(std::uint64_t bytes) noexcept
{
    constexpr std::uint64_t ones = 0x0101010101010101U;
    const std::uint64_t zero_bytes = ((bytes - ones) & ~bytes & (ones << 7U)) >> 7U;
    return (static_cast<std::size_t>(std::countr_zero(zero_bytes | (std::uint64_t{1} << 63U))) + 7) / 8;
}

[[nodiscard]] inline text_bytes prepare(text_run run) noexcept
{
    const auto span = static_cast<std::size_t>(run.limit - run.first);
    if (little_endian && span >= text_window) {
        const std::size_t in_first = first_nul(load_word(run.first));
        const std::size_t in_second = first_nul(load_word(run.first + 8));
        const std::size_t in_third = first_nul(load_word(run.first + 16));
        // A count of 8 means "not in this word": then the next word counts.
        const std::size_t size = in_first + (in_first >> 3U) * (in_second + (in_second >> 3U) * in_third);
        if (size < text_window) {
            return {run.first, size, true};
        }
    }
    const void* nul = std::memchr(run.first, 0, span);
    return {run.first, nul == nullptr ? span : static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - run.first),
            false};
}

[[nodiscard]] constexpr std::size_t most_bytes(std::uint16_t /*value*/) noexcept { return 4; }
[[nodiscard]] constexpr std::size_t most_bytes(std::uint32_t /*value*/) noexcept { return 8; }
[[nodiscard]] constexpr std::size_t most_bytes(text_bytes value) noexcept { return value.windowed ? text_window : value.size; }

inline constexpr std::array<unsigned char, 16> hex_digit{'0', '1', '2', '3', '4', '5', '6', '7',
                                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// The two digits of every byte value, as they lie in memory: the digit of the
// high nibble first.
inline constexpr std::array<std::uint16_t, 256> hex_pair = []() {
    std::array<std::uint16_t, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte) {
        pairs.at(byte) = static_cast<std::uint16_t>(hex_digit.at(byte >> 4U) | (hex_digit.at(byte & 0xfU) << 8U));
    }
    return pairs;
}();

// The four digits of a 16-bit value, leading zeros included, as they lie in
// memory.
[[nodiscard]] inline std::uint32_t four_digits(std::uint32_t value) noexcept
{
    return hex_pair[value >> 8U] | (static_cast<std::uint32_t>(hex_pair[value & 0xffU]) << 16U);
}

// The leading zero digits of a value of Bits bits when it is rendered at full
// width: 0 itself renders as one digit.
template <unsigned Bits>
[[nodiscard]] inline unsigned zero_digits(std::uint32_t value) noexcept
{
    return static_cast<unsigned>(std::countl_zero(value | 1U) - (32 - static_cast<int>(Bits))) / 4;
}

// The rendering of every 16-bit value: its digits as they lie in memory,
// leading zeros dropped, in the low four bytes, and their count above them.
// 151 of the 187 values of a log record are 16-bit, and with this table each
// takes one load and one store, where working out its digits and their count
// took three times the instructions; those were the greater part of the time
// that a log's listing took beyond its reads and writes. 512 KiB, filled once
// before main.
class hex16_renderings {
public:
    hex16_renderings() noexcept
    {
        for (std::uint32_t value = 0; value < table_.size(); ++value) {
            const unsigned zeros = zero_digits<16>(value);
            table_.at(value) = (four_digits(value) >> (8U * zeros)) | (std::uint64_t{4U - zeros} << 32U);
        }
    }

    [[nodiscard]] std::uint64_t operator[](std::uint16_t value) const noexcept { return table_[value]; }

private:
    std::array<std::uint64_t, 0x10000> table_{};
};

inline const hex16_renderings hex16{};

// Writes the hex digits of value at `at`; returns the end of them.
template <class Unsigned>
[[nodiscard]] inline unsigned char* render_by_digit(unsigned char* at, Unsigned value) noexcept
{
    unsigned char* const end = at + (2 * sizeof value - zero_digits<8 * sizeof value>(value));
    unsigned char* digit = end;
    do {
        *--digit = hex_digit[value & 0xfU];
        value = static_cast<Unsigned>(value >> 4U);
    } while (value != 0);
    return end;
}

[[nodiscard]] inline unsigned char* render(unsigned char* at, std::uint16_t value) noexcept
{
    if constexpr (!little_endian) {
        return render_by_digit(at, value);
    }
    const std::uint64_t rendering = hex16[value];
    std::memcpy(at, &rendering, 4);
    return at + (rendering >> 32U);
}

[[nodiscard]] inline unsigned char* render(unsigned char* at, std::uint32_t value) noexcept
{
    if constexpr (!little_endian) {
        return render_by_digit(at, value);
    }
    const unsigned zeros = zero_digits<32>(value);
    const std::uint64_t all_eight = four_digits(value >> 16U) | (static_cast<std::uint64_t>(four_digits(value & 0xffffU)) << 32U);
    const std::uint64_t digits = all_eight >> (8U * zeros);
    std::memcpy(at, &digits, sizeof digits);
    return at + (8 - zeros);
}

[[nodiscard]] inline unsigned char* render(unsigned char* at, text_bytes value) noexcept
{
    if (value.windowed) {
        std::memcpy(at, value.first, text_window);
    } else if (value.size != 0) {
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

template <class Unsigned>
inline void put_value(text_file& out, Unsigned value) noexcept
{
    std::array<unsigned char, 8> digits{};
    const unsigned char* const end = render(digits.data(), value);
    out.put(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

inline void put_value(text_file& out, text_bytes value) noexcept { out.put(value.first, value.size); }

template <std::size_t Values, class... Prepared, std::size_t... Index>
[[nodiscard]] inline unsigned char* render_prepared(unsigned char* at, const line_pieces<Values>& pieces,
                                                    std::index_sequence<Index...> /*order*/, Prepared... values) noexcept
{
    at = copy_piece(at, pieces.text[0], pieces.size[0]);
    ((at = render(at, values), at = copy_piece(at, pieces.text[Index + 1], pieces.size[Index + 1])), ...);
    return at;
}

template <std::size_t Values, class... Prepared, std::size_t... Index>
inline void write_prepared(text_file& out, const line_pieces<Values>& pieces, std::index_sequence<Index...> order,
                           Prepared... values) noexcept
{
    const std::size_t most = pieces.literal_size + (std::size_t{0} + ... + most_bytes(values));
    if (out.room() >= most) {
        // The common case: the whole line fits, so it is rendered in place.
        unsigned char* const start = out.tail();
        unsigned char* const end = render_prepared(start, pieces, order, values...);
        out.advance(static_cast<std::size_t>(end - start));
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
    // Implicit, and taking the array itself, so that a string literal is taken with its length, as in std::format.
    // cppcheck-suppress noExplicitConstructor
    consteval line_format(const char (&literal)[Size])  // NOLINT(google-explicit-constructor,*-avoid-c-arrays)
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

// Renders one line and appends it to the text file. Errors in writing the
// file are the stream's to keep; a line is always rendered whole.
template <class... Values>
inline void write_line(text_file& out, line_format<std::type_identity_t<Values>...> format, const Values&... values) noexcept
{
    detail::write_prepared(out, format.pieces(), std::index_sequence_for<Values...>{}, detail::prepare(values)...);
}

// Renders one line into memory at `at` and returns the end of the line: for
// a listing that gathers many lines before it appends them to its text file,
// and so checks for room once for all of them rather than line by line. The
// room needed is at most the literal's own characters, 4 bytes for each %x,
// 8 for each %lx, and for each %s the bytes from the text's start to the end
// of its block, whatever the values turn out to need.
template <class... Values>
[[nodiscard]] inline unsigned char* render_line(unsigned char* at, line_format<std::type_identity_t<Values>...> format,
                                                const Values&... values) noexcept
{
    return detail::render_prepared(at, format.pieces(), std::index_sequence_for<Values...>{}, detail::prepare(values)...);
}

// The eight lines of a pair table, first[j] and second[j] on line j, in the
// literal of the listing that holds the table.
inline void write_pairs(text_file& out, line_format<sbyte, sbyte> format, const pair_table& pairs) noexcept
{
    for (std::size_t j = 0; j < 8; ++j) {
        write_line(out, format, pairs.first[j], pairs.second[j]);
    }
}

// The same eight lines into memory, as render_line renders one: 8 bytes of
// values and the literal's own characters each.
[[nodiscard]] inline unsigned char* render_pairs(unsigned char* at, line_format<sbyte, sbyte> format, const pair_table& pairs) noexcept
{
    for (std::size_t j = 0; j < 8; ++j) {
        at = render_line(at, format, pairs.first[j], pairs.second[j]);
    }
    return at;
}

// The one line of a triple.
inline constexpr line_format<word, dword, word> triple_format{"%x %lx %x\r\n"};

inline void write_triple(text_file& out, const triple& entry) noexcept
{
    write_line(out, triple_format, entry.word_a, entry.dword_a, entry.word_b);
}

// The same line into memory, as render_line renders one: at most 20 bytes.
[[nodiscard]] inline unsigned char* render_triple(unsigned char* at, const triple& entry) noexcept
{
    return render_line(at, triple_format, entry.word_a, entry.dword_a, entry.word_b);
}

}  // namespace sys2txt
