// The text file stream: when its 512-byte buffer is written out and in what
// sizes, the error it keeps from a failed write-out to its close, and the
// order in which fatal_exit reports, writes out and ends.
#include "byte_pattern.h"
#include "memory_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sys2txt::testing {
namespace {

const unsigned char* as_bytes(const std::string& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.data());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

std::vector<std::size_t> sizes(std::initializer_list<std::size_t> list) { return list; }

class text_stream : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_services(&fs_);
        ASSERT_TRUE(out_.create("t.txt"));
        open_ = true;
    }
    void TearDown() override
    {
        if (open_) {
            out_.close();
        }
        use_services(nullptr);
    }

    void put(const std::string& bytes, std::size_t from = 0, std::size_t count = std::string::npos)
    {
        const std::string piece = bytes.substr(from, count);
        out_.put(as_bytes(piece), piece.size());
    }
    int close()
    {
        open_ = false;
        return out_.close();
    }
    // The status that fatal_exit ended the process with.
    int fatal_exit_status(std::string_view message)
    {
        open_ = false;  // left to the end of the process
        try {
            fatal_exit(message);
        } catch (const process_ended& ended) {
            return ended.status;
        }
        ADD_FAILURE() << "fatal_exit returned";
        return -1;
    }
    const std::vector<std::size_t>& write_sizes() { return fs_.write_sizes["t.txt"]; }
    const std::string& contents() { return fs_.files.at("t.txt"); }

    memory_services fs_;
    text_file out_;
    bool open_ = false;
};

TEST_F(text_stream, FullBufferIsWrittenOutOnlyWhenAFurtherByteArrives)
{
    const std::string bytes = pattern(1025);
    put(bytes, 0, 511);
    put(bytes, 511, 1);
    EXPECT_EQ(write_sizes(), sizes({})) << "a buffer that has just filled up waits for the next byte";
    put(bytes, 512, 1);
    EXPECT_EQ(write_sizes(), sizes({512}));
    EXPECT_EQ(contents(), bytes.substr(0, 512));
    put(bytes, 513, 511);
    EXPECT_EQ(write_sizes(), sizes({512}));
    put(bytes, 1024, 1);
    EXPECT_EQ(write_sizes(), sizes({512, 512}));

    EXPECT_EQ(close(), 0);
    EXPECT_EQ(write_sizes(), sizes({512, 512, 1}));
    EXPECT_EQ(contents(), bytes);
    EXPECT_EQ(fs_.events.back(), "close t.txt") << "the rest is written out before the file is closed";
}

// However the bytes arrive, the file gets the same writes and the same bytes
// as if all of them had been written at once.
TEST_F(text_stream, WriteOutsAreWholeBuffersAndTheRestAtCloseHoweverBytesArrive)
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
        {5000, {512, 512, 512, 512, 512, 512, 512, 512, 512, 392}},
    };
    for (const row& r : rows) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{37}, std::size_t{512}, std::size_t{700}, r.total}) {
            if (chunk == 0) {
                continue;
            }
            SCOPED_TRACE(std::to_string(r.total) + " bytes put " + std::to_string(chunk) + " at a time");
            memory_services fs;
            use_services(&fs);
            text_file out;
            ASSERT_TRUE(out.create("u.txt"));
            const std::string bytes = pattern(r.total);
            for (std::size_t at = 0; at < r.total; at += chunk) {
                const std::string piece = bytes.substr(at, chunk);
                out.put(as_bytes(piece), piece.size());
            }
            EXPECT_EQ(out.close(), 0);
            EXPECT_EQ(fs.write_sizes["u.txt"], r.writes);
            EXPECT_EQ(fs.files.at("u.txt"), bytes);
        }
    }
    use_services(&fs_);
}

TEST_F(text_stream, FileClosedWithNothingWrittenIsEmptyAndGetsNoWrite)
{
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(contents(), "");
    EXPECT_TRUE(write_sizes().empty());
}

// A write-out that fails or falls short loses what the file did not take and
// is remembered: the close reports -1 even when everything after it went
// well. The stream goes on, and later full buffers are written out again.
TEST_F(text_stream, FailedOrShortWriteOutIsKeptUntilTheClose)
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
        for (std::size_t at = 0; at < bytes.size(); at += 100) {
            const std::string line = bytes.substr(at, 100);
            out.put(as_bytes(line), line.size());
        }
        EXPECT_EQ(out.close(), r.close_result);
        EXPECT_EQ(fs.write_sizes["u.txt"], sizes({512, 512, 476})) << "every full buffer is written out, failed or not";
        EXPECT_EQ(fs.files.at("u.txt"), r.expected(bytes));
    }
    use_services(&fs_);
}

TEST_F(text_stream, ErrorOfOneFileDoesNotCarryOverToTheNext)
{
    fs_.write_faults = {{"t.txt", 0, -1}};
    const std::string bytes = pattern(600);
    put(bytes);
    EXPECT_EQ(close(), -1);

    // The same stream, and then a new one, on a file whose writes succeed.
    ASSERT_TRUE(out_.create("v.txt"));
    out_.put(as_bytes(bytes), bytes.size());
    EXPECT_EQ(out_.close(), 0);
    text_file next;
    ASSERT_TRUE(next.create("w.txt"));
    next.put(as_bytes(bytes), bytes.size());
    EXPECT_EQ(next.close(), 0);
    EXPECT_EQ(fs_.files.at("w.txt"), bytes);
}

TEST_F(text_stream, FatalExitReportsBeforeItWritesOutTheOpenFileAndEndsWithStatusOne)
{
    const std::string bytes = pattern(700);
    put(bytes);
    ASSERT_EQ(write_sizes(), sizes({512}));
    fs_.events.clear();

    EXPECT_EQ(fatal_exit_status("No such.sys\r\n"), status_failed);
    EXPECT_EQ(fs_.error_output, "No such.sys\r\n");
    EXPECT_EQ(fs_.events, (std::vector<std::string>{"stderr", "write t.txt 188", "end 1"}));
    EXPECT_EQ(contents(), bytes) << "every line written before the failure is in the file";
}

TEST_F(text_stream, FatalExitStatusIsOneEvenWhenTheWriteOutFails)
{
    fs_.write_faults = {{"t.txt", 0, -1}};
    put(pattern(100));
    EXPECT_EQ(fatal_exit_status("grp.sys bad\r\n"), status_failed);
    EXPECT_EQ(fs_.error_output, "grp.sys bad\r\n") << "the failed write-out is not reported";
    EXPECT_EQ(fs_.events.back(), "end 1");
}

TEST_F(text_stream, FatalExitWritesNothingForAFileWithNothingBuffered)
{
    // Created but never written to.
    fs_.events.clear();
    EXPECT_EQ(fatal_exit_status("Cannot reade room.sys\r\n"), status_failed);
    EXPECT_EQ(fs_.events, (std::vector<std::string>{"stderr", "end 1"}));
}

TEST_F(text_stream, FatalExitDoesNotWriteOutAFileAlreadyClosed)
{
    put(pattern(10));
    EXPECT_EQ(close(), 0);
    fs_.events.clear();
    EXPECT_EQ(fatal_exit_status("No log.sys\r\n"), status_failed);
    EXPECT_EQ(fs_.events, (std::vector<std::string>{"stderr", "end 1"}));
    EXPECT_EQ(contents(), pattern(10));
}

}  // namespace
}  // namespace sys2txt::testing
