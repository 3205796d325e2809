// The text file stream: when its 512-byte buffer is written out and in what
// sizes, the error it keeps from a failed write-out to its close, and the
// order in which fatal_exit reports, writes out and ends. The stream's rules
// hold however the bytes arrive, so its suite runs for each way: a byte at a
// time, in lines, in blocks on and off the buffer's edge, and in commits as
// large as the memory past the buffer.
#include "memory_services.h"
#include "test_data.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sys2txt::testing {
namespace {

std::vector<std::size_t> sizes(std::initializer_list<std::size_t> list) { return list; }

// Renders bytes in place, as a listing renders a unit's lines, and commits them.
void commit(text_file& out, const std::string& piece)
{
    ASSERT_LE(piece.size(), text_file::spare_size);
    unsigned char* const at = out.reserve<text_file::spare_size>();
    std::copy(piece.begin(), piece.end(), at);
    out.commit(at + piece.size());
}

// Commits bytes in pieces of `chunk` bytes.
void arrive(text_file& out, const std::string& bytes, std::size_t chunk)
{
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        commit(out, bytes.substr(at, chunk));
    }
}

// The status that fatal_exit ended the process with.
int fatal_exit_status(std::string_view message)
{
    try {
        fatal_exit(message);
    } catch (const process_ended& ended) {
        return ended.status;
    }
    ADD_FAILURE() << "fatal_exit returned";
    return -1;
}

class text_stream : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { use_services(&fs_); }
    void TearDown() override { use_services(nullptr); }

    [[nodiscard]] std::size_t chunk() const { return GetParam(); }
    const std::vector<std::size_t>& write_sizes(const std::string& name = "t.txt") { return fs_.write_sizes[name]; }
    const std::string& contents(const std::string& name = "t.txt") { return fs_.files.at(name); }

    memory_services fs_;
};

// However the bytes arrive, the file gets the same writes and the same bytes
// as if all of them had been written at once.
TEST_P(text_stream, WriteOutsAreWholeBuffersAndTheRestAtClose)
{
    struct row {
        std::size_t total;
        std::vector<std::size_t> writes;
    };
    const row rows[] = {
        {0, {}},
        {1, {1}},
        {511, {511}},
        {512, {512}},
        {513, {512, 1}},
        {1024, {512, 512}},
        {1025, {512, 512, 1}},
        {3585, {512, 512, 512, 512, 512, 512, 512, 1}},
        {5000, {512, 512, 512, 512, 512, 512, 512, 512, 512, 392}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.total) + " bytes");
        memory_services fs;
        use_services(&fs);
        text_file out;
        ASSERT_TRUE(out.create("u.txt"));
        const std::string bytes = pattern(r.total);
        arrive(out, bytes, chunk());
        EXPECT_EQ(out.close(), 0);
        EXPECT_EQ(fs.write_sizes["u.txt"], r.writes);
        EXPECT_EQ(fs.files.at("u.txt"), bytes);
        EXPECT_EQ(fs.events.back(), "close u.txt") << "the rest is written out before the file is closed";
    }
    use_services(&fs_);
}

// A write-out that fails or falls short loses what the file did not take and
// is remembered: the close reports -1 even when everything after it went
// well. The stream goes on, and later full buffers are written out again.
TEST_P(text_stream, FailedOrShortWriteOutIsKeptUntilTheClose)
{
    struct row {
        const char* what;
        std::vector<memory_services::fault> faults;
        bool refuse_close;
        int close_result;
        std::string (*expected)(const std::string&);
    };
    const row rows[] = {
        {"clean", {}, false, 0, [](const std::string& b) { return b; }},
        {"first write-out fails", {{"u.txt", 0, -1}}, false, -1, [](const std::string& b) { return b.substr(512); }},
        {"first write-out takes 100 bytes",
         {{"u.txt", 0, 100}},
         false,
         -1,
         [](const std::string& b) { return b.substr(0, 100) + b.substr(512); }},
        {"first write-out takes nothing", {{"u.txt", 0, 0}}, false, -1, [](const std::string& b) { return b.substr(512); }},
        {"middle write-out fails",
         {{"u.txt", 1, -1}},
         false,
         -1,
         [](const std::string& b) { return b.substr(0, 512) + b.substr(1024); }},
        {"write-out at close fails", {{"u.txt", 2, -1}}, false, -1, [](const std::string& b) { return b.substr(0, 1024); }},
        {"write-out at close takes 10 bytes",
         {{"u.txt", 2, 10}},
         false,
         -1,
         [](const std::string& b) { return b.substr(0, 1034); }},
        {"close fails", {}, true, -1, [](const std::string& b) { return b; }},
        {"two write-outs fail",
         {{"u.txt", 0, -1}, {"u.txt", 1, -1}},
         false,
         -1,
         [](const std::string& b) { return b.substr(1024); }},
    };
    const std::string bytes = pattern(1500);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        memory_services fs;
        fs.write_faults = r.faults;
        if (r.refuse_close) {
            fs.refuse_close.insert("u.txt");
        }
        use_services(&fs);
        text_file out;
        ASSERT_TRUE(out.create("u.txt"));
        arrive(out, bytes, chunk());
        EXPECT_EQ(out.close(), r.close_result);
        EXPECT_EQ(fs.write_sizes["u.txt"], sizes({512, 512, 476})) << "every full buffer is written out, failed or not";
        EXPECT_EQ(fs.files.at("u.txt"), r.expected(bytes));
    }
    use_services(&fs_);
}

TEST_P(text_stream, ErrorOfOneFileDoesNotCarryOverToTheNext)
{
    fs_.write_faults = {{"t.txt", 0, -1}};
    const std::string bytes = pattern(600);
    text_file out;
    ASSERT_TRUE(out.create("t.txt"));
    arrive(out, bytes, chunk());
    EXPECT_EQ(out.close(), -1);

    // The same stream, and then a new one, on a file whose writes succeed.
    ASSERT_TRUE(out.create("v.txt"));
    arrive(out, bytes, chunk());
    EXPECT_EQ(out.close(), 0);
    text_file next;
    ASSERT_TRUE(next.create("w.txt"));
    arrive(next, bytes, chunk());
    EXPECT_EQ(next.close(), 0);
    EXPECT_EQ(contents("v.txt"), bytes);
    EXPECT_EQ(contents("w.txt"), bytes);
}

TEST_P(text_stream, FatalExitReportsBeforeItWritesOutTheOpenFileAndEndsWithStatusOne)
{
    text_file out;
    ASSERT_TRUE(out.create("t.txt"));
    const std::string bytes = pattern(1300);
    arrive(out, bytes, chunk());
    ASSERT_EQ(write_sizes(), sizes({512, 512}));
    fs_.events.clear();

    EXPECT_EQ(fatal_exit_status("No such.sys\r\n"), status_failed);
    EXPECT_EQ(fs_.error_output, "No such.sys\r\n");
    EXPECT_EQ(fs_.events, (std::vector<std::string>{"stderr", "write t.txt 276", "end 1"}));
    EXPECT_EQ(contents(), bytes) << "every line written before the failure is in the file";
}

INSTANTIATE_TEST_SUITE_P(arrivals, text_stream,
                         ::testing::Values(std::size_t{1}, std::size_t{37}, std::size_t{511}, std::size_t{512},
                                           std::size_t{513}, std::size_t{1500}, text_file::spare_size),
                         [](const ::testing::TestParamInfo<std::size_t>& arrival) {
                             return "in_pieces_of_" + std::to_string(arrival.param);
                         });

class text_stream_edges : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_services(&fs_);
        ASSERT_TRUE(out_.create("t.txt"));
    }
    void TearDown() override { use_services(nullptr); }

    const std::vector<std::size_t>& write_sizes() { return fs_.write_sizes["t.txt"]; }

    memory_services fs_;
    text_file out_;
};

TEST_F(text_stream_edges, FilledBufferWaitsForAFurtherByteEvenWhenPiecesEndOnABlock)
{
    const std::string bytes = pattern(1537);
    commit(out_, bytes.substr(0, 511));
    commit(out_, bytes.substr(511, 1));
    EXPECT_EQ(write_sizes(), sizes({})) << "a buffer that has just filled up waits for the next byte";
    commit(out_, bytes.substr(512, 512));
    EXPECT_EQ(write_sizes(), sizes({512})) << "the second block waits";
    commit(out_, "");
    EXPECT_EQ(write_sizes(), sizes({512})) << "nothing committed, nothing written";
    commit(out_, bytes.substr(1024, 512));
    EXPECT_EQ(write_sizes(), sizes({512, 512}));
    commit(out_, bytes.substr(1536));
    EXPECT_EQ(write_sizes(), sizes({512, 512, 512}));
    EXPECT_EQ(out_.close(), 0);
    EXPECT_EQ(write_sizes(), sizes({512, 512, 512, 1}));
    EXPECT_EQ(fs_.files.at("t.txt"), bytes);
}

TEST_F(text_stream_edges, FileClosedWithNothingWrittenIsEmptyAndGetsNoWrite)
{
    EXPECT_EQ(out_.close(), 0);
    EXPECT_EQ(fs_.files.at("t.txt"), "");
    EXPECT_TRUE(write_sizes().empty());
}

TEST_F(text_stream_edges, FatalExitStatusIsOneEvenWhenTheWriteOutFails)
{
    fs_.write_faults = {{"t.txt", 0, -1}};
    commit(out_, pattern(100));
    EXPECT_EQ(fatal_exit_status("grp.sys bad\r\n"), status_failed);
    EXPECT_EQ(fs_.error_output, "grp.sys bad\r\n") << "the failed write-out is not reported";
    EXPECT_EQ(fs_.events.back(), "end 1");
}

TEST_F(text_stream_edges, FatalExitWritesNothingForAFileWithNothingBuffered)
{
    // Created but never written to.
    fs_.events.clear();
    EXPECT_EQ(fatal_exit_status("Cannot reade room.sys\r\n"), status_failed);
    EXPECT_EQ(fs_.events, (std::vector<std::string>{"stderr", "end 1"}));
}

TEST_F(text_stream_edges, FatalExitDoesNotWriteOutAFileAlreadyClosed)
{
    commit(out_, pattern(10));
    EXPECT_EQ(out_.close(), 0);
    fs_.events.clear();
    EXPECT_EQ(fatal_exit_status("No log.sys\r\n"), status_failed);
    EXPECT_EQ(fs_.events, (std::vector<std::string>{"stderr", "end 1"}));
    EXPECT_EQ(fs_.files.at("t.txt"), pattern(10));
}

}  // namespace
}  // namespace sys2txt::testing
