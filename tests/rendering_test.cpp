// How every kind of field and both record shapes come out in a listing,
// written through write_line into a text file and read back byte for byte.
#include "line_writer.h"
#include "memory_services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace sys2txt::testing {
namespace {

class rendering : public ::testing::Test {
protected:
    void SetUp() override { use_services(&fs_); }
    void TearDown() override { use_services(nullptr); }

    // The bytes of a text file into which `write` wrote its lines.
    template <class Write>
    std::string listing(Write write)
    {
        text_file out;
        EXPECT_TRUE(out.create("t.txt"));
        write(out);
        EXPECT_EQ(out.close(), 0);
        return fs_.files.at("t.txt");
    }

    memory_services fs_;
};

std::string bytes_as_hex(std::initializer_list<unsigned char> bytes)
{
    std::string shown;
    for (const unsigned char byte : bytes) {
        static constexpr char digits[] = "0123456789ABCDEF";
        shown.append({' ', digits[byte >> 4U], digits[byte & 0xfU]});
    }
    return shown;
}

TEST_F(rendering, WordIsLittleEndianUnsignedHexWithoutLeadingZeros)
{
    struct row {
        word stored;
        const char* line;
    };
    const row rows[] = {
        {{{0x00, 0x00}}, "0\r\n"},    {{{0x0a, 0x00}}, "a\r\n"},    {{{0x34, 0x12}}, "1234\r\n"},
        {{{0x00, 0x80}}, "8000\r\n"}, {{{0xff, 0xff}}, "ffff\r\n"}, {{{0x00, 0x01}}, "100\r\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%x\r\n", r.stored); }), r.line)
            << "stored" << bytes_as_hex({r.stored.bytes[0], r.stored.bytes[1]});
    }
}

TEST_F(rendering, SbyteIsWidenedWithItsSignToSixteenBits)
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
        const sbyte value{r.stored};
        EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%x\r\n", value); }), r.line)
            << "stored" << bytes_as_hex({r.stored});
    }
}

TEST_F(rendering, DwordIsLittleEndianUnsignedHexOfUpToEightDigits)
{
    struct row {
        dword stored;
        const char* line;
    };
    const row rows[] = {
        {{{0x00, 0x00, 0x00, 0x00}}, "0\r\n"},        {{{0x00, 0x01, 0x00, 0x00}}, "100\r\n"},
        {{{0x00, 0x00, 0x01, 0x00}}, "10000\r\n"},    {{{0x78, 0x56, 0x34, 0x12}}, "12345678\r\n"},
        {{{0xff, 0xff, 0xff, 0xff}}, "ffffffff\r\n"}, {{{0x00, 0x00, 0x00, 0x80}}, "80000000\r\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%lx\r\n", r.stored); }), r.line)
            << "stored" << bytes_as_hex({r.stored.bytes[0], r.stored.bytes[1], r.stored.bytes[2], r.stored.bytes[3]});
    }
}

TEST_F(rendering, PlainSixteenAndThirtyTwoBitValuesTakeTheSameConversions)
{
    EXPECT_EQ(listing([](text_file& out) {
                  write_line(out, "%x %lx\r\n", std::uint16_t{0xbeef}, std::uint32_t{0xfffffffe});
                  write_line(out, "%x %lx\r\n", std::uint16_t{0}, std::uint32_t{0});
              }),
              "beef fffffffe\r\n0 0\r\n");
}

// Each number against the C library's own "%x", over every 16-bit value and
// over 32-bit values of every digit count.
std::string printf_hex(unsigned long value)
{
    char digits[20];
    // The C library's own "%lx" is the oracle, whatever the program renders with.
    const int length = std::snprintf(digits, sizeof digits, "%lx", value);  // NOLINT(cppcoreguidelines-pro-type-vararg)
    return {digits, static_cast<std::size_t>(length)};
}

TEST_F(rendering, EverySixteenBitValueAndEverySbyteRendersAsPrintfWould)
{
    std::string expected;
    const std::string written = listing([&](text_file& out) {
        for (unsigned value = 0; value <= 0xffffU; ++value) {
            write_line(out, "%x\r\n", static_cast<std::uint16_t>(value));
            expected += printf_hex(value) + "\r\n";
        }
        for (unsigned byte = 0; byte <= 0xffU; ++byte) {
            write_line(out, "%x\r\n", sbyte{static_cast<unsigned char>(byte)});
            const auto widened = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(byte)));
            expected += printf_hex(widened) + "\r\n";
        }
    });
    EXPECT_EQ(written, expected);
}

TEST_F(rendering, ThirtyTwoBitValuesOfEveryDigitCountRenderAsPrintfWould)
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
    const std::string written = listing([&](text_file& out) {
        for (const std::uint32_t value : values) {
            write_line(out, "%lx\r\n", value);
            expected += printf_hex(value) + "\r\n";
        }
    });
    EXPECT_EQ(written, expected);
}

// A block of six bytes, the text field alone.
struct six_byte_block {
    text<6> field;
};

TEST_F(rendering, TextStopsAtItsFirstNul)
{
    struct row {
        six_byte_block block;
        const char* line;
    };
    const row rows[] = {
        {{{{0x41, 0x42, 0x43, 0x00, 0x58, 0x59}}}, "ABC\r\n"},
        {{{{0x00, 0x41, 0x42, 0x43, 0x44, 0x45}}}, "\r\n"},
        {{{{0x41, 0x42, 0x43, 0x44, 0x45, 0x00}}}, "ABCDE\r\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%s\r\n", r.block.field.within(bytes_of(r.block))); }),
                  r.line);
    }
}

// A field with no NUL runs on into the bytes after it, but only as far as the
// block it was read in; what lies beyond the block in memory is not its own.
struct field_and_rest {
    text<6> field;
    unsigned char rest[4];  // cppcheck-suppress unusedStructMember ; read through the field's run-on
};
struct guarded_block {
    field_and_rest block;
    unsigned char beyond[8];  // cppcheck-suppress unusedStructMember ; lies past the block, never to be read
};

TEST_F(rendering, TextWithoutNulRunsOnToTheFirstNulOfItsBlock)
{
    const field_and_rest block{{{'a', 'b', 'c', 'd', 'e', 'f'}}, {'g', 'h', 0x00, 'i'}};
    EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%s\r\n", block.field.within(bytes_of(block))); }),
              "abcdefgh\r\n");
}

TEST_F(rendering, TextWithoutNulEndsWithTheLastByteOfItsBlock)
{
    const guarded_block memory{{{{'a', 'b', 'c', 'd', 'e', 'f'}}, {'g', 'h', 'i', 'j'}},
                               {'X', 'X', 'X', 'X', 'X', 'X', 'X', 0x00}};
    EXPECT_EQ(listing([&](text_file& out) {
                  write_line(out, "%s\r\n", memory.block.field.within(bytes_of(memory.block)));
              }),
              "abcdefghij\r\n");

    // The same block alone on the heap: a read past its last byte is one that
    // the address sanitizer reports.
    const auto alone = std::make_unique<field_and_rest>(memory.block);
    EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%s\r\n", alone->field.within(bytes_of(*alone))); }),
              "abcdefghij\r\n");
}

// Texts are searched for their NUL several bytes at a time when the block
// leaves room for it. Wherever the text starts and its NUL lies, and whatever
// the bytes around the NUL (high bytes and 0x01 are those that a word-wide
// search can mistake for a NUL), the text ends at the NUL, or at the end of the
// block, read from the heap so that a look past the block is reported.
TEST_F(rendering, TextEndsAtItsFirstNulWhereverItStartsAndTheNulLies)
{
    constexpr std::size_t block_size = 64;
    constexpr unsigned char fills[][8] = {{0x01, 0x80, 0xff, 0x7f, 'A', 0x81, 0xfe, 0x02},
                                          {0x01, 0x01, 0x80, 0x01, 0xff, 0x01, 0x01, 0x01}};
    const auto block = std::make_unique<unsigned char[]>(block_size);  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
    for (const unsigned char* fill : fills) {
        for (std::size_t start = 0; start < block_size; ++start) {
            for (std::size_t nul = start; nul <= block_size; ++nul) {  // block_size: no NUL at all
                for (std::size_t i = 0; i < block_size; ++i) {
                    block[i] = fill[i % 8];
                }
                if (nul < block_size) {
                    block[nul] = 0x00;
                    if (nul + 2 < block_size) {
                        block[nul + 2] = 0x00;  // a second NUL must not be taken for the first
                    }
                }
                const text_run run{block.get() + start, block.get() + block_size};
                const std::string expected(reinterpret_cast<const char*>(block.get() + start), nul - start);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
                EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%s|\r\n", run); }), expected + "|\r\n")
                    << "text from " << start << ", NUL at " << nul;
            }
        }
    }
}

// Every byte value but NUL, in order, then a NUL: a text holding them all.
struct every_byte_block {
    text<256> field;
};

TEST_F(rendering, TextBytesPassUnchangedCrLfCtrlZAndHighBytesIncluded)
{
    every_byte_block block{};
    std::string expected;
    for (unsigned value = 1; value < 256; ++value) {
        block.field.bytes[value - 1] = static_cast<unsigned char>(value);
        expected.push_back(static_cast<char>(value));
    }
    expected.append("\r\n");
    EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%s\r\n", block.field.within(bytes_of(block))); }),
              expected);

    // A lone LF gets no CR put before it, and a CR no LF after it.
    const six_byte_block line_ends{{{'a', '\n', 'b', '\r', 0x1a, 0x00}}};
    EXPECT_EQ(listing([&](text_file& out) { write_line(out, "%s\r\n", line_ends.field.within(bytes_of(line_ends))); }),
              "a\nb\r\x1a\r\n");
}

TEST_F(rendering, TripleIsWordDwordWordFromPackedBytes)
{
    const triple entry{{{0x01, 0x00}}, {{0x78, 0x56, 0x34, 0x12}}, {{0xff, 0xff}}};
    EXPECT_EQ(listing([&](text_file& out) { write_triple(out, entry); }), "1 12345678 ffff\r\n");
}

TEST_F(rendering, PairTableGivesEightSignWidenedPairsInTheLiteralOfItsListing)
{
    const pair_table pairs{{{0x01}, {0x80}, {0x7f}, {0x00}, {0xff}, {0x10}, {0x20}, {0x30}},
                           {{0xff}, {0x7f}, {0x00}, {0x80}, {0x01}, {0x11}, {0x21}, {0x31}}};
    EXPECT_EQ(listing([&](text_file& out) { write_pairs(out, " %x %x\r\n", pairs); }),
              " 1 ffff\r\n ff80 7f\r\n 7f 0\r\n 0 ff80\r\n ffff 1\r\n 10 11\r\n 20 21\r\n 30 31\r\n");
    EXPECT_EQ(listing([&](text_file& out) { write_pairs(out, "%x %x\r\n", pairs); }),
              "1 ffff\r\nff80 7f\r\n7f 0\r\n0 ff80\r\nffff 1\r\n10 11\r\n20 21\r\n30 31\r\n");
}

// A line is rendered in place when it fits in the buffer, and piece by piece
// when it reaches past a write-out; both must give the same bytes, wherever
// the write-out falls in the line.
struct text_block {
    text<8> field;
};

TEST_F(rendering, LineIsTheSameWhereverTheBufferIsWrittenOut)
{
    const text_block name{{{'h', 'e', 'l', 'l', 'o', 0x00, 'x', 'x'}}};
    const word big{{0xff, 0xff}};
    const dword wide{{0x78, 0x56, 0x34, 0x12}};
    const sbyte negative{0x80};
    const std::string line = "hello ffff 12345678 ff80\r\n";

    for (std::size_t lead = text_file::buffer_size - line.size() - 2; lead <= text_file::buffer_size + 2; ++lead) {
        const std::string filler(lead, '.');
        const std::string written = listing([&](text_file& out) {
            out.put(reinterpret_cast<const unsigned char*>(filler.data()), filler.size());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
            write_line(out, "%s %x %lx %x\r\n", name.field.within(bytes_of(name)), big, wide, negative);
        });
        EXPECT_EQ(written, filler + line) << "line starting at byte " << lead;
    }
}

struct long_text_block {
    text<20> field;
    unsigned char rest[700];
};

TEST_F(rendering, TextLongerThanTheBufferIsWrittenWhole)
{
    long_text_block block{};
    std::string expected;
    for (std::size_t i = 0; i < 600; ++i) {
        const auto byte = static_cast<unsigned char>('A' + i % 26);
        (i < 20 ? block.field.bytes[i] : block.rest[i - 20]) = byte;
        expected.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(listing([&](text_file& out) {
                  write_line(out, "%x\r\n", word{{0x01, 0x00}});
                  write_line(out, "%s\r\n", block.field.within(bytes_of(block)));
              }),
              "1\r\n" + expected + "\r\n");
}

}  // namespace
}  // namespace sys2txt::testing
