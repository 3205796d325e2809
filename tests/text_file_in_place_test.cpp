// Lines rendered in place through reserve() and commit(), as the log dump
// renders a whole record: the file must get the same write-outs, of the same
// sizes and in the same order, and the same bytes as if every byte had gone
// through put(), however the bytes are cut and mixed with put().
#include "byte_pattern.h"
#include "memory_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sys2txt::testing {
namespace {

// The write-outs of put(): 512 bytes each time a further byte finds the
// buffer full, the rest (1 to 512 bytes) at close.
std::vector<std::size_t> expected_writes(std::size_t total)
{
    std::vector<std::size_t> writes;
    for (std::size_t left = total; left != 0;) {
        const std::size_t taken = left > text_file::buffer_size ? text_file::buffer_size : left;
        writes.push_back(taken);
        left -= taken;
    }
    return writes;
}

void put_in_place(text_file& out, const std::string& piece)
{
    unsigned char* const at = out.reserve();
    std::copy(piece.begin(), piece.end(), at);
    out.commit(at + piece.size());
}

void put_through_put(text_file& out, const std::string& piece)
{
    out.put(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

class in_place : public ::testing::Test {
protected:
    void SetUp() override { use_services(&fs_); }
    void TearDown() override { use_services(nullptr); }

    memory_services fs_;
};

TEST_F(in_place, SameWriteOutsAndBytesAsPutHoweverThePiecesAreCut)
{
    const std::size_t totals[] = {1, 511, 512, 513, 1024, 1025, 3584, 3585, 4096, 9000};
    const std::size_t chunks[] = {1, 37, 511, 512, 513, 1500, text_file::spare_size};
    for (const std::size_t total : totals) {
        for (const std::size_t chunk : chunks) {
            for (const bool mixed : {false, true}) {
                SCOPED_TRACE(std::to_string(total) + " bytes in pieces of " + std::to_string(chunk) +
                             (mixed ? ", every other one through put()" : ""));
                memory_services fs;
                use_services(&fs);
                text_file out;
                ASSERT_TRUE(out.create("t.txt"));
                const std::string bytes = pattern(total);
                bool through_put = false;
                for (std::size_t at = 0; at < total; at += chunk) {
                    const std::string piece = bytes.substr(at, chunk);
                    if (through_put) {
                        put_through_put(out, piece);
                    } else {
                        put_in_place(out, piece);
                    }
                    through_put = mixed && !through_put;
                }
                EXPECT_EQ(out.close(), 0);
                EXPECT_EQ(fs.write_sizes["t.txt"], expected_writes(total));
                EXPECT_EQ(fs.files.at("t.txt"), bytes);
            }
        }
    }
    use_services(&fs_);
}

TEST_F(in_place, FilledBufferWaitsForAFurtherByteEvenWhenPiecesEndOnABlock)
{
    text_file out;
    ASSERT_TRUE(out.create("t.txt"));
    const std::string bytes = pattern(1537);
    put_in_place(out, bytes.substr(0, 1024));
    EXPECT_EQ(fs_.write_sizes["t.txt"], (std::vector<std::size_t>{512})) << "the second block waits";
    put_in_place(out, bytes.substr(1024, 512));
    EXPECT_EQ(fs_.write_sizes["t.txt"], (std::vector<std::size_t>{512, 512}));
    put_in_place(out, "");
    EXPECT_EQ(fs_.write_sizes["t.txt"], (std::vector<std::size_t>{512, 512})) << "nothing committed, nothing written";
    put_in_place(out, bytes.substr(1536));
    EXPECT_EQ(fs_.write_sizes["t.txt"], (std::vector<std::size_t>{512, 512, 512}));
    EXPECT_EQ(out.close(), 0);
    EXPECT_EQ(fs_.write_sizes["t.txt"], (std::vector<std::size_t>{512, 512, 512, 1}));
    EXPECT_EQ(fs_.files.at("t.txt"), bytes);
}

// A block that the file does not take whole is lost and remembered until the
// close, and the blocks after it in the same commit are still written out.
TEST_F(in_place, FailedWriteOutInACommitIsKeptUntilTheClose)
{
    struct row {
        std::ptrdiff_t result;
        std::size_t taken;
    };
    for (const row r : {row{-1, 0}, row{100, 100}}) {
        SCOPED_TRACE("the second write-out gives " + std::to_string(r.result));
        memory_services fs;
        fs.write_faults = {{"t.txt", 1, r.result}};
        use_services(&fs);
        text_file out;
        ASSERT_TRUE(out.create("t.txt"));
        const std::string bytes = pattern(2000);
        put_in_place(out, bytes);
        EXPECT_EQ(out.close(), -1);
        EXPECT_EQ(fs.write_sizes["t.txt"], (std::vector<std::size_t>{512, 512, 512, 464}));
        EXPECT_EQ(fs.files.at("t.txt"), bytes.substr(0, 512 + r.taken) + bytes.substr(1024));
    }
    use_services(&fs_);
}

TEST_F(in_place, FatalExitAfterACommitWritesOutWhatIsBuffered)
{
    text_file out;
    ASSERT_TRUE(out.create("t.txt"));
    const std::string bytes = pattern(1300);
    put_in_place(out, bytes);
    fs_.events.clear();
    const auto end_status = [] {
        try {
            fatal_exit("Cannot read log.sys\r\n");
        } catch (const process_ended& ended) {
            return ended.status;
        }
    };
    EXPECT_EQ(end_status(), status_failed);
    EXPECT_EQ(fs_.events, (std::vector<std::string>{"stderr", "write t.txt 276", "end 1"}));
    EXPECT_EQ(fs_.files.at("t.txt"), bytes);
}

}  // namespace
}  // namespace sys2txt::testing
