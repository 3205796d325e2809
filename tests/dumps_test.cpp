// Each dump alone, in memory: where every field of its listing comes from,
// texts that run on, and data files longer than it reads or delivered in
// pieces. Files cut short and failing reads are rows of the fault table.
#include "memory_services.h"
#include "reference_model.h"
#include "test_data.h"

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

// Bytes of every kind, but never CR, so that lines can be counted by their CR LF.
std::string some_bytes(std::size_t size, std::uint32_t seed) { return mixed_bytes(size, seed, line_ends::without); }

std::size_t line_count(const std::string& listing)
{
    std::size_t count = 0;
    for (std::size_t at = listing.find("\r\n"); at != std::string::npos; at = listing.find("\r\n", at + 2)) {
        ++count;
    }
    return count;
}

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
// Where every value of every listing comes from: the layout tables of the
// README, one row for each line of a unit (a table entry or a record), or for
// a run of lines of the same shape. Each field in turn gets a value that
// shows a misplaced, misread or wrongly widened field, in a few units of an
// otherwise zero file, and the listing must differ from that of the zero file
// in that one line, as its row says.

enum class kind : unsigned char { text, word, sbyte, dword };

struct field {
    kind what;
    std::size_t offset;     // from the start of the unit
    std::size_t width = 0;  // of a text; a number's follows from its kind
};

std::size_t width_of(const field& f)
{
    switch (f.what) {
    case kind::word:
        return 2;
    case kind::sbyte:
        return 1;
    case kind::dword:
        return 4;
    case kind::text:
        break;
    }
    return f.width;
}

struct line_row {
    std::size_t line;     // counted from 1 within the unit, as the README counts
    std::size_t repeat;   // lines of this shape: line + r holds the fields at offset + r * stride
    std::size_t stride;
    const char* lead;     // what the line begins with, before its values
    std::vector<field> fields;
};

struct listing_layout {
    const char* data_name;
    const char* text_name;
    int (*dump)();
    std::size_t file_size;
    std::size_t unit_size;
    std::size_t lines_per_unit;
    std::vector<std::size_t> units_tried;
    std::vector<line_row> rows;
};

field text_at(std::size_t offset, std::size_t width) { return {kind::text, offset, width}; }
field word_at(std::size_t offset) { return {kind::word, offset}; }
field sbyte_at(std::size_t offset) { return {kind::sbyte, offset}; }
field dword_at(std::size_t offset) { return {kind::dword, offset}; }
// A triple: word at +0, dword at +2, word at +6, on one line.
std::vector<field> triple_at(std::size_t offset) { return {word_at(offset), dword_at(offset + 2), word_at(offset + 6)}; }

const listing_layout listing_layouts[] = {
    {"hall.sys", "hall.txt", dump_hall, hall_size, hall_entry_size, hall_lines_per_entry,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {{1, 1, 0, "", {text_at(0, 20)}}, {2, 1, 0, "", {word_at(20)}}, {3, 8, 1, " ", {sbyte_at(22), sbyte_at(30)}}}},
    {"grp.sys", "grp.txt", dump_grp, grp_size, grp_entry_size, 1,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {{1, 1, 0, "", {text_at(0, 20)}}}},
    {"room.sys", "room.txt", dump_room, room_count * room_size, room_size, room_lines_per_record, {0, 31, 63},
     {{1, 1, 0, "", {text_at(3, 20)}},
      {2, 1, 0, "", {text_at(24, 64)}},
      {3, 1, 0, "", {word_at(0), sbyte_at(2), sbyte_at(23)}},
      {4, 64, 8, "", triple_at(88)}}},
    {"log.sys", "log.txt", dump_log, 3 * log_size, log_size, log_lines_per_record, {0, 2},
     {{1, 1, 0, "", {text_at(8, 20)}},
      {2, 1, 0, "", {text_at(28, 20)}},
      {3, 1, 0, "", {text_at(48, 20)}},
      {4, 1, 0, "", {word_at(0), sbyte_at(2), sbyte_at(3), word_at(4), word_at(6), dword_at(214)}},
      {5, 1, 0, "", {sbyte_at(196)}},
      {6, 1, 0, "", {sbyte_at(197)}},
      {7, 8, 1, "", {sbyte_at(198), sbyte_at(206)}},
      {15, 64, 2, "", {word_at(68)}},
      {79, 32, 8, "", triple_at(218)}}},
};

// A stored value and how it lists. The word and dword have their high byte
// set and differ in every byte, so a field read from the wrong bytes, in the
// wrong order or widened as a signed value lists differently; the sbytes are
// those on both sides of 0x80.
struct probe {
    std::vector<unsigned char> stored;
    std::string listed;
};

std::vector<probe> probes_for(kind what)
{
    switch (what) {
    case kind::text:
        return {{{'A', 'b'}, "Ab"}};
    case kind::word:
        return {{{0x01, 0x80}, "8001"}};
    case kind::sbyte:
        return {{{0x80}, "ff80"}, {{0xff}, "ffff"}, {{0x7f}, "7f"}};
    case kind::dword:
        return {{{0x01, 0x02, 0x00, 0x80}, "80000201"}};
    }
    return {};
}

TEST(field_placement, LayoutRowsCoverEveryLineAndEveryByteOfAUnit)
{
    for (const listing_layout& layout : listing_layouts) {
        SCOPED_TRACE(layout.text_name);
        std::size_t lines = 0;
        std::vector<int> covered(layout.unit_size, 0);
        for (const line_row& row : layout.rows) {
            EXPECT_EQ(row.line, lines + 1) << "rows in the order of the listing, with no line left out";
            lines += row.repeat;
            for (std::size_t r = 0; r < row.repeat; ++r) {
                for (const field& f : row.fields) {
                    for (std::size_t i = 0; i < width_of(f); ++i) {
                        ++covered.at(f.offset + r * row.stride + i);
                    }
                }
            }
        }
        EXPECT_EQ(lines, layout.lines_per_unit);
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<std::ptrdiff_t>(layout.unit_size))
            << "every byte of a unit in exactly one field";
    }
}

TEST(field_placement, EveryFieldListsInItsLineAndPlace)
{
    for (const listing_layout& layout : listing_layouts) {
        const std::string zero_file(layout.file_size, '\0');
        const std::string zero_listing = listing_of(layout.dump, layout.data_name, layout.text_name, zero_file);
        // Where each line of the zero listing starts.
        std::vector<std::size_t> starts;
        for (std::size_t at = 0; at < zero_listing.size(); at = zero_listing.find("\r\n", at) + 2) {
            starts.push_back(at);
        }
        starts.push_back(zero_listing.size());
        const std::size_t unit_count = (starts.size() - 1) / layout.lines_per_unit;

        for (const std::size_t unit : layout.units_tried) {
            ASSERT_LT(unit, unit_count);
            for (const line_row& row : layout.rows) {
                for (std::size_t r = 0; r < row.repeat; ++r) {
                    for (std::size_t value = 0; value < row.fields.size(); ++value) {
                        const field& f = row.fields[value];
                        for (const probe& p : probes_for(f.what)) {
                            const std::size_t offset = f.offset + r * row.stride;
                            const std::size_t line = unit * layout.lines_per_unit + row.line - 1 + r;
                            SCOPED_TRACE(std::string(layout.text_name) + " unit " + std::to_string(unit) + " offset " +
                                         std::to_string(offset) + " stored as " + p.listed + ", line " +
                                         std::to_string(line + 1));
                            std::string file = zero_file;
                            file.replace(unit * layout.unit_size + offset, p.stored.size(),
                                         std::string(p.stored.begin(), p.stored.end()));
                            std::string expected_line = row.lead;
                            for (std::size_t other = 0; other < row.fields.size(); ++other) {
                                expected_line += other == 0 ? "" : " ";
                                expected_line += other == value ? p.listed : (row.fields[other].what == kind::text ? "" : "0");
                            }
                            const std::string expected = zero_listing.substr(0, starts[line]) + expected_line + "\r\n" +
                                                         zero_listing.substr(starts[line + 1]);
                            EXPECT_EQ(listing_of(layout.dump, layout.data_name, layout.text_name, file), expected);
                        }
                    }
                }
            }
        }
    }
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

TEST(hall_dump, TextWithoutNulRunsOnThroughTheTable)
{
    std::string table(hall_size, '\0');
    // Entry 3: 20 letters, word_a stored as "12", then the first pair bytes.
    put_text(table, 3 * hall_entry_size, letters(20, 'A') + "12" + "abcdefgh");
    // Entry 5: 20 letters, then word_a whose first stored byte is zero.
    put_text(table, 5 * hall_entry_size, letters(20, 'K'));
    put_bytes(table, 5 * hall_entry_size + 20, {0x00, 0x41});
    // Entries 14 and 15 without a single zero byte, to the end of the table.
    put_text(table, 14 * hall_entry_size, letters(2 * hall_entry_size, 'a'));

    const std::vector<std::string> lines = lines_of(hall_listing(table));
    ASSERT_EQ(lines.size(), 160U);
    EXPECT_EQ(lines[30], letters(20, 'A') + "12abcdefgh");
    EXPECT_EQ(lines[31], "3231") << "the word's own line is still there";
    EXPECT_EQ(lines[32], " 61 0");
    EXPECT_EQ(lines[50], letters(20, 'K')) << "a zero first byte of word_a ends the text at 20 bytes";
    EXPECT_EQ(lines[51], "4100");
    EXPECT_EQ(lines[140], letters(2 * hall_entry_size, 'a')) << "runs on into the next entry, to the last byte of the table";
    EXPECT_EQ(lines[150], letters(2 * hall_entry_size, 'a').substr(hall_entry_size)) << "ends with the last byte of the table";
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
