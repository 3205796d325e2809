// Every line traced to its bytes: on random blocks of every layout, seeded,
// a line depends on the bytes its trace names and on no others, and every
// byte of every field is named by the lines that list that field, as the
// layouts lay them out (written down here apart from the program's own).
// Then the C entry's form, decoded and held against the traces.
#include "line_trace.h"
#include "listings.h"
#include "reference_model.h"
#include "test_data.h"
#include "trace_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace sys2txt::testing {
namespace {

// One value a traced line read, copied out of traced_value with its name as an owned string so
// that whole traces compare with ==; `offset` includes the block's offset in its data file, which
// read_bytes and the tests subtract to get an index into the block.
struct value_trace {
    std::string name;
    field_kind kind;
    std::uint64_t offset;
    // Bytes the value actually read: for numbers it equals field_size, for texts it runs up to and
    // including the NUL or to the block's end, so it can be shorter or longer than field_size.
    std::size_t length;
    std::size_t field_size;

    bool operator==(const value_trace&) const = default;
};

// A whole traced line: its unit, its number, the text it renders and every value it read, in the
// order the sink gave them.
struct line_trace {
    std::size_t unit;
    std::size_t number;
    std::string bytes;
    std::vector<value_trace> values;

    bool operator==(const line_trace&) const = default;
};

// Keeps the lines of a trace, or only line `only` of it.
class recorder final : public trace_sink {
public:
    // SIZE_MAX stands for no filter, so a line numbered SIZE_MAX could not be picked out on its
    // own.
    static constexpr std::size_t every_line = SIZE_MAX;
    explicit recorder(std::size_t only = every_line) : only_(only) {}

    // Lines other than `only_` are dropped before anything is copied, so a filtered trace holds at
    // most the lines with that number.
    void line(const traced_line& line) override
    {
        if (only_ != every_line && line.number != only_) {
            return;
        }
        // The bytes and value names are copied into strings so the kept trace compares by content.
        line_trace kept{line.unit, line.number, std::string(line.bytes.begin(), line.bytes.end()), {}};
        for (const traced_value& value : line.values) {
            kept.values.push_back({std::string(spelled(value.name).view()), value.kind, value.offset, value.length,
                                   value.field_size});
        }
        lines.push_back(std::move(kept));
    }

    std::vector<line_trace> lines;

private:
    std::size_t only_;
};

// One listing to trace: the name given to trace_listing, the block size, the number of lines a
// block yields, and a reference that renders the expected listing text from the block.
struct listing_case {
    const char* name;
    std::size_t size;
    std::size_t lines;
    std::function<std::string(const std::string&)> reference;
};

// Room and log blocks are one record each, so their line counts are per-record counts and their
// references are called with 1.
const std::array<listing_case, 4> listings{{
    {"hall", hall_size, hall_entries * hall_lines_per_entry, reference_hall},
    {"grp", grp_size, grp_entries, reference_grp},
    {"room", room_size, room_lines_per_record, [](const std::string& b) { return reference_room_records(b, 1); }},
    {"log", log_size, log_lines_per_record, [](const std::string& b) { return reference_log_records(b, 1); }},
}};

// Where blocks are put in their data file: the start, a block across 4 GiB,
// and far past it, where 32 bits would wrap.
constexpr std::array<std::uint64_t, 3> block_offsets{0, 0xffffff00U, (std::uint64_t{1} << 40U) + 3};

// A view over the string's own bytes; it is valid only while `block` lives and is unchanged.
std::span<const unsigned char> bytes_of(const std::string& block)
{
    return {reinterpret_cast<const unsigned char*>(block.data()), block.size()};
}

// Traces one block at `offset`; a failed trace_listing is reported as a test failure, but whatever
// lines were kept are still returned.
std::vector<line_trace> trace(const listing_case& listing, const std::string& block, std::uint64_t offset,
                              std::size_t only = recorder::every_line)
{
    recorder kept{only};
    EXPECT_TRUE(trace_listing(kept, listing.name, bytes_of(block), offset)) << listing.name;
    return kept.lines;
}

// Random blocks in which texts end everywhere: NULs from none at all to one
// byte in two, the rest of the bytes uniform and never NUL.
std::vector<std::string> random_blocks(std::size_t size, std::uint32_t seed)
{
    // 0 means no NUL at all; otherwise a byte is NUL when the high bits of its pick divide by the
    // density, e.g. about one byte in eight for 8.
    constexpr std::array<std::uint32_t, 6> one_nul_in{0, 2, 8, 24, 64, 256};
    std::vector<std::string> blocks;
    // Six densities with three rounds each give eighteen blocks per call.
    for (const std::uint32_t density : one_nul_in) {
        for (int round = 0; round < 3; ++round) {
            std::string block(size, '\0');
            for (char& byte : block) {
                const std::uint32_t pick = next_random(seed);
                // The high bits decide NUL and the low bits the value: pick % 255 is 0..254, plus
                // 1 gives 1..255, so a non-NUL byte can never be 0.
                byte = density != 0 && (pick >> 8U) % density == 0 ? '\0' : static_cast<char>(pick % 255 + 1);
            }
            blocks.push_back(std::move(block));
        }
    }
    return blocks;
}

// The bytes of `block` that a line's values read.
std::vector<std::size_t> read_bytes(const line_trace& line, std::uint64_t offset)
{
    // Block indices, not file offsets: for a value at file offset 0xffffff05 in a block at
    // 0xffffff00 with length 3 this yields 5, 6, 7; a text's terminating NUL is included because
    // its length counts it.
    std::vector<std::size_t> read;
    for (const value_trace& value : line.values) {
        for (std::size_t i = 0; i < value.length; ++i) {
            read.push_back(static_cast<std::size_t>(value.offset - offset) + i);
        }
    }
    return read;
}

// The line rebuilt from only its traced bytes, every other byte of the block
// NUL, 0xff or random: the line and its trace are the same.
void expect_rebuilt_from_its_bytes(const listing_case& listing, const std::string& block, std::uint64_t offset,
                                   const line_trace& line, std::uint32_t seed)
{
    // Three fills for the untraced bytes: all NUL, all 0xff, and random bytes seeded per line so
    // different lines get different noise.
    for (int fill = 0; fill < 3; ++fill) {
        std::string rebuilt = fill == 0 ? std::string(block.size(), '\0')
                              : fill == 1 ? std::string(block.size(), '\xff')
                                          : uniform_bytes(block.size(), seed + static_cast<std::uint32_t>(line.number));
        // Only the traced bytes are copied; if the line depended on any other byte, the rebuilt
        // trace would differ under at least one fill.
        for (const std::size_t at : read_bytes(line, offset)) {
            rebuilt[at] = block[at];
        }
        // Only the line with this number is traced again; it must come back alone and equal in
        // rendered bytes, offsets, lengths and names.
        const std::vector<line_trace> again = trace(listing, rebuilt, offset, line.number);
        ASSERT_EQ(again.size(), 1U);
        EXPECT_EQ(again[0], line) << listing.name << " line " << line.number << ", other bytes filled " << fill;
    }
}

// The range expression runs once per listing, so seed goes 21 to 25 and each listing's blocks
// share one placement: seeds 22, 23, 24, 25 give block_offsets indices 1, 2, 0, 1.
TEST(Trace, LineIsRebuiltFromOnlyItsTracedBytes)
{
    std::uint32_t seed = 21;
    for (const listing_case& listing : listings) {
        for (const std::string& block : random_blocks(listing.size, seed++)) {
            const std::uint64_t offset = block_offsets.at(seed % block_offsets.size());
            for (const line_trace& line : trace(listing, block, offset)) {
                expect_rebuilt_from_its_bytes(listing, block, offset, line, seed);
            }
        }
    }
}

// A block with no NUL but one at `nul` (none at all when it is the block's
// size): every text that starts before it runs on to there.
TEST(Trace, TextLineIsRebuiltFromItsBytesWhereverItsRunEnds)
{
    // nul runs from 0 to the block size inclusive; the last value leaves the block with no NUL at
    // all.
    for (const listing_case& listing : listings) {
        for (std::size_t nul = 0; nul <= listing.size; ++nul) {
            std::string block = letters(listing.size);
            if (nul < listing.size) {
                block[nul] = '\0';
            }
            for (const line_trace& line : trace(listing, block, 7)) {
                // Only lines that show a single text are checked here; lines mixing numbers are
                // covered by the other tests.
                if (line.values.size() == 1 && line.values[0].kind == field_kind::text) {
                    const value_trace& text = line.values[0];
                    const auto start = static_cast<std::size_t>(text.offset - 7);
                    // A text starting after the NUL runs to the block's end; otherwise it ends
                    // just past the NUL, capped at the block's end when there is none; e.g. start
                    // 3 and NUL at 10 give length 8.
                    const std::size_t end = nul < start ? listing.size : std::min(nul + 1, listing.size);
                    ASSERT_EQ(text.length, end - start) << listing.name << " " << text.name << ", NUL at " << nul;
                    expect_rebuilt_from_its_bytes(listing, block, 7, line, static_cast<std::uint32_t>(nul));
                }
            }
        }
    }
}

// Any change to a byte that a line's value read changes the line; a change
// to a byte of a text's field after its NUL changes no line.
TEST(Trace, ChangingAByteAValueReadChangesItsLineAndOnlyBytesPastANulAreSkipped)
{
    // The block offset here is 0, so value offsets index the block directly.
    std::uint32_t seed = 4;
    for (const listing_case& listing : listings) {
        for (const std::string& block : random_blocks(listing.size, seed++)) {
            const std::vector<line_trace> lines = trace(listing, block, 0);
            for (const line_trace& line : lines) {
                for (const value_trace& value : line.values) {
                    const auto first = static_cast<std::size_t>(value.offset);
                    // The loop covers both the field and any run past it, since a text without a
                    // NUL can read beyond its field_size.
                    for (std::size_t at = first; at < first + std::max(value.field_size, value.length); ++at) {
                        std::string changed = block;
                        // XOR with a value in 1..255 always changes the byte, so every flip is a
                        // real change.
                        changed[at] = static_cast<char>(changed[at] ^ static_cast<char>(next_random(seed) % 255 + 1));
                        const std::string after = trace(listing, changed, 0, line.number).at(0).bytes;
                        // Bytes the value read must change the rendered line; field bytes after a
                        // text's NUL must leave it unchanged.
                        if (at < first + value.length) {
                            EXPECT_NE(after, line.bytes) << listing.name << " " << value.name << ", byte " << at;
                        } else {
                            EXPECT_EQ(after, line.bytes) << listing.name << " " << value.name << ", byte " << at
                                                         << " after the NUL";
                        }
                    }
                }
            }
        }
    }
}

// A layout whose fields share a name, or leave one unnamed, does not compile
// (each layout checks itself with packed()): its trace could not tell them
// apart.
struct two_words {};
// Two words at offsets 0 and 2 with distinct names pass packed(); a repeated name, a missing name
// or an empty one each make it false.
static_assert(packed(0, 4, place<two_words, word>{0, "word_a"}, place<two_words, word>{2, "word_b"}));
static_assert(!packed(0, 4, place<two_words, word>{0, "word_a"}, place<two_words, word>{2, "word_a"}));
static_assert(!packed(0, 4, place<two_words, word>{0, "word_a"}, place<two_words, word>{2}));
static_assert(!packed(0, 4, place<two_words, word>{0, ""}, place<two_words, word>{2, "word_b"}));

// The fields of each layout, as each listing lists them: for every byte of
// the block, the field it belongs to and the line that lists it.
struct field_use {
    // One field as written down here: block-relative offset, size in bytes, and the number of the
    // line that lists it.
    std::string name;
    field_kind kind;
    std::size_t offset;
    std::size_t size;
    std::size_t line;
};

// field[i], then `after`: built by appending, as GCC 12 for 32-bit x86
// takes "..." + std::string for an overlapping copy (-Wrestrict).
std::string indexed(const char* field, std::size_t i, const char* after = "")
{
    std::string name = field;
    name += '[';
    name += std::to_string(i);
    name += ']';
    name += after;
    return name;
}

std::vector<field_use> fields_of(const std::string& listing)
{
    std::vector<field_use> fields;
    const auto triples = [&](std::size_t at, std::size_t count, std::size_t first_line) {
        for (std::size_t n = 0; n < count; ++n) {
            fields.push_back({indexed("entries", n, ".word_a"), field_kind::word, at + 8 * n, 2, first_line + n});
            fields.push_back({indexed("entries", n, ".dword_a"), field_kind::dword, at + 8 * n + 2, 4, first_line + n});
            fields.push_back({indexed("entries", n, ".word_b"), field_kind::word, at + 8 * n + 6, 2, first_line + n});
        }
    };
    // Eight firsts then eight seconds; pair j puts bytes at+j and at+8+j on the same line,
    // first_line+j.
    const auto pairs = [&](std::size_t at, std::size_t first_line) {
        for (std::size_t j = 0; j < 8; ++j) {
            fields.push_back({indexed("pairs.first", j), field_kind::sbyte, at + j, 1, first_line + j});
            fields.push_back({indexed("pairs.second", j), field_kind::sbyte, at + 8 + j, 1, first_line + j});
        }
    };
    // Each hall entry takes ten lines: text_a, then word_a, then the eight pair lines.
    if (listing == "hall") {
        for (std::size_t i = 0; i < hall_entries; ++i) {
            const std::size_t at = hall_entry_size * i;
            fields.push_back({"text_a", field_kind::text, at, 20, 10 * i});
            fields.push_back({"word_a", field_kind::word, at + 20, 2, 10 * i + 1});
            pairs(at + 22, 10 * i + 2);
        }
    } else if (listing == "grp") {
        for (std::size_t i = 0; i < grp_entries; ++i) {
            fields.push_back({indexed("entries", i), field_kind::text, grp_entry_size * i, 20, i});
        }
    } else if (listing == "room") {
        fields.push_back({"word_a", field_kind::word, 0, 2, 2});
        fields.push_back({"byte_a", field_kind::sbyte, 2, 1, 2});
        fields.push_back({"text_a", field_kind::text, 3, 20, 0});
        fields.push_back({"byte_b", field_kind::sbyte, 23, 1, 2});
        fields.push_back({"text_b", field_kind::text, 24, 64, 1});
        triples(88, 64, 3);
    } else {
        fields.push_back({"word_a", field_kind::word, 0, 2, 3});
        fields.push_back({"byte_a", field_kind::sbyte, 2, 1, 3});
        fields.push_back({"byte_b", field_kind::sbyte, 3, 1, 3});
        fields.push_back({"word_b", field_kind::word, 4, 2, 3});
        fields.push_back({"word_c", field_kind::word, 6, 2, 3});
        fields.push_back({"text_a", field_kind::text, 8, 20, 0});
        fields.push_back({"text_b", field_kind::text, 28, 20, 1});
        fields.push_back({"text_c", field_kind::text, 48, 20, 2});
        for (std::size_t k = 0; k < 64; ++k) {
            fields.push_back({indexed("word_list", k), field_kind::word, 68 + 2 * k, 2, 14 + k});
        }
        fields.push_back({"byte_c", field_kind::sbyte, 196, 1, 4});
        fields.push_back({"byte_d", field_kind::sbyte, 197, 1, 5});
        pairs(198, 6);
        fields.push_back({"dword_a", field_kind::dword, 214, 4, 3});
        triples(218, 32, 78);
    }
    return fields;
}

// Each byte of the block with the (line, field name, kind) pairs naming it.
using naming = std::vector<std::set<std::tuple<std::size_t, std::string, field_kind>>>;

// Checks the written-down layouts first, then holds every trace against them at each placement and
// against the reference listing.
TEST(Trace, EveryByteOfEveryFieldIsNamedByExactlyTheLinesThatListThatField)
{
    std::uint32_t seed = 1;
    for (const listing_case& listing : listings) {
        naming expected(listing.size);
        for (const field_use& field : fields_of(listing.name)) {
            for (std::size_t i = 0; i < field.size; ++i) {
                expected.at(field.offset + i).insert({field.line, field.name, field.kind});
            }
        }
        for (std::size_t at = 0; at < listing.size; ++at) {
            // Each byte of the block must belong to exactly one written-down field, so gaps or
            // overlaps in fields_of fail here before any trace is checked.
            ASSERT_EQ(expected[at].size(), 1U) << listing.name << ": the fields written down here leave byte " << at;
        }
        // Here seed++ runs once per placement, so each of the three offsets gets fresh blocks.
        for (const std::uint64_t offset : block_offsets) {
            for (const std::string& block : random_blocks(listing.size, seed++)) {
                const std::vector<line_trace> lines = trace(listing, block, offset);
                ASSERT_EQ(lines.size(), listing.lines) << listing.name;
                naming named(listing.size);
                std::string listed;
                for (const line_trace& line : lines) {
                    listed += line.bytes;
                    for (const value_trace& value : line.values) {
                        // Checked before the subtraction, which would wrap on an unsigned value
                        // below the block's offset.
                        ASSERT_GE(value.offset, offset);
                        const auto start = static_cast<std::size_t>(value.offset - offset);
                        ASSERT_LE(start + value.field_size, listing.size) << value.name;
                        // field_size rather than length is used, so a text running past its field
                        // names only its own field's bytes.
                        for (std::size_t i = 0; i < value.field_size; ++i) {
                            named.at(start + i).insert({line.number, value.name, value.kind});
                        }
                    }
                }
                for (std::size_t at = 0; at < listing.size; ++at) {
                    ASSERT_EQ(named[at], expected[at]) << listing.name << " at " << offset << ": byte " << at;
                }
                // The traced lines, joined in order, must be exactly the listing that the
                // reference renders.
                EXPECT_EQ(listed, listing.reference(block)) << listing.name << ": the traced lines are the listing";
            }
        }
    }
}

// Numbers read their whole field; texts read up to and including their first NUL or to the block's
// end, e.g. a text at 3 with a NUL at 10 has length 8.
TEST(Trace, NumbersReadTheirFieldAndTextsUpToTheirNulOrTheBlocksEnd)
{
    std::uint32_t seed = 9;
    for (const listing_case& listing : listings) {
        for (const std::string& block : random_blocks(listing.size, seed++)) {
            for (const line_trace& line : trace(listing, block, 0)) {
                for (const value_trace& value : line.values) {
                    if (value.kind != field_kind::text) {
                        EXPECT_EQ(value.length, value.field_size) << value.name;
                        continue;
                    }
                    const auto start = static_cast<std::size_t>(value.offset);
                    const std::size_t nul = block.find('\0', start);
                    EXPECT_EQ(value.length, nul == std::string::npos ? listing.size - start : nul + 1 - start)
                        << listing.name << " " << value.name;
                }
            }
        }
    }
}

// The C entry's form, read back as trace_entry.h gives it.
struct reader {
    // Reads little-endian numbers and raw byte runs from the entry's output, advancing `at` past
    // each one.
    const unsigned char* at;
    const unsigned char* end;

    std::uint64_t number(int bytes)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            EXPECT_LT(at, end);
            // Byte i is shifted left by 8*i, so 0x34 then 0x12 reads as 0x1234.
            value |= std::uint64_t{*at++} << (8 * i);
        }
        return value;
    }
    std::string text(std::size_t size)
    {
        EXPECT_LE(size, static_cast<std::size_t>(end - at));
        std::string bytes(at, at + size);
        at += size;
        return bytes;
    }
};

// Each line is stored as number, unit, byte count and value count (four bytes each), then its
// bytes, then each value as offset (8), length (4), field size (4), kind (1), name length (1) and
// name.
std::vector<line_trace> decoded(const std::vector<unsigned char>& out, std::size_t size)
{
    std::vector<line_trace> lines;
    reader in{out.data(), out.data() + size};
    while (in.at < in.end) {
        line_trace line{};
        line.number = static_cast<std::size_t>(in.number(4));
        line.unit = static_cast<std::size_t>(in.number(4));
        const auto bytes = static_cast<std::size_t>(in.number(4));
        const auto values = static_cast<std::size_t>(in.number(4));
        line.bytes = in.text(bytes);
        for (std::size_t v = 0; v < values; ++v) {
            value_trace value{};
            value.offset = in.number(8);
            value.length = static_cast<std::size_t>(in.number(4));
            value.field_size = static_cast<std::size_t>(in.number(4));
            value.kind = static_cast<field_kind>(in.number(1));
            value.name = in.text(static_cast<std::size_t>(in.number(1)));
            line.values.push_back(value);
        }
        lines.push_back(line);
    }
    return lines;
}

// The 64-bit offset goes in as two 32-bit halves: 2^40+3 is passed as low 3 and high 256.
std::int32_t call_entry(const char* name, const std::string& block, std::uint64_t offset, std::vector<unsigned char>& out)
{
    return sys2txt_trace(name, bytes_of(block).data(), static_cast<std::uint32_t>(block.size()),
                         static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(offset >> 32U), out.data(),
                         static_cast<std::uint32_t>(out.size()));
}

// One block per listing and offset, picked by seed from the eighteen; a positive result is the
// byte count written, which is decoded and compared with trace_listing's own trace.
TEST(TraceEntry, WritesTheTracedLinesInItsForm)
{
    std::uint32_t seed = 77;
    for (const listing_case& listing : listings) {
        for (const std::uint64_t offset : block_offsets) {
            const std::vector<std::string> blocks = random_blocks(listing.size, seed);
            // seed is advanced by hand here, since the blocks are generated before the pick.
            const std::string& block = blocks.at(seed % blocks.size());
            ++seed;
            std::vector<unsigned char> out(trace_area_size);
            const std::int32_t written = call_entry(listing.name, block, offset, out);
            ASSERT_GT(written, 0) << listing.name;
            EXPECT_EQ(decoded(out, static_cast<std::size_t>(written)), trace(listing, block, offset)) << listing.name;
        }
    }
}

// Wrong names, a null name, a size one byte short and a hall block passed as grp all return the
// same unknown_listing code.
TEST(TraceEntry, RefusesAnUnknownListingAWrongSizeAndTooLittleRoom)
{
    const std::string hall(hall_size, 'x');
    std::vector<unsigned char> out(trace_area_size);
    const auto unknown = static_cast<std::int32_t>(trace_entry_error::unknown_listing);
    EXPECT_EQ(call_entry("halls", hall, 0, out), unknown);
    EXPECT_EQ(call_entry("hall.sys", hall, 0, out), unknown);
    EXPECT_EQ(call_entry("", hall, 0, out), unknown);
    EXPECT_EQ(call_entry("hall", hall.substr(1), 0, out), unknown);
    EXPECT_EQ(call_entry("grp", hall, 0, out), unknown);
    EXPECT_EQ(sys2txt_trace(nullptr, out.data(), hall_size, 0, 0, out.data(), 100), unknown);

    // The byte count for this block is the exact room needed: one byte less is refused, exactly
    // that much returns the same count.
    const std::int32_t needed = call_entry("hall", hall, 0, out);
    ASSERT_GT(needed, 0);
    out.resize(static_cast<std::size_t>(needed) - 1);
    EXPECT_EQ(call_entry("hall", hall, 0, out), static_cast<std::int32_t>(trace_entry_error::too_little_room));
    out.resize(static_cast<std::size_t>(needed));
    EXPECT_EQ(call_entry("hall", hall, 0, out), needed);
}

// Texts that all run on to the end of their block make the longest traces;
// the area holds them with the block.
TEST(TraceEntry, TheAreaHoldsTheLongestTraceOfEveryListingWithItsBlock)
{
    // The entry's own area must be present and match trace_area_size.
    unsigned char* const area = sys2txt_trace_area();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(sys2txt_trace_area_size(), trace_area_size);
    for (const listing_case& listing : listings) {
        // With no NUL anywhere, every text runs to the block's end, which gives each listing its
        // longest trace; the block sits at the start of the area and the output goes in the rest.
        std::fill_n(area, listing.size, 0xff);
        const std::int32_t written = sys2txt_trace(listing.name, area, static_cast<std::uint32_t>(listing.size), 0, 0,
                                                   area + listing.size,
                                                   static_cast<std::uint32_t>(trace_area_size - listing.size));
        EXPECT_GT(written, 0) << listing.name;
    }
}

}  // namespace
}  // namespace sys2txt::testing
