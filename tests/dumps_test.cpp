// Each dump alone, in memory: the placement and rendering of its fields where
// faults hide (sign widening, the two pair literals, texts that run on), and
// how it meets data files cut short, longer than it reads, or delivered in
// pieces.
#include "memory_services.h"
#include "reference_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sys2txt::testing {
namespace {

constexpr std::size_t hall_size = 608;
constexpr std::size_t hall_entry = 38;
constexpr std::size_t grp_size = 320;
constexpr std::size_t room_size = 600;
constexpr std::size_t room_count = 64;
constexpr std::size_t log_size = 474;

// What became of one dump: the value it returned, or the status that
// fatal_exit ended the process with.
struct outcome {
    std::optional<int> returned;
    std::optional<int> ended;
};

outcome run_dump(memory_services& fs, int (*dump)())
{
    use_services(&fs);
    outcome result;
    try {
        result.returned = dump();
    } catch (const process_ended& ended) {
        result.ended = ended.status;
    }
    use_services(nullptr);
    return result;
}

// The listing that `dump` makes of `bytes`, which must end normally.
std::string listing_of(int (*dump)(), const char* data_name, const char* text_name, const std::string& bytes)
{
    memory_services fs;
    fs.files[data_name] = bytes;
    const outcome result = run_dump(fs, dump);
    EXPECT_EQ(result.returned, 0);
    EXPECT_EQ(fs.error_output, "");
    return fs.files[text_name];
}

// The lines of a listing, each without its CR LF; only for listings whose
// texts hold no CR LF of their own.
std::vector<std::string> lines_of(const std::string& listing)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = listing.find("\r\n"); end != std::string::npos; end = listing.find("\r\n", start)) {
        lines.push_back(listing.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, listing.size()) << "the listing does not end in CR LF";
    return lines;
}

void put_bytes(std::string& block, std::size_t at, std::initializer_list<unsigned char> bytes)
{
    for (const unsigned char byte : bytes) {
        block.at(at++) = static_cast<char>(byte);
    }
}

void put_text(std::string& block, std::size_t at, const std::string& text) { block.replace(at, text.size(), text); }

// Letters from `first` on, round the alphabet of its case: no NUL, CR or LF.
std::string letters(std::size_t size, char first = 'a')
{
    const char base = first >= 'a' ? 'a' : 'A';
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(base + static_cast<char>((static_cast<std::size_t>(first - base) + i) % 26));
    }
    return text;
}

// Bytes of every kind, often zero so that texts end, but never CR, so that
// lines can be counted by their CR LF.
std::string some_bytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245U + 12345U;
        const auto value = static_cast<unsigned char>(seed >> 16U);
        byte = (seed >> 8U) % 5 == 0 || value == '\r' ? '\0' : static_cast<char>(value);
    }
    return bytes;
}

std::size_t line_count(const std::string& listing)
{
    std::size_t count = 0;
    for (std::size_t at = listing.find("\r\n"); at != std::string::npos; at = listing.find("\r\n", at + 2)) {
        ++count;
    }
    return count;
}

std::string hex_byte(unsigned char byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    return {digits[byte >> 4U], digits[byte & 0xfU]};
}

// How a sign-widened byte renders.
std::string widened(unsigned char byte)
{
    return byte < 0x80 ? (byte < 0x10 ? std::string(1, "0123456789abcdef"[byte]) : hex_byte(byte)) : "ff" + hex_byte(byte);
}

constexpr unsigned char sign_cases[] = {0x80, 0xff, 0x7f};

void expect_full_write_outs(const std::vector<std::size_t>& writes, std::size_t total)
{
    ASSERT_GE(writes.size(), 2U);
    std::size_t sum = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i + 1 < writes.size()) {
            EXPECT_EQ(writes[i], 512U) << "write-out " << i;
        } else {
            EXPECT_GE(writes[i], 1U);
            EXPECT_LE(writes[i], 512U);
        }
        sum += writes[i];
    }
    EXPECT_EQ(sum, total);
}

// ---------------------------------------------------------------------------
// hall.sys

std::string zero_hall_entry_listing() { return "\r\n0\r\n 0 0\r\n 0 0\r\n 0 0\r\n 0 0\r\n 0 0\r\n 0 0\r\n 0 0\r\n 0 0\r\n"; }

std::string hall_listing(const std::string& table) { return listing_of(dump_hall, "hall.sys", "hall.txt", table); }

TEST(hall_dump, ZeroTableGivesSixteenEmptyEntriesOf848Bytes)
{
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        expected += zero_hall_entry_listing();
    }
    ASSERT_EQ(expected.size(), 848U);
    EXPECT_EQ(hall_listing(std::string(hall_size, '\0')), expected);
}

TEST(hall_dump, EntryOfTextWordAndPairsInItsPlace)
{
    std::string table(hall_size, '\0');
    const std::size_t entry = 7 * hall_entry;
    put_text(table, entry, "ABC");
    put_bytes(table, entry + 20, {0x34, 0x12});
    put_bytes(table, entry + 22, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80});
    put_bytes(table, entry + 30, {0xff, 0x00, 0x7f, 0x10, 0x20, 0x30, 0x40, 0x50});

    std::string expected;
    for (int i = 0; i < 7; ++i) {
        expected += zero_hall_entry_listing();
    }
    expected += "ABC\r\n1234\r\n 1 ffff\r\n 2 0\r\n 3 7f\r\n 4 10\r\n 5 20\r\n 6 30\r\n 7 40\r\n ff80 50\r\n";
    for (int i = 8; i < 16; ++i) {
        expected += zero_hall_entry_listing();
    }
    EXPECT_EQ(hall_listing(table), expected);
}

TEST(hall_dump, PairLinesBeginWithABlank)
{
    std::string table(hall_size, '\0');
    put_bytes(table, 22, {0x01, 0x80, 0x7f, 0x00, 0xff, 0x10, 0x20, 0x30});
    put_bytes(table, 30, {0xff, 0x7f, 0x00, 0x80, 0x01, 0x11, 0x21, 0x31});
    const std::vector<std::string> lines = lines_of(hall_listing(table));
    ASSERT_EQ(lines.size(), 160U);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 10),
              (std::vector<std::string>{" 1 ffff", " ff80 7f", " 7f 0", " 0 ff80", " ffff 1", " 10 11", " 20 21", " 30 31"}));
}

TEST(hall_dump, EveryPairByteOfEveryEntryIsSignWidened)
{
    const std::vector<std::string> zero_lines = lines_of(hall_listing(std::string(hall_size, '\0')));
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t at = 22; at < hall_entry; ++at) {
            for (const unsigned char byte : sign_cases) {
                SCOPED_TRACE("entry " + std::to_string(i) + " offset " + std::to_string(at) + " byte " + hex_byte(byte));
                std::string table(hall_size, '\0');
                table[i * hall_entry + at] = static_cast<char>(byte);
                const bool first = at < 30;
                const std::size_t j = first ? at - 22 : at - 30;
                std::vector<std::string> expected = zero_lines;
                // Built by appends: g++ 12 at -O3 sees a false overlap in a chain of + here.
                std::string line = first ? " " : " 0 ";
                line.append(widened(byte)).append(first ? " 0" : "");
                expected[i * 10 + 2 + j] = line;
                EXPECT_EQ(lines_of(hall_listing(table)), expected);
            }
        }
    }
}

TEST(hall_dump, WordIsNeverSignWidened)
{
    std::string table(hall_size, '\0');
    put_bytes(table, 20, {0xff, 0xff});
    put_bytes(table, 15 * hall_entry + 20, {0x00, 0x80});
    const std::vector<std::string> lines = lines_of(hall_listing(table));
    ASSERT_EQ(lines.size(), 160U);
    EXPECT_EQ(lines[1], "ffff");
    EXPECT_EQ(lines[151], "8000");
}

TEST(hall_dump, TextWithoutNulRunsOnThroughTheTable)
{
    std::string table(hall_size, '\0');
    // Entry 3: 20 letters, word_a stored as "12", then the first pair bytes.
    put_text(table, 3 * hall_entry, letters(20, 'A') + "12" + "abcdefgh");
    // Entry 5: 20 letters, then word_a whose first stored byte is zero.
    put_text(table, 5 * hall_entry, letters(20, 'K'));
    put_bytes(table, 5 * hall_entry + 20, {0x00, 0x41});
    // Entries 14 and 15 without a single zero byte, to the end of the table.
    put_text(table, 14 * hall_entry, letters(2 * hall_entry, 'a'));

    const std::vector<std::string> lines = lines_of(hall_listing(table));
    ASSERT_EQ(lines.size(), 160U);
    EXPECT_EQ(lines[30], letters(20, 'A') + "12abcdefgh");
    EXPECT_EQ(lines[31], "3231") << "the word's own line is still there";
    EXPECT_EQ(lines[32], " 61 0");
    EXPECT_EQ(lines[50], letters(20, 'K')) << "a zero first byte of word_a ends the text at 20 bytes";
    EXPECT_EQ(lines[51], "4100");
    EXPECT_EQ(lines[140], letters(2 * hall_entry, 'a')) << "runs on into the next entry, to the last byte of the table";
    EXPECT_EQ(lines[150], letters(2 * hall_entry, 'a').substr(hall_entry)) << "ends with the last byte of the table";
}

TEST(hall_dump, LongerFileListsTheSameAsItsFirst608Bytes)
{
    const std::string table = some_bytes(hall_size, 7);
    memory_services exact;
    exact.files["hall.sys"] = table;
    memory_services longer;
    longer.files["hall.sys"] = table + some_bytes(300, 8);
    EXPECT_EQ(run_dump(exact, dump_hall).returned, 0);
    EXPECT_EQ(run_dump(longer, dump_hall).returned, 0);
    EXPECT_EQ(longer.files["hall.txt"], exact.files["hall.txt"]);
    EXPECT_EQ(longer.files["hall.txt"], reference_hall(table));
    EXPECT_EQ(longer.read_sizes["hall.sys"], std::vector<std::size_t>{hall_size}) << "the table is read in one request";
}

// ---------------------------------------------------------------------------
// grp.sys

std::string grp_listing(const std::string& table) { return listing_of(dump_grp, "grp.sys", "grp.txt", table); }

TEST(grp_dump, ZeroTableGivesSixteenEmptyLines)
{
    std::string expected;
    for (int i = 0; i < 16; ++i) {
        expected += "\r\n";
    }
    EXPECT_EQ(grp_listing(std::string(grp_size, '\0')), expected);
    EXPECT_EQ(grp_listing(std::string(grp_size, '\0') + "more"), expected);
}

TEST(grp_dump, EntryWithoutNulRunsOnIntoTheNext)
{
    std::string table(grp_size, '\0');
    put_text(table, 0, letters(20, 'a'));
    put_text(table, 20, "XY");
    put_text(table, 40, letters(19, 'b'));
    put_text(table, 240, letters(40, 'n'));
    put_text(table, 280, "Q");
    put_text(table, 300, letters(20, 'A'));  // the last entry, to the end of the table

    const std::vector<std::string> lines = lines_of(grp_listing(table));
    ASSERT_EQ(lines.size(), 16U);
    EXPECT_EQ(lines[0], letters(20, 'a') + "XY");
    EXPECT_EQ(lines[1], "XY") << "the next entry is listed again on its own line";
    EXPECT_EQ(lines[2], letters(19, 'b')) << "19 letters and a NUL";
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[12], letters(40, 'n') + "Q") << "two entries without NUL run on into a third";
    EXPECT_EQ(lines[13], letters(40, 'n').substr(20) + "Q");
    EXPECT_EQ(lines[14], "Q");
    EXPECT_EQ(lines[15], letters(20, 'A')) << "ends with the last byte of the table";
}

TEST(grp_dump, LongerFileListsTheSameAsItsFirst320BytesReadInOneRequest)
{
    const std::string table = some_bytes(grp_size, 11);
    memory_services fs;
    fs.files["grp.sys"] = table + letters(100);
    EXPECT_EQ(run_dump(fs, dump_grp).returned, 0);
    EXPECT_EQ(fs.files["grp.txt"], reference_grp(table));
    EXPECT_EQ(fs.read_sizes["grp.sys"], std::vector<std::size_t>{grp_size});
}

// ---------------------------------------------------------------------------
// room.sys

std::string room_listing(const std::string& bytes) { return listing_of(dump_room, "room.sys", "room.txt", bytes); }

TEST(room_dump, NumbersLineTakesWordAndBothSbytes)
{
    std::string rooms(room_count * room_size, '\0');
    put_bytes(rooms, 5 * room_size, {0x2a, 0x01, 0xfe});
    put_bytes(rooms, 5 * room_size + 23, {0x05});
    const std::vector<std::string> lines = lines_of(room_listing(rooms));
    ASSERT_EQ(lines.size(), 67 * room_count);
    EXPECT_EQ(lines[67 * 5 + 2], "12a fffe 5");
    EXPECT_EQ(lines[67 * 4 + 2], "0 0 0");
    EXPECT_EQ(lines[67 * 6 + 2], "0 0 0");
}

TEST(room_dump, BothSbytesOfEveryRecordAreSignWidened)
{
    const std::vector<std::string> zero_lines = lines_of(room_listing(std::string(room_count * room_size, '\0')));
    for (const std::size_t r : {0U, 31U, 63U}) {
        for (const std::size_t at : {2U, 23U}) {
            for (const unsigned char byte : sign_cases) {
                SCOPED_TRACE("record " + std::to_string(r) + " offset " + std::to_string(at) + " byte " + hex_byte(byte));
                std::string rooms(room_count * room_size, '\0');
                rooms[r * room_size + at] = static_cast<char>(byte);
                std::vector<std::string> expected = zero_lines;
                expected[r * 67 + 2] = at == 2 ? "0 " + widened(byte) + " 0" : "0 0 " + widened(byte);
                EXPECT_EQ(lines_of(room_listing(rooms)), expected);
            }
        }
    }
}

TEST(room_dump, TriplesArePackedFromOffset88ToTheLastByte)
{
    std::string rooms(room_count * room_size, '\0');
    put_bytes(rooms, 88, {0x01, 0x00, 0x78, 0x56, 0x34, 0x12, 0xff, 0xff});
    put_bytes(rooms, 63 * room_size + 592, {0x01, 0x00, 0x78, 0x56, 0x34, 0x12, 0xff, 0xff});
    const std::vector<std::string> lines = lines_of(room_listing(rooms));
    ASSERT_EQ(lines.size(), 67 * room_count);
    EXPECT_EQ(lines[3], "1 12345678 ffff");
    EXPECT_EQ(lines[4], "0 0 0");
    EXPECT_EQ(lines[63 * 67 + 65], "0 0 0");
    EXPECT_EQ(lines[63 * 67 + 66], "1 12345678 ffff");
}

TEST(room_dump, TextsComeFirstAndRunOnToTheEndOfTheRecord)
{
    std::string rooms(room_count * room_size, '\0');
    // Record 0: text_a without NUL runs through byte_b into text_b.
    put_text(rooms, 3, letters(20, 'A') + "b" + "cd");
    // Record 1: text_b without NUL runs into the first triple.
    put_text(rooms, room_size + 24, letters(64, 'a') + "xyz");
    // Record 2: no NUL from text_a to the last byte of the record; the next
    // record, which the buffer will hold later, begins with letters too.
    put_text(rooms, 2 * room_size + 3, letters(room_size - 3 + 40, 'a'));

    const std::vector<std::string> lines = lines_of(room_listing(rooms));
    ASSERT_EQ(lines.size(), 67 * room_count);
    EXPECT_EQ(lines[0], letters(20, 'A') + "bcd");
    EXPECT_EQ(lines[1], "cd") << "text_b still begins at offset 24";
    EXPECT_EQ(lines[67], "");
    EXPECT_EQ(lines[68], letters(64, 'a') + "xyz");
    const std::string record_2 = letters(room_size - 3, 'a');
    EXPECT_EQ(lines[134], record_2) << "ends with the last byte of the record";
    EXPECT_EQ(lines[135], record_2.substr(21));
}

TEST(room_dump, RecordsCutShortKeepTheWholeOnesBeforeAndEndTheRun)
{
    struct row {
        std::size_t whole;
        std::size_t part;
    };
    const row rows[] = {{0, 0}, {0, 599}, {1, 1}, {10, 300}, {63, 0}, {63, 599}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.whole) + " records and " + std::to_string(r.part) + " bytes");
        const std::string bytes = some_bytes(r.whole * room_size + r.part, 3);
        memory_services fs;
        fs.files["room.sys"] = bytes;
        const outcome result = run_dump(fs, dump_room);
        EXPECT_EQ(result.ended, status_failed);
        EXPECT_EQ(fs.error_output, "Cannot reade room.sys\r\n");
        EXPECT_EQ(line_count(fs.files["room.txt"]), 67 * r.whole);
        EXPECT_EQ(fs.files["room.txt"], reference_room_records(bytes, r.whole));
        std::vector<std::size_t> requests(r.whole + 1, room_size);
        if (r.part != 0) {
            requests.push_back(room_size - r.part);  // the rest, which the end of the file answers
        }
        EXPECT_EQ(fs.read_sizes["room.sys"], requests);
    }
}

TEST(room_dump, SixtyFourRecordsAreListedAndNothingAfterThemIsRead)
{
    const std::string records = some_bytes(room_count * room_size, 5);
    for (const std::size_t extra : {0U, 17U, 617U}) {
        SCOPED_TRACE(std::to_string(extra) + " bytes more");
        memory_services fs;
        fs.files["room.sys"] = records + some_bytes(extra, 6);
        const outcome result = run_dump(fs, dump_room);
        EXPECT_EQ(result.returned, 0);
        EXPECT_EQ(fs.error_output, "");
        EXPECT_EQ(line_count(fs.files["room.txt"]), 4288U);
        EXPECT_EQ(fs.files["room.txt"], reference_room_records(records, room_count));
        EXPECT_EQ(fs.read_sizes["room.sys"], std::vector<std::size_t>(room_count, room_size));
        expect_full_write_outs(fs.write_sizes["room.txt"], fs.files["room.txt"].size());
    }
}

// ---------------------------------------------------------------------------
// log.sys

std::string log_listing(const std::string& bytes) { return listing_of(dump_log, "log.sys", "log.txt", bytes); }

TEST(log_dump, FourthLineGathersTheHeaderNumbersAndDwordA)
{
    struct row {
        const char* what;
        std::vector<std::pair<std::size_t, std::vector<unsigned char>>> stored;
        const char* line;
    };
    const row rows[] = {
        {"all fields",
         {{0, {0x01, 0x00}}, {2, {0xfe}}, {3, {0x02}}, {4, {0x00, 0x00}}, {6, {0xbc, 0x0a}}, {214, {0x00, 0x01, 0x00, 0x00}}},
         "1 fffe 2 0 abc 100"},
        {"word_b and word_c are two numbers", {{4, {0x12, 0x00}}, {6, {0x45, 0x03}}}, "0 0 0 12 345 0"},
        {"dword_a from offset 214", {{214, {0x02, 0x01, 0x00, 0x00}}}, "0 0 0 0 0 102"},
        {"word_a is unsigned", {{0, {0x00, 0x80}}}, "8000 0 0 0 0 0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string records(3 * log_size, '\0');
        for (const auto& [at, bytes] : r.stored) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                records[log_size + at + i] = static_cast<char>(bytes[i]);
            }
        }
        const std::vector<std::string> lines = lines_of(log_listing(records));
        ASSERT_EQ(lines.size(), 330U);
        EXPECT_EQ(lines[110 + 3], r.line);
        EXPECT_EQ(lines[3], "0 0 0 0 0 0");
        EXPECT_EQ(lines[220 + 3], "0 0 0 0 0 0");
    }
}

TEST(log_dump, EveryByteFieldIsSignWidened)
{
    struct field {
        std::size_t at;
        std::size_t line;
        std::string (*rendered)(unsigned char);
    };
    std::vector<field> fields = {
        {2, 3, [](unsigned char b) { return "0 " + widened(b) + " 0 0 0 0"; }},
        {3, 3, [](unsigned char b) { return "0 0 " + widened(b) + " 0 0 0"; }},
        {196, 4, [](unsigned char b) { return widened(b); }},
        {197, 5, [](unsigned char b) { return widened(b); }},
    };
    for (std::size_t j = 0; j < 8; ++j) {
        fields.push_back({198 + j, 6 + j, [](unsigned char b) { return widened(b) + " 0"; }});
        fields.push_back({206 + j, 6 + j, [](unsigned char b) { return "0 " + widened(b); }});
    }
    const std::vector<std::string> zero_lines = lines_of(log_listing(std::string(3 * log_size, '\0')));
    for (const std::size_t r : {0U, 2U}) {
        for (const field& f : fields) {
            for (const unsigned char byte : sign_cases) {
                SCOPED_TRACE("record " + std::to_string(r) + " offset " + std::to_string(f.at) + " byte " + hex_byte(byte));
                std::string records(3 * log_size, '\0');
                records[r * log_size + f.at] = static_cast<char>(byte);
                std::vector<std::string> expected = zero_lines;
                expected[r * 110 + f.line] = f.rendered(byte);
                EXPECT_EQ(lines_of(log_listing(records)), expected);
            }
        }
    }
}

TEST(log_dump, PairLinesHaveNoLeadingBlank)
{
    std::string record(log_size, '\0');
    put_bytes(record, 198, {0x01, 0x80, 0x7f, 0x00, 0xff, 0x10, 0x20, 0x30});
    put_bytes(record, 206, {0xff, 0x7f, 0x00, 0x80, 0x01, 0x11, 0x21, 0x31});
    const std::vector<std::string> lines = lines_of(log_listing(record));
    ASSERT_EQ(lines.size(), 110U);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 14),
              (std::vector<std::string>{"1 ffff", "ff80 7f", "7f 0", "0 ff80", "ffff 1", "10 11", "20 21", "30 31"}));
}

TEST(log_dump, WordListAndTriplesInTheirPlaces)
{
    std::string record(log_size, '\0');
    put_bytes(record, 68, {0x34, 0x12});              // word_list[0]
    put_bytes(record, 68 + 2 * 63, {0xff, 0xff});     // word_list[63]
    put_bytes(record, 218, {0x01, 0x00, 0x78, 0x56, 0x34, 0x12, 0xff, 0xff});            // entries[0]
    put_bytes(record, 218 + 8 * 31, {0x02, 0x00, 0x00, 0x00, 0x00, 0x80, 0x0a, 0x00});   // entries[31]
    const std::vector<std::string> lines = lines_of(log_listing(record));
    ASSERT_EQ(lines.size(), 110U);
    EXPECT_EQ(lines[14], "1234");
    EXPECT_EQ(lines[15], "0");
    EXPECT_EQ(lines[77], "ffff");
    EXPECT_EQ(lines[78], "1 12345678 ffff");
    EXPECT_EQ(lines[79], "0 0 0");
    EXPECT_EQ(lines[109], "2 80000000 a");
}

TEST(log_dump, TextsRunOnIntoTheFollowingFieldsAndStopAtTheRecordEnd)
{
    std::string records(3 * log_size, '\0');
    // Record 0: text_a without NUL, text_b two letters; text_c without NUL
    // and word_list beginning with two letters and a zero byte.
    put_text(records, 8, letters(20, 'a') + "xy");
    put_text(records, 48, letters(20, 'c') + "pq");
    // Record 1: no NUL from text_a to the last byte of the record; record 2
    // begins with letters too, but it is not in the buffer with record 1.
    put_text(records, log_size + 8, letters(log_size - 8 + 30, 'A'));

    const std::vector<std::string> lines = lines_of(log_listing(records));
    ASSERT_EQ(lines.size(), 330U);
    EXPECT_EQ(lines[0], letters(20, 'a') + "xy");
    EXPECT_EQ(lines[1], "xy");
    EXPECT_EQ(lines[2], letters(20, 'c') + "pq");
    EXPECT_EQ(lines[14], "7170") << "the letters are word_list[0] too";
    const std::string record_1 = letters(log_size - 8, 'A');
    EXPECT_EQ(lines[110], record_1);
    EXPECT_EQ(lines[111], record_1.substr(20));
    EXPECT_EQ(lines[112], record_1.substr(40));
}

TEST(log_dump, ListsEveryWholeRecordAndIgnoresATrailingPart)
{
    struct row {
        std::size_t whole;
        std::size_t part;
    };
    const row rows[] = {{0, 0}, {0, 473}, {1, 0}, {1, 237}, {5, 0}, {5, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.whole) + " records and " + std::to_string(r.part) + " bytes");
        const std::string bytes = some_bytes(r.whole * log_size + r.part, 9);
        memory_services fs;
        fs.files["log.sys"] = bytes;
        const outcome result = run_dump(fs, dump_log);
        EXPECT_EQ(result.returned, 0);
        EXPECT_EQ(fs.error_output, "");
        ASSERT_EQ(fs.files.count("log.txt"), 1U);
        EXPECT_EQ(line_count(fs.files["log.txt"]), 110 * r.whole);
        EXPECT_EQ(fs.files["log.txt"], reference_log_records(bytes, r.whole));
        std::vector<std::size_t> requests(r.whole + 1, log_size);
        if (r.part != 0) {
            requests.push_back(log_size - r.part);
        }
        EXPECT_EQ(fs.read_sizes["log.sys"], requests)
            << "one request per record, one that finds the end, and after a part one for its rest";
        if (r.whole == 0) {
            EXPECT_TRUE(fs.write_sizes["log.txt"].empty());
        }
    }
}

TEST(log_dump, ReadErrorEndsTheRunKeepingTheRecordsBeforeIt)
{
    const std::string bytes = some_bytes(4 * log_size, 13);
    for (const std::size_t failing : {0U, 2U, 4U}) {
        SCOPED_TRACE("read " + std::to_string(failing) + " fails");
        memory_services fs;
        fs.files["log.sys"] = bytes;
        fs.read_faults = {{"log.sys", failing, -1}};
        const outcome result = run_dump(fs, dump_log);
        EXPECT_EQ(result.ended, status_failed);
        EXPECT_EQ(fs.error_output, "Cannot read log.sys\r\n");
        EXPECT_EQ(fs.files["log.txt"], reference_log_records(bytes, failing));
        EXPECT_EQ(fs.read_sizes["log.sys"].size(), failing + 1) << "nothing is read after the failing request";
    }
}

TEST(log_dump, ShortReadIsAPieceAndOnlyAnEmptyReadEndsTheLog)
{
    const std::string bytes = some_bytes(4 * log_size, 17);
    struct row {
        const char* what;
        std::vector<memory_services::fault> faults;
        std::size_t listed;
        std::vector<std::size_t> requests;
    };
    const row rows[] = {
        {"100 bytes of record 1, then the rest", {{"log.sys", 1, 100}}, 4,
         {log_size, log_size, log_size - 100, log_size, log_size, log_size}},
        {"100 bytes of record 1, then the end", {{"log.sys", 1, 100}, {"log.sys", 2, 0}}, 1,
         {log_size, log_size, log_size - 100}},
        {"nothing at record 2", {{"log.sys", 2, 0}}, 2, {log_size, log_size, log_size}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        memory_services fs;
        fs.files["log.sys"] = bytes;
        fs.read_faults = r.faults;
        const outcome result = run_dump(fs, dump_log);
        EXPECT_EQ(result.returned, 0);
        EXPECT_EQ(fs.error_output, "");
        EXPECT_EQ(fs.files["log.txt"], reference_log_records(bytes, r.listed));
        EXPECT_EQ(fs.read_sizes["log.sys"], r.requests);
    }
}

TEST(log_dump, LongLogIsWrittenOutInWholeBuffers)
{
    const std::string bytes = some_bytes(30 * log_size, 19);
    memory_services fs;
    fs.files["log.sys"] = bytes;
    EXPECT_EQ(run_dump(fs, dump_log).returned, 0);
    EXPECT_EQ(fs.files["log.txt"], reference_log_records(bytes, 30));
    expect_full_write_outs(fs.write_sizes["log.txt"], fs.files["log.txt"].size());
}

// ---------------------------------------------------------------------------
// Data delivered in pieces, as a pipe delivers it.

TEST(pieces, EveryDumpListsThePiecesAsTheWholeFile)
{
    struct dump_case {
        int (*dump)();
        const char* data_name;
        const char* text_name;
        std::size_t block;
        std::string bytes;
    };
    const dump_case dumps[] = {
        {dump_hall, "hall.sys", "hall.txt", hall_size, some_bytes(hall_size, 21)},
        {dump_grp, "grp.sys", "grp.txt", grp_size, some_bytes(grp_size, 22)},
        {dump_room, "room.sys", "room.txt", room_size, some_bytes(room_count * room_size, 23)},
        {dump_log, "log.sys", "log.txt", log_size, some_bytes(5 * log_size + 100, 24)},
    };
    for (const dump_case& d : dumps) {
        // Pieces of every size up to the block and one past it, and pieces of
        // changing sizes that fall across the blocks differently each time.
        std::vector<std::vector<std::size_t>> piece_sizes = {{2, 3}, {7, 1, 300, 13, 599}};
        for (std::size_t size = 1; size <= d.block + 1; ++size) {
            piece_sizes.push_back({size});
        }
        const std::string whole = listing_of(d.dump, d.data_name, d.text_name, d.bytes);
        for (const std::vector<std::size_t>& sizes : piece_sizes) {
            SCOPED_TRACE(std::string(d.data_name) + " in pieces of " + std::to_string(sizes.front()) + ", ...");
            memory_services fs;
            fs.files[d.data_name] = d.bytes;
            fs.read_pieces[d.data_name] = sizes;
            const outcome result = run_dump(fs, d.dump);
            EXPECT_EQ(result.returned, 0);
            EXPECT_EQ(fs.error_output, "");
            EXPECT_TRUE(fs.files[d.text_name] == whole) << "the listing differs from that of the whole file";
        }
    }
}

TEST(pieces, EachRequestAsksForTheRestOfItsBlock)
{
    memory_services hall;
    hall.files["hall.sys"] = some_bytes(hall_size, 25);
    hall.read_pieces["hall.sys"] = {100};
    EXPECT_EQ(run_dump(hall, dump_hall).returned, 0);
    EXPECT_EQ(hall.read_sizes["hall.sys"], (std::vector<std::size_t>{608, 508, 408, 308, 208, 108, 8}));

    // Two records and 300 bytes of a third: each record in two pieces, the
    // part in one, and then the end.
    memory_services log;
    log.files["log.sys"] = some_bytes(2 * log_size + 300, 26);
    log.read_pieces["log.sys"] = {250};
    EXPECT_EQ(run_dump(log, dump_log).returned, 0);
    EXPECT_EQ(log.read_sizes["log.sys"], (std::vector<std::size_t>{474, 224, 474, 224, 474, 224, 174}));
    EXPECT_EQ(log.files["log.txt"], reference_log_records(log.files["log.sys"], 2));
}

// ---------------------------------------------------------------------------
// The four together: which file is open when, and the read requests.

TEST(dump_order, DataAndTextFilesAreOpenedReadAndClosedInTheirOrder)
{
    memory_services fs;
    fs.files["hall.sys"] = some_bytes(hall_size, 1);
    fs.files["grp.sys"] = some_bytes(grp_size, 2);
    fs.files["room.sys"] = some_bytes(room_count * room_size, 3);
    fs.files["log.sys"] = some_bytes(2 * log_size, 4);
    EXPECT_EQ(run_in_memory(fs), status_complete);

    std::vector<std::string> expected = {"open hall.sys", "read hall.sys 608", "close hall.sys", "create hall.txt",
                                         "close hall.txt", "open grp.sys",      "read grp.sys 320", "close grp.sys",
                                         "create grp.txt", "close grp.txt",     "open room.sys",    "create room.txt"};
    expected.insert(expected.end(), room_count, "read room.sys 600");
    expected.insert(expected.end(), {"close room.sys", "close room.txt", "open log.sys", "create log.txt"});
    expected.insert(expected.end(), 3, "read log.sys 474");
    expected.insert(expected.end(), {"close log.sys", "close log.txt"});

    std::vector<std::string> seen;
    std::copy_if(fs.events.begin(), fs.events.end(), std::back_inserter(seen),
                 [](const std::string& event) { return event.rfind("write ", 0) != 0; });
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace sys2txt::testing
