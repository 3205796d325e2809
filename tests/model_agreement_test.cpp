// The program against the independent model, over many generated data sets:
// every file present or missing, cut short, exact, or longer than read.
#include "memory_services.h"
#include "reference_model.h"

#include <gtest/gtest.h>

#include <random>

namespace sys2txt::testing {
namespace {

// Bytes that make every rendering case likely: NULs that end texts, bytes on
// both sides of 0x80, and the odd CR, LF and Ctrl-Z.
std::string some_bytes(std::mt19937& random, std::size_t size)
{
    static constexpr unsigned char palette[] = {0x00, 0x00, 0x00, 'A', 'z', 0x0d, 0x0a, 0x1a, 0x7f, 0x80, 0xff, 0x01};
    std::uniform_int_distribution<unsigned> pick(0, sizeof palette);
    std::uniform_int_distribution<unsigned> any(0, 255);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        const unsigned choice = pick(random);
        byte = static_cast<char>(choice == sizeof palette ? any(random) : palette[choice]);
    }
    return bytes;
}

// A size around the whole: missing, empty, one short, exact, or longer.
std::optional<std::string> some_file(std::mt19937& random, std::size_t whole)
{
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
        return std::nullopt;
    case 1:
        return std::string();
    case 2:
        return some_bytes(random, whole == 0 ? 0 : whole - 1);
    case 3:
        return some_bytes(random, whole + 1 + random() % 100);
    default:
        return some_bytes(random, whole);
    }
}

TEST(ModelAgreement, EveryRunMatchesTheModelByteForByte)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        data_set data;
        data.hall = some_file(random, 608);
        data.grp = some_file(random, 320);
        data.room = some_file(random, std::size_t{64} * 600);
        data.log = some_file(random, 474 * (random() % 7));
        if (data.log && round % 5 == 0) {
            data.log->append(some_bytes(random, random() % 474));  // a trailing partial record
        }

        memory_services fs;
        const std::pair<const char*, const std::optional<std::string>*> inputs[] = {
            {"hall.sys", &data.hall}, {"grp.sys", &data.grp}, {"room.sys", &data.room}, {"log.sys", &data.log}};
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
