// How every kind of field and both record shapes come out in a listing:
// lines rendered in place, as a dump renders them, and read back byte for
// byte. Each rendering is also held to the bound that line_bound works out
// for the same lines: the bytes a rendering stores past a line's end must
// stay within it.
#include "line_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace sys2txt::testing {
namespace {

// A block of N bytes that holds nothing but the fields a test places in it.
template <std::size_t N>
struct bytes_layout {
    static constexpr std::size_t size = N;
};

// The bytes that `list` renders through rendered_lines. The memory around
// them is filled with a mark first, and every byte past the bound that
// line_bound gives for the same lines must still hold it afterwards.
template <class List>
std::string rendered(List list)
{
    line_bound bound;
    list(bound);
    constexpr unsigned char mark = 0xa5;
    constexpr std::size_t slack = 64;
    std::vector<unsigned char> memory(bound.most() + slack, mark);
    rendered_lines lines{memory.data()};
    list(lines);
    const auto size = static_cast<std::size_t>(lines.end() - memory.data());
    EXPECT_LE(size, bound.most());
    for (std::size_t i = bound.most(); i < memory.size(); ++i) {
        if (memory[i] != mark) {
            ADD_FAILURE() << "a rendering stored at byte " << i << ", past the bound of " << bound.most();
            break;
        }
    }
    return {memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(size)};
}

std::string bytes_as_hex(std::initializer_list<unsigned char> bytes)
{
    std::string shown;
    for (const unsigned char byte : bytes) {
        static constexpr std::array<char, 16> digits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
        shown.append({' ', digits.at(byte >> 4U), digits.at(byte & 0xfU)});
    }
    return shown;
}

TEST(rendering, WordIsLittleEndianUnsignedHexWithoutLeadingZeros)
{
    struct row {
        std::array<unsigned char, 2> stored;
        const char* line;
    };
    const row rows[] = {
        {{0x00, 0x00}, "0\r\n"},    {{0x0a, 0x00}, "a\r\n"},    {{0x34, 0x12}, "1234\r\n"},
        {{0x00, 0x80}, "8000\r\n"}, {{0xff, 0xff}, "ffff\r\n"}, {{0x00, 0x01}, "100\r\n"},
    };
    for (const row& r : rows) {
        const word value = word::load(r.stored.data());
        EXPECT_EQ(rendered([&](auto&& lines) { lines("%x\r\n", value); }), r.line)
            << "stored" << bytes_as_hex({r.stored[0], r.stored[1]});
    }
}

TEST(rendering, SbyteIsWidenedWithItsSignToSixteenBits)
{
    struct row {
        unsigned char stored;
        const char* line;
    };
    const row rows[] = {
        {0x00, "0\r\n"}, {0x05, "5\r\n"},    {0x7f, "7f\r\n"},   {0x80, "ff80\r\n"},
        {0x81, "ff81\r\n"}, {0xfe, "fffe\r\n"}, {0xff, "ffff\r\n"},
    };
    for (const row& r : rows) {
        const sbyte value = sbyte::load(&r.stored);
        EXPECT_EQ(rendered([&](auto&& lines) { lines("%x\r\n", value); }), r.line) << "stored" << bytes_as_hex({r.stored});
    }
}

TEST(rendering, DwordIsLittleEndianUnsignedHexOfUpToEightDigits)
{
    struct row {
        std::array<unsigned char, 4> stored;
        const char* line;
    };
    const row rows[] = {
        {{0x00, 0x00, 0x00, 0x00}, "0\r\n"},        {{0x00, 0x01, 0x00, 0x00}, "100\r\n"},
        {{0x00, 0x00, 0x01, 0x00}, "10000\r\n"},    {{0x78, 0x56, 0x34, 0x12}, "12345678\r\n"},
        {{0xff, 0xff, 0xff, 0xff}, "ffffffff\r\n"}, {{0x00, 0x00, 0x00, 0x80}, "80000000\r\n"},
    };
    for (const row& r : rows) {
        const dword value = dword::load(r.stored.data());
        EXPECT_EQ(rendered([&](auto&& lines) { lines("%lx\r\n", value); }), r.line)
            << "stored" << bytes_as_hex({r.stored[0], r.stored[1], r.stored[2], r.stored[3]});
    }
}

TEST(rendering, PlainSixteenAndThirtyTwoBitValuesTakeTheSameConversions)
{
    EXPECT_EQ(rendered([](auto&& lines) {
                  lines("%x %lx\r\n", std::uint16_t{0xbeef}, std::uint32_t{0xfffffffe});
                  lines("%x %lx\r\n", std::uint16_t{0}, std::uint32_t{0});
              }),
              "beef fffffffe\r\n0 0\r\n");
}

// Each number against the C library's own "%x", over every 16-bit value and
// over 32-bit values of every digit count.
std::string printf_hex(unsigned long value)
{
    char digits[20];
    // The C library's own "%lx" is the oracle, whatever the program renders with.
    const int length = std::snprintf(digits, sizeof digits, "%lx", value);
    return {digits, static_cast<std::size_t>(length)};
}

TEST(rendering, EverySixteenBitValueAndEverySbyteRendersAsPrintfWould)
{
    std::string expected;
    for (unsigned value = 0; value <= 0xffffU; ++value) {
        expected += printf_hex(value) + "\r\n";
    }
    for (unsigned byte = 0; byte <= 0xffU; ++byte) {
        const auto widened = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(byte)));
        expected += printf_hex(widened) + "\r\n";
    }
    EXPECT_EQ(rendered([](auto&& lines) {
                  for (unsigned value = 0; value <= 0xffffU; ++value) {
                      lines("%x\r\n", static_cast<std::uint16_t>(value));
                  }
                  for (unsigned byte = 0; byte <= 0xffU; ++byte) {
                      lines("%x\r\n", sbyte{static_cast<unsigned char>(byte)});
                  }
              }),
              expected);
}

TEST(rendering, ThirtyTwoBitValuesOfEveryDigitCountRenderAsPrintfWould)
{
    std::vector<std::uint32_t> values;
    for (unsigned shift = 0; shift < 32; ++shift) {
        const std::uint32_t bit = std::uint32_t{1} << shift;
        values.insert(values.end(), {bit, bit - 1, bit | 1U, bit | (bit >> 1U), ~std::uint32_t{0} >> shift});
    }
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1664525U + 1013904223U;
        values.push_back(seed >> (seed % 32));
    }
    std::string expected;
    for (const std::uint32_t value : values) {
        expected += printf_hex(value) + "\r\n";
    }
    EXPECT_EQ(rendered([&](auto&& lines) {
                  for (const std::uint32_t value : values) {
                      lines("%lx\r\n", value);
                  }
              }),
              expected);
}

// The text of a block: its first field, a text<6>, runs on through the rest
// of the block and no further.
template <std::size_t N>
std::string first_text(const std::array<unsigned char, N>& bytes)
{
    const block<bytes_layout<N>> view{bytes};
    return rendered([&](auto&& lines) { lines("%s\r\n", view[place<bytes_layout<N>, text<6>>{0}]); });
}

TEST(rendering, TextStopsAtItsFirstNul)
{
    struct row {
        std::array<unsigned char, 6> bytes;
        const char* line;
    };
    const row rows[] = {
        {{0x41, 0x42, 0x43, 0x00, 0x58, 0x59}, "ABC\r\n"},
        {{0x00, 0x41, 0x42, 0x43, 0x44, 0x45}, "\r\n"},
        {{0x41, 0x42, 0x43, 0x44, 0x45, 0x00}, "ABCDE\r\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(first_text(r.bytes), r.line);
    }
}

// A field with no NUL runs on into the bytes after it, but only as far as the
// block it was read in; what lies beyond the block in memory is not its own.
TEST(rendering, TextWithoutNulRunsOnToTheFirstNulOfItsBlock)
{
    const std::array<unsigned char, 10> bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00, 'i'};
    EXPECT_EQ(first_text(bytes), "abcdefgh\r\n");
}

TEST(rendering, TextWithoutNulEndsWithTheLastByteOfItsBlock)
{
    // The block is the first 10 bytes; the rest lies past it.
    const std::array<unsigned char, 18> memory{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                                               'X', 'X', 'X', 'X', 'X', 'X', 'X', 0x00};
    const block<bytes_layout<10>> view{std::span<const unsigned char, 10>(memory.data(), 10)};
    EXPECT_EQ(rendered([&](auto&& lines) { lines("%s\r\n", view[place<bytes_layout<10>, text<6>>{0}]); }),
              "abcdefghij\r\n");

    // The same block alone on the heap: a read past its last byte is one that
    // the address sanitizer reports.
    const auto alone = std::make_unique<std::array<unsigned char, 10>>();
    std::copy_n(memory.begin(), alone->size(), alone->begin());
    EXPECT_EQ(first_text(*alone), "abcdefghij\r\n");
}

// Texts are searched for their NUL several bytes at a time when the block
// leaves room for it. Wherever the text starts and its NUL lies, and whatever
// the bytes around the NUL (high bytes and 0x01 are those that a word-wide
// search can mistake for a NUL), the text ends at the NUL, or at the end of the
// block, read from the heap so that a look past the block is reported.
TEST(rendering, TextEndsAtItsFirstNulWhereverItStartsAndTheNulLies)
{
    constexpr std::size_t block_size = 64;
    using layout = bytes_layout<block_size>;
    constexpr std::array<std::array<unsigned char, 8>, 2> fills{{{0x01, 0x80, 0xff, 0x7f, 'A', 0x81, 0xfe, 0x02},
                                                                 {0x01, 0x01, 0x80, 0x01, 0xff, 0x01, 0x01, 0x01}}};
    const auto bytes = std::make_unique<std::array<unsigned char, block_size>>();
    const block<layout> view{*bytes};
    for (const auto& fill : fills) {
        for (std::size_t start = 0; start < block_size; ++start) {
            for (std::size_t nul = start; nul <= block_size; ++nul) {  // block_size: no NUL at all
                for (std::size_t i = 0; i < block_size; ++i) {
                    bytes->at(i) = fill.at(i % 8);
                }
                if (nul < block_size) {
                    bytes->at(nul) = 0x00;
                    if (nul + 2 < block_size) {
                        bytes->at(nul + 2) = 0x00;  // a second NUL must not be taken for the first
                    }
                }
                const std::string expected(bytes->begin() + static_cast<std::ptrdiff_t>(start),
                                           bytes->begin() + static_cast<std::ptrdiff_t>(nul));
                EXPECT_EQ(rendered([&](auto&& lines) { lines("%s|\r\n", view[place<layout, text<1>>{start}]); }),
                          expected + "|\r\n")
                    << "text from " << start << ", NUL at " << nul;
            }
        }
    }
}

TEST(rendering, TextBytesPassUnchangedCrLfCtrlZAndHighBytesIncluded)
{
    // Every byte value but NUL, in order, then a NUL.
    std::array<unsigned char, 256> every{};
    std::string expected;
    for (unsigned value = 1; value < 256; ++value) {
        every.at(value - 1) = static_cast<unsigned char>(value);
        expected.push_back(static_cast<char>(value));
    }
    EXPECT_EQ(first_text(every), expected + "\r\n");

    // A lone LF gets no CR put before it, and a CR no LF after it.
    EXPECT_EQ(first_text(std::array<unsigned char, 6>{'a', '\n', 'b', '\r', 0x1a, 0x00}), "a\nb\r\x1a\r\n");
}

TEST(rendering, TextLongerThanTheTextFileBufferIsRenderedWhole)
{
    std::array<unsigned char, 700> bytes{};
    std::string expected;
    for (std::size_t i = 0; i < 600; ++i) {
        bytes.at(i) = static_cast<unsigned char>('A' + i % 26);
        expected.push_back(static_cast<char>(bytes.at(i)));
    }
    EXPECT_EQ(first_text(bytes), expected + "\r\n");
}

using shapes_layout = bytes_layout<24>;
constexpr place<shapes_layout, triple> triple_at{1};
constexpr place<shapes_layout, pair_table> pairs_at{8};

TEST(rendering, TripleIsWordDwordWordFromPackedBytes)
{
    const std::array<unsigned char, 24> bytes{0xee, 0x01, 0x00, 0x78, 0x56, 0x34, 0x12, 0xff, 0xff};
    const block<shapes_layout> view{bytes};
    EXPECT_EQ(rendered([&](auto&& lines) { list_triple(lines, view, triple_at); }), "1 12345678 ffff\r\n");
}

TEST(rendering, PairTableGivesEightSignWidenedPairsInTheLiteralOfItsListing)
{
    const std::array<unsigned char, 24> bytes{0,    0,    0,    0,    0,    0,    0,    0,    0x01, 0x80, 0x7f, 0x00,
                                              0xff, 0x10, 0x20, 0x30, 0xff, 0x7f, 0x00, 0x80, 0x01, 0x11, 0x21, 0x31};
    const block<shapes_layout> view{bytes};
    EXPECT_EQ(rendered([&](auto&& lines) { list_pairs(lines, " %x %x\r\n", view, pairs_at); }),
              " 1 ffff\r\n ff80 7f\r\n 7f 0\r\n 0 ff80\r\n ffff 1\r\n 10 11\r\n 20 21\r\n 30 31\r\n");
    EXPECT_EQ(rendered([&](auto&& lines) { list_pairs(lines, "%x %x\r\n", view, pairs_at); }),
              "1 ffff\r\nff80 7f\r\n7f 0\r\n0 ff80\r\nffff 1\r\n10 11\r\n20 21\r\n30 31\r\n");
}

}  // namespace
}  // namespace sys2txt::testing
