// How each value is rendered: numbers in lowercase hexadecimal with no
// leading zero, no sign, no prefix and no width; texts byte for byte up to
// their first NUL.
//
// The renderings are written for speed: a log of millions of records is
// listed at close to the speed of its reads and writes only if a value takes
// a few instructions and no branch that depends on the data, since the digit
// counts and text lengths of real records follow no pattern that a branch
// predictor could learn. On a little-endian machine, a 16-bit value takes its
// digits from a table of all 65536 renderings, a 32-bit value is rendered at
// full width from a table of digit pairs with its leading zeros shifted out,
// and either is stored with one store; short texts are found and copied eight
// bytes at a time. All of these store more bytes than the value takes, never
// more than most_bytes() allows for, and the bytes past the value are
// overwritten by what follows or lie beyond the end of the line.
#pragma once

#include "fields.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sys2txt::detail {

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

// The most bytes that a value's rendering stores, whatever the value: what a
// line's bound is made of.
[[nodiscard]] constexpr std::size_t most_bytes(word /*value*/) noexcept { return 4; }
[[nodiscard]] constexpr std::size_t most_bytes(sbyte /*value*/) noexcept { return 4; }
[[nodiscard]] constexpr std::size_t most_bytes(std::uint16_t /*value*/) noexcept { return 4; }
[[nodiscard]] constexpr std::size_t most_bytes(dword /*value*/) noexcept { return 8; }
[[nodiscard]] constexpr std::size_t most_bytes(std::uint32_t /*value*/) noexcept { return 8; }
// A text may run on to the end of its block; the window is copied only when
// it lies within the block.
[[nodiscard]] constexpr std::size_t most_bytes(text_run value) noexcept
{
    return static_cast<std::size_t>(value.limit - value.first);
}

inline constexpr std::array<unsigned char, 16> hex_digit{'0', '1', '2', '3', '4', '5', '6', '7',
                                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

// The leading zero digits of a value of Bits bits when it is rendered at full
// width: 0 itself renders as one digit.
template <unsigned Bits>
[[nodiscard]] constexpr unsigned zero_digits(std::uint32_t value) noexcept
{
    return static_cast<unsigned>(std::countl_zero(value | 1U) - (32 - static_cast<int>(Bits))) / 4;
}

// The two digits of every byte value, as they lie in memory: the digit of the
// high nibble first.
extern const std::array<std::uint16_t, 256> hex_pair;

// The rendering of every 16-bit value: its digits as they lie in memory,
// leading zeros dropped, in the low four bytes, and their count above them.
// 151 of the 187 values of a log record are 16-bit, and with this table each
// takes one load and one store, where working out its digits and their count
// took three times the instructions; those were the greater part of the time
// that a log's listing took beyond its reads and writes. 512 KiB of read-only
// data, made by the compiler: a run reads in only the pages it uses.
extern const std::array<std::uint64_t, 0x10000> hex16_rendering;

// The four digits of a 16-bit value, leading zeros included, as they lie in
// memory.
[[nodiscard]] inline std::uint32_t four_digits(std::uint32_t value) noexcept
{
    return hex_pair[value >> 8U] | (static_cast<std::uint32_t>(hex_pair[value & 0xffU]) << 16U);
}

// Writes the hex digits of value at `at`; returns the end of them. For
// big-endian machines, where the tables' byte order does not hold.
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
    const std::uint64_t rendering = hex16_rendering[value];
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

}  // namespace sys2txt::detail
