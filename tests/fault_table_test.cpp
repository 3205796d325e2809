// A whole run against every fault its files can meet, one row each: a data
// file that cannot be opened, ends early or fails its read, delivered whole or
// in pieces as a pipe delivers it; a text file that cannot be created, loses its first, a middle or its
// last write-out, takes only part of one, or cannot be closed. Each row gives
// the message on standard error byte for byte, the exit status, and what each
// of the four text files holds afterwards.
#include "memory_services.h"
#include "reference_model.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sys2txt::testing {
namespace {

constexpr std::size_t write_out_size = 512;
constexpr std::array<const char*, 4> text_names{"hall.txt", "grp.txt", "room.txt", "log.txt"};
constexpr std::size_t room_txt = 2;

// Write-outs named by their place in a listing, resolved against its length.
constexpr std::size_t middle_piece = std::numeric_limits<std::size_t>::max() - 1;
constexpr std::size_t last_piece = std::numeric_limits<std::size_t>::max();

// Data files whose listings each take several write-outs: hall.txt and
// grp.txt are far from their smallest (848 and 32 bytes) because the hall
// texts are long and the numbers wide, and no group text holds a NUL, so each
// runs on to the end of the table.
data_set several_pieces()
{
    data_set data;
    std::string hall(hall_size, '\0');
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t entry = hall_entry_size * i;
        hall.replace(entry, 19, "entry of the hall " + std::string(1, static_cast<char>('a' + i)));
        hall[entry + 20] = static_cast<char>(0x10 + i);
        hall[entry + 21] = '\xf0';
        for (std::size_t j = 0; j < 16; ++j) {
            hall[entry + 22 + j] = static_cast<char>(0x80 + 7 * i + j);
        }
    }
    data.hall = hall;
    std::string grp(grp_size, '\0');
    for (std::size_t i = 0; i < grp.size(); ++i) {
        grp[i] = static_cast<char>('A' + i % 26);
    }
    data.grp = grp;
    data.room = uniform_bytes(room_count * room_size, 1);
    data.log = uniform_bytes(4 * log_size, 2);
    return data;
}

// One fault of the file services. `request` counts from 0; for a write-out it
// may be middle_piece or last_piece of the listing's write-outs.
struct fault {
    enum class kind : std::uint8_t { refuse_open, read, refuse_create, write, refuse_close, pieces } what;
    const char* file;
    std::size_t request = 0;
    std::ptrdiff_t result = -1;        // -1, or the bytes the request still delivers or takes
    std::vector<std::size_t> sizes{};  // for pieces: the most each read delivers, in turn
};

fault refuse_open(const char* file) { return {fault::kind::refuse_open, file}; }
fault read_fault(const char* file, std::size_t request, std::ptrdiff_t result)
{
    return {fault::kind::read, file, request, result};
}
fault refuse_create(const char* file) { return {fault::kind::refuse_create, file}; }
fault write_fault(const char* file, std::size_t request, std::ptrdiff_t result = -1)
{
    return {fault::kind::write, file, request, result};
}
fault refuse_close(const char* file) { return {fault::kind::refuse_close, file}; }
// Every read of the file delivers at most the next of these sizes, in turn.
fault in_pieces(const char* file, std::vector<std::size_t> sizes)
{
    return {fault::kind::pieces, file, 0, 0, std::move(sizes)};
}
// The file ends after `bytes` more: request n delivers them, and the next, 0.
std::vector<fault> ends_at(const char* file, std::size_t request, std::ptrdiff_t bytes)
{
    return {read_fault(file, request, bytes), read_fault(file, request + 1, 0)};
}

// What a text file holds after the run.
struct listing_after {
    bool written = false;                 // false: untouched by the run
    std::optional<std::size_t> records{}; // only the first records of room.txt or log.txt
    std::optional<std::size_t> lost{};    // the write-out whose missing bytes are lost
    std::ptrdiff_t kept = 0;              // the bytes of that write-out the file took
};

const listing_after untouched{};
const listing_after complete{true};
listing_after records(std::size_t count) { return {true, count}; }
listing_after losing(std::size_t piece, std::ptrdiff_t kept = 0) { return {true, std::nullopt, piece, kept}; }
listing_after records_losing(std::size_t count, std::size_t piece) { return {true, count, piece}; }

// `count` requests of `size` bytes, then those of `then`.
std::vector<std::size_t> requests(std::size_t count, std::size_t size, std::initializer_list<std::size_t> then = {})
{
    std::vector<std::size_t> sizes(count, size);
    sizes.insert(sizes.end(), then);
    return sizes;
}

struct fault_case {
    const char* name;
    std::vector<fault> faults;
    const char* error_output;
    int status;
    std::array<listing_after, 4> after;  // hall.txt, grp.txt, room.txt, log.txt
    // The read requests made on one data file, in order: for a file cut
    // short, what is asked for after a short read.
    const char* reads_of = nullptr;
    std::vector<std::size_t> reads{};
};

const fault_case cases[] = {
    // Data files.
    {"hall_sys_not_opened", {refuse_open("hall.sys")}, "No hall.sys\r\n", 1,
     {untouched, untouched, untouched, untouched}},
    {"hall_sys_short", ends_at("hall.sys", 0, 607), "hall.sys bad\r\n", 1,
     {untouched, untouched, untouched, untouched}},
    {"hall_sys_read_fails", {read_fault("hall.sys", 0, -1)}, "hall.sys bad\r\n", 1,
     {untouched, untouched, untouched, untouched}},
    {"grp_sys_not_opened", {refuse_open("grp.sys")}, "No grp.sys\r\n", 1,
     {complete, untouched, untouched, untouched}},
    {"grp_sys_short", ends_at("grp.sys", 0, 319), "grp.sys bad\r\n", 1,
     {complete, untouched, untouched, untouched}},
    {"grp_sys_read_fails", {read_fault("grp.sys", 0, -1)}, "grp.sys bad\r\n", 1,
     {complete, untouched, untouched, untouched}},
    {"room_sys_not_opened", {refuse_open("room.sys")}, "No room.sys\r\n", 1,
     {complete, complete, untouched, untouched}},
    {"room_sys_empty", {read_fault("room.sys", 0, 0)}, "Cannot reade room.sys\r\n", 1,
     {complete, complete, records(0), untouched}, "room.sys", {room_size}},
    {"room_sys_first_record_short", ends_at("room.sys", 0, 599), "Cannot reade room.sys\r\n", 1,
     {complete, complete, records(0), untouched}, "room.sys", {room_size, 1}},
    {"room_sys_one_record_and_a_byte", ends_at("room.sys", 1, 1), "Cannot reade room.sys\r\n", 1,
     {complete, complete, records(1), untouched}, "room.sys", requests(2, room_size, {room_size - 1})},
    {"room_sys_sixth_read_fails", {read_fault("room.sys", 5, -1)}, "Cannot reade room.sys\r\n", 1,
     {complete, complete, records(5), untouched}, "room.sys", requests(6, room_size)},
    {"room_sys_ten_records_and_part_of_one", ends_at("room.sys", 10, 300), "Cannot reade room.sys\r\n", 1,
     {complete, complete, records(10), untouched}, "room.sys", requests(11, room_size, {300})},
    {"room_sys_sixty_three_records", {read_fault("room.sys", 63, 0)}, "Cannot reade room.sys\r\n", 1,
     {complete, complete, records(63), untouched}, "room.sys", requests(64, room_size)},
    {"room_sys_last_record_short", ends_at("room.sys", 63, 599), "Cannot reade room.sys\r\n", 1,
     {complete, complete, records(63), untouched}, "room.sys", requests(64, room_size, {1})},
    {"log_sys_not_opened", {refuse_open("log.sys")}, "No log.sys\r\n", 1,
     {complete, complete, complete, untouched}},
    {"log_sys_third_record_short", ends_at("log.sys", 2, 100), "", 0,
     {complete, complete, complete, records(2)}, "log.sys", requests(3, log_size, {log_size - 100})},
    {"log_sys_ends_after_two_records", {read_fault("log.sys", 2, 0)}, "", 0,
     {complete, complete, complete, records(2)}, "log.sys", requests(3, log_size)},
    {"log_sys_short_read_is_followed_by_the_rest", {read_fault("log.sys", 1, 100)}, "", 0,
     {complete, complete, complete, complete}, "log.sys", {log_size, log_size, log_size - 100, log_size, log_size, log_size}},
    {"log_sys_first_read_fails", {read_fault("log.sys", 0, -1)}, "Cannot read log.sys\r\n", 1,
     {complete, complete, complete, records(0)}, "log.sys", {log_size}},
    {"log_sys_third_read_fails", {read_fault("log.sys", 2, -1)}, "Cannot read log.sys\r\n", 1,
     {complete, complete, complete, records(2)}, "log.sys", requests(3, log_size)},
    {"log_sys_read_at_its_end_fails", {read_fault("log.sys", 4, -1)}, "Cannot read log.sys\r\n", 1,
     {complete, complete, complete, records(4)}, "log.sys", requests(5, log_size)},

    // Data files delivered in pieces: the same listings as delivered whole,
    // and the same endings when a file ends or a read fails between pieces.
    {"every_file_in_pieces_of_one_byte",
     {in_pieces("hall.sys", {1}), in_pieces("grp.sys", {1}), in_pieces("room.sys", {1}), in_pieces("log.sys", {1})},
     "", 0, {complete, complete, complete, complete}},
    {"every_file_in_pieces_of_odd_sizes",
     {in_pieces("hall.sys", {7, 1, 300, 13, 599}), in_pieces("grp.sys", {7, 1, 300, 13, 599}),
      in_pieces("room.sys", {7, 1, 300, 13, 599}), in_pieces("log.sys", {7, 1, 300, 13, 599})},
     "", 0, {complete, complete, complete, complete}},
    {"hall_sys_ends_after_three_pieces", {in_pieces("hall.sys", {100}), read_fault("hall.sys", 3, 0)},
     "hall.sys bad\r\n", 1, {untouched, untouched, untouched, untouched}},
    {"grp_sys_read_fails_after_two_pieces", {in_pieces("grp.sys", {100}), read_fault("grp.sys", 2, -1)},
     "grp.sys bad\r\n", 1, {complete, untouched, untouched, untouched}},
    // Pieces of 250, 250 and 100 bytes a record: request 31 is the second
    // piece of record 10, and request 7 the third piece of log record 2.
    {"room_sys_ends_inside_a_record_in_pieces", {in_pieces("room.sys", {250}), read_fault("room.sys", 31, 0)},
     "Cannot reade room.sys\r\n", 1, {complete, complete, records(10), untouched}},
    {"room_sys_read_fails_inside_a_record_in_pieces", {in_pieces("room.sys", {250}), read_fault("room.sys", 31, -1)},
     "Cannot reade room.sys\r\n", 1, {complete, complete, records(10), untouched}},
    {"log_sys_trailing_part_in_pieces", {in_pieces("log.sys", {200}), read_fault("log.sys", 7, 0)}, "", 0,
     {complete, complete, complete, records(2)}},
    {"log_sys_read_fails_inside_a_record_in_pieces", {in_pieces("log.sys", {200}), read_fault("log.sys", 7, -1)},
     "Cannot read log.sys\r\n", 1, {complete, complete, complete, records(2)}},

    // hall.txt.
    {"hall_txt_not_created", {refuse_create("hall.txt")}, "Cannot create hall.txt\r\n", 1,
     {untouched, untouched, untouched, untouched}},
    {"hall_txt_first_write_out_fails", {write_fault("hall.txt", 0)}, "Cannot write hall.txt\r\n", 255,
     {losing(0), complete, complete, complete}},
    {"hall_txt_middle_write_out_fails", {write_fault("hall.txt", middle_piece)}, "Cannot write hall.txt\r\n", 255,
     {losing(middle_piece), complete, complete, complete}},
    {"hall_txt_last_write_out_fails", {write_fault("hall.txt", last_piece)}, "Cannot write hall.txt\r\n", 255,
     {losing(last_piece), complete, complete, complete}},
    {"hall_txt_write_out_partly_taken", {write_fault("hall.txt", 1, 100)}, "Cannot write hall.txt\r\n", 255,
     {losing(1, 100), complete, complete, complete}},
    {"hall_txt_not_closed", {refuse_close("hall.txt")}, "Cannot write hall.txt\r\n", 255,
     {complete, complete, complete, complete}},

    // grp.txt.
    {"grp_txt_not_created", {refuse_create("grp.txt")}, "Cannot create grp.txt\r\n", 1,
     {complete, untouched, untouched, untouched}},
    {"grp_txt_first_write_out_fails", {write_fault("grp.txt", 0)}, "Cannot write grp.txt\r\n", 255,
     {complete, losing(0), complete, complete}},
    {"grp_txt_middle_write_out_fails", {write_fault("grp.txt", middle_piece)}, "Cannot write grp.txt\r\n", 255,
     {complete, losing(middle_piece), complete, complete}},
    {"grp_txt_last_write_out_fails", {write_fault("grp.txt", last_piece)}, "Cannot write grp.txt\r\n", 255,
     {complete, losing(last_piece), complete, complete}},
    {"grp_txt_write_out_partly_taken", {write_fault("grp.txt", 1, 100)}, "Cannot write grp.txt\r\n", 255,
     {complete, losing(1, 100), complete, complete}},
    {"grp_txt_not_closed", {refuse_close("grp.txt")}, "Cannot write grp.txt\r\n", 255,
     {complete, complete, complete, complete}},

    // room.txt.
    {"room_txt_not_created", {refuse_create("room.txt")}, "Cannot create room.txt\r\n", 1,
     {complete, complete, untouched, untouched}},
    {"room_txt_first_write_out_fails", {write_fault("room.txt", 0)}, "Cannot write room.txt\r\n", 255,
     {complete, complete, losing(0), complete}},
    {"room_txt_middle_write_out_fails", {write_fault("room.txt", middle_piece)}, "Cannot write room.txt\r\n", 255,
     {complete, complete, losing(middle_piece), complete}},
    {"room_txt_last_write_out_fails", {write_fault("room.txt", last_piece)}, "Cannot write room.txt\r\n", 255,
     {complete, complete, losing(last_piece), complete}},
    {"room_txt_write_out_partly_taken", {write_fault("room.txt", 1, 100)}, "Cannot write room.txt\r\n", 255,
     {complete, complete, losing(1, 100), complete}},
    {"room_txt_not_closed", {refuse_close("room.txt")}, "Cannot write room.txt\r\n", 255,
     {complete, complete, complete, complete}},

    // log.txt.
    {"log_txt_not_created", {refuse_create("log.txt")}, "Cannot create log.txt\r\n", 1,
     {complete, complete, complete, untouched}},
    {"log_txt_first_write_out_fails", {write_fault("log.txt", 0)}, "Cannot write log.txt\r\n", 255,
     {complete, complete, complete, losing(0)}},
    {"log_txt_middle_write_out_fails", {write_fault("log.txt", middle_piece)}, "Cannot write log.txt\r\n", 255,
     {complete, complete, complete, losing(middle_piece)}},
    {"log_txt_last_write_out_fails", {write_fault("log.txt", last_piece)}, "Cannot write log.txt\r\n", 255,
     {complete, complete, complete, losing(last_piece)}},
    {"log_txt_write_out_partly_taken", {write_fault("log.txt", 1, 100)}, "Cannot write log.txt\r\n", 255,
     {complete, complete, complete, losing(1, 100)}},
    {"log_txt_not_closed", {refuse_close("log.txt")}, "Cannot write log.txt\r\n", 255,
     {complete, complete, complete, complete}},

    // Faults that meet. A listing that fatal_exit writes out is not reported
    // as unwritten, even when one of its write-outs, or the last, fails.
    {"room_txt_write_out_fails_before_room_sys_ends_short",
     {read_fault("room.sys", 10, 0), write_fault("room.txt", 1)}, "Cannot reade room.sys\r\n", 1,
     {complete, complete, records_losing(10, 1), untouched}},
    {"room_txt_final_write_out_fails_as_room_sys_ends_short",
     {read_fault("room.sys", 10, 0), write_fault("room.txt", last_piece)}, "Cannot reade room.sys\r\n", 1,
     {complete, complete, records_losing(10, last_piece), untouched}},
    // Each listing not written whole is named, in the order of the run.
    {"hall_txt_and_log_txt_not_closed", {refuse_close("hall.txt"), refuse_close("log.txt")},
     "Cannot write hall.txt\r\nCannot write log.txt\r\n", 255, {complete, complete, complete, complete}},
    // A later failure still ends the run with status 1.
    {"grp_txt_write_out_fails_then_no_room_sys", {write_fault("grp.txt", 0), refuse_open("room.sys")},
     "Cannot write grp.txt\r\nNo room.sys\r\n", 1, {complete, losing(0), untouched, untouched}},
};

// A failing row is named by its case, not dumped as bytes.
void PrintTo(const fault_case& row, std::ostream* out) { *out << row.name; }

// An earlier run left hall.txt and log.txt; grp.txt and room.txt do not
// exist before the run. Untouched, the first two keep their contents and the
// last two stay missing.
const std::array<std::optional<std::string>, 4> before_the_run{"OLD hall.txt\r\n", std::nullopt, std::nullopt,
                                                               "OLD log.txt\r\n"};

std::size_t write_outs(const std::string& listing) { return (listing.size() + write_out_size - 1) / write_out_size; }

std::size_t resolve(std::size_t piece, const std::string& listing)
{
    if (piece == middle_piece) {
        return write_outs(listing) / 2;
    }
    return piece == last_piece ? write_outs(listing) - 1 : piece;
}

// The data files of every row, and the whole listing of each.
struct run_data {
    data_set data = several_pieces();
    std::array<std::string, 4> full{reference_hall(*data.hall), reference_grp(*data.grp),
                                    reference_room_records(*data.room, 64), reference_log_records(*data.log, 4)};
};

const run_data& shared_data()
{
    static const run_data made;
    return made;
}

// The listing of text file `index` before any write-out was lost.
std::string stream_of(std::size_t index, const listing_after& after)
{
    const run_data& run = shared_data();
    if (!after.records) {
        return run.full.at(index);
    }
    return index == room_txt ? reference_room_records(*run.data.room, *after.records)
                             : reference_log_records(*run.data.log, *after.records);
}

class fault_table : public ::testing::TestWithParam<fault_case> {};

TEST(fault_table_fixture, EveryListingTakesAtLeastFourWriteOuts)
{
    for (const std::string& listing : shared_data().full) {
        EXPECT_GE(write_outs(listing), 4U);
    }
}

TEST_P(fault_table, MessageStatusAndListings)
{
    const fault_case& row = GetParam();
    const data_set& data = shared_data().data;
    memory_services fs;
    fs.files["hall.sys"] = *data.hall;
    fs.files["grp.sys"] = *data.grp;
    fs.files["room.sys"] = *data.room;
    fs.files["log.sys"] = *data.log;
    for (std::size_t i = 0; i < text_names.size(); ++i) {
        if (before_the_run.at(i)) {
            fs.files[text_names.at(i)] = *before_the_run.at(i);
        }
    }
    for (const fault& f : row.faults) {
        switch (f.what) {
        case fault::kind::refuse_open:
            fs.refuse_open.insert(f.file);
            break;
        case fault::kind::read:
            fs.read_faults.push_back({f.file, f.request, f.result});
            break;
        case fault::kind::refuse_create:
            fs.refuse_create.insert(f.file);
            break;
        case fault::kind::write: {
            // A named piece is found in the listing that its row expects.
            const auto index = static_cast<std::size_t>(
                std::find(text_names.begin(), text_names.end(), std::string_view(f.file)) - text_names.begin());
            const std::string stream = stream_of(index, row.after.at(index));
            fs.write_faults.push_back({f.file, resolve(f.request, stream), f.result});
            break;
        }
        case fault::kind::refuse_close:
            fs.refuse_close.insert(f.file);
            break;
        case fault::kind::pieces:
            fs.read_pieces[f.file] = f.sizes;
            break;
        }
    }

    const int status = run_in_memory(fs);

    EXPECT_EQ(fs.error_output, row.error_output);
    EXPECT_EQ(status, row.status);
    if (row.reads_of != nullptr) {
        EXPECT_EQ(fs.read_sizes[row.reads_of], row.reads) << "the read requests of " << row.reads_of;
    }
    for (std::size_t i = 0; i < text_names.size(); ++i) {
        SCOPED_TRACE(text_names.at(i));
        const listing_after& after = row.after.at(i);
        const auto found = fs.files.find(text_names.at(i));
        if (!after.written) {
            if (before_the_run.at(i)) {
                ASSERT_NE(found, fs.files.end());
                EXPECT_EQ(found->second, *before_the_run.at(i)) << "an earlier run's listing changed";
            } else {
                EXPECT_EQ(found, fs.files.end()) << "a listing created that the run never reached";
            }
            continue;
        }
        std::string expected = stream_of(i, after);
        if (after.lost) {
            // Exactly the bytes that the failing write-out did not take.
            const std::size_t start = write_out_size * resolve(*after.lost, expected);
            const std::size_t size = std::min(write_out_size, expected.size() - start);
            const auto kept = static_cast<std::size_t>(after.kept);
            ASSERT_LT(kept, size);
            expected.erase(start + kept, size - kept);
        }
        ASSERT_NE(found, fs.files.end());
        EXPECT_EQ(found->second.size(), expected.size());
        EXPECT_TRUE(found->second == expected) << "the listing differs from the one expected";
    }
}

INSTANTIATE_TEST_SUITE_P(every_fault, fault_table, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<fault_case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sys2txt::testing
