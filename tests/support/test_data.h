// What the tests build their data from: the sizes of the data files as the
// layouts give them, stated here apart from the program's own, and byte
// generators with fixed seeds, so that a failing run can be run again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sys2txt::testing {

inline constexpr std::size_t hall_size = 608;
inline constexpr std::size_t hall_entry_size = 38;
inline constexpr std::size_t hall_entries = 16;
inline constexpr std::size_t hall_lines_per_entry = 10;
inline constexpr std::size_t grp_size = 320;
inline constexpr std::size_t grp_entry_size = 20;
inline constexpr std::size_t grp_entries = 16;
inline constexpr std::size_t room_size = 600;
inline constexpr std::size_t room_count = 64;
inline constexpr std::size_t room_lines_per_record = 67;
inline constexpr std::size_t log_size = 474;
inline constexpr std::size_t log_lines_per_record = 110;

// Bytes that repeat every 253, with no NUL: a write-out that is lost, doubled
// or put in the wrong place shows in the contents, since 512 is no multiple
// of 253.
inline std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 253 + 1);
    }
    return bytes;
}

// Letters from `first` on, round the alphabet of its case: no NUL, CR or LF.
inline std::string letters(std::size_t size, char first = 'a')
{
    const char base = first >= 'a' ? 'a' : 'A';
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(base + static_cast<char>((static_cast<std::size_t>(first - base) + i) % 26));
    }
    return text;
}

// The next value of a fixed linear congruential sequence.
inline std::uint32_t next_random(std::uint32_t& state)
{
    state = state * 1664525U + 1013904223U;
    return state;
}

// Uniform bytes: no pattern that a lost or misplaced piece of a listing could
// hide in; texts mostly run on.
inline std::string uniform_bytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(next_random(seed) >> 24U);
    }
    return bytes;
}

// Bytes of every kind that a listing must get right: many NULs, so that
// texts end, bytes on both sides of 0x80, and CR, LF and Ctrl-Z, which pass
// untranslated. Without line ends, no CR: the lines of a listing can then be
// counted by their CR LF.
enum class line_ends : bool { without, with };

inline std::string mixed_bytes(std::size_t size, std::uint32_t seed, line_ends ends = line_ends::with)
{
    static constexpr unsigned char palette[] = {0x00, 0x00, 0x00, 0x0d, 0x0a, 0x1a, 0x7f, 0x80, 0xff, 0x01, 'A', 'z'};
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        const std::uint32_t pick = next_random(seed) >> 24U;
        auto value = static_cast<unsigned char>(pick % 16 < sizeof palette ? palette[pick % 16] : (seed >> 8U) & 0xffU);
        if (ends == line_ends::without && value == 0x0d) {
            value = 0x00;
        }
        byte = static_cast<char>(value);
    }
    return bytes;
}

}  // namespace sys2txt::testing
