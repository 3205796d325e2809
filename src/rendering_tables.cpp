// The renderings' tables, made when the program is compiled: read-only data,
// with nothing to fill when a run starts.
#include "renderings.h"

namespace sys2txt::detail {

namespace {

constexpr std::array<std::uint16_t, 256> make_hex_pairs() noexcept
{
    std::array<std::uint16_t, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte) {
        pairs.at(byte) = static_cast<std::uint16_t>(hex_digit.at(byte >> 4U) | (hex_digit.at(byte & 0xfU) << 8U));
    }
    return pairs;
}

// Written to take few steps of constant evaluation per value, which
// compilers count and limit: one statement a value, no calls.
constexpr std::array<std::uint64_t, 0x10000> make_hex16_renderings() noexcept
{
    constexpr std::array<std::uint16_t, 256> pairs = make_hex_pairs();
    std::array<std::uint64_t, 0x10000> table{};
    std::uint64_t* entry = table.data();
    for (std::uint32_t high = 0; high < 256; ++high) {
        const std::uint64_t high_pair = pairs[high];
        for (std::uint32_t low = 0; low < 256; ++low) {
            // The four digits of high * 256 + low as they lie in memory, the
            // leading zeros shifted out, and their count above them.
            *entry++ = high >= 0x10 ? (high_pair | (std::uint64_t{pairs[low]} << 16U) | (std::uint64_t{4} << 32U))
                       : high != 0  ? ((high_pair >> 8U) | (std::uint64_t{pairs[low]} << 8U) | (std::uint64_t{3} << 32U))
                       : low >= 0x10 ? (std::uint64_t{pairs[low]} | (std::uint64_t{2} << 32U))
                                     : ((std::uint64_t{pairs[low]} >> 8U) | (std::uint64_t{1} << 32U));
        }
    }
    return table;
}

}  // namespace

constinit const std::array<std::uint16_t, 256> hex_pair = make_hex_pairs();
constinit const std::array<std::uint64_t, 0x10000> hex16_rendering = make_hex16_renderings();

}  // namespace sys2txt::detail
