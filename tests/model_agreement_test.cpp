// The program against the independent model, over many generated data sets:
// every file present or missing, cut short, exact, or longer than read.
#include "memory_services.h"
#include "reference_model.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <random>

namespace sys2txt::testing {
namespace {

std::string some_bytes(std::mt19937& random, std::size_t size) { return mixed_bytes(size, static_cast<std::uint32_t>(random())); }

// A size around the whole: missing, empty, one short, exact, or longer.
std::optional<std::string> some_file(std::mt19937& random, std::size_t whole)
{
    // Ten outcomes: cases 0 to 3 take one in ten each, and the other six in ten give a file of
    // exactly the whole size.
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
        return std::nullopt;
    case 1:
        return std::string();
    case 2:
        // One byte short of the whole; a whole of 0 gives an empty file instead of wrapping round
        // below zero.
        return some_bytes(random, whole == 0 ? 0 : whole - 1);
    case 3:
        // From 1 to 100 bytes past the whole, so the file holds more than the program reads.
        return some_bytes(random, whole + 1 + random() % 100);
    default:
        return some_bytes(random, whole);
    }
}

TEST(ModelAgreement, EveryRunMatchesTheModelByteForByte)
{
    // A fixed seed repeats every round, so a failing round number names the same data set each
    // time.
    std::mt19937 random(20261212);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        data_set data;
        data.hall = some_file(random, hall_size);
        data.grp = some_file(random, grp_size);
        data.room = some_file(random, room_count * room_size);
        // The whole for log.sys is from 0 to 6 records, and some_file may still cut it short or
        // drop it.
        data.log = some_file(random, log_size * (random() % 7));
        // On every fifth round a present log.sys also gets up to one record less a byte of extra
        // data.
        if (data.log && round % 5 == 0) {
            data.log->append(some_bytes(random, random() % log_size));  // a trailing partial record
        }

        memory_services fs;
        const std::pair<const char*, const std::optional<std::string>*> inputs[] = {
            {"hall.sys", &data.hall}, {"grp.sys", &data.grp}, {"room.sys", &data.room}, {"log.sys", &data.log}};
        // A file that is missing from the data set is left out of fs.files.
        for (const auto& [name, contents] : inputs) {
            if (*contents) {
                fs.files[name] = **contents;
            }
        }
        const int status = run_in_memory(fs);

        const expected_run expected = reference_run(data);
        EXPECT_EQ(status, expected.status);
        EXPECT_EQ(fs.error_output, expected.error_output);
        for (const auto& [name, listing] : expected.listings) {
            SCOPED_TRACE(name);
            const auto written = fs.files.find(name);
            // A listing the model writes must exist and match byte for byte, and one it leaves
            // unwritten must not exist.
            if (listing) {
                ASSERT_NE(written, fs.files.end());
                EXPECT_EQ(written->second, *listing);
            } else {
                EXPECT_EQ(written, fs.files.end()) << "an untouched listing was created";
            }
        }
    }
}

}  // namespace
}  // namespace sys2txt::testing
