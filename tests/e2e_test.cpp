// The built program, run in a directory of its own for every case: the data
// files laid down (or fed through named pipes), earlier listings or obstacles
// set up beside them, and afterwards its standard error byte for byte, its
// exit status, its silence on standard output and the state of each of the
// four listings.
//
// The program under test is the one built here, unless SYS2TXT_PROGRAM names
// another command (split at blanks, so that a runner and its program can be
// given). With SYS2TXT_STDERR_TEXT_MODE=1 each LF of standard error is
// expected as CR LF, as a text-mode standard error writes it. With
// SYS2TXT_NO_DEV_FULL=1 the cases that need a file that refuses every write
// are skipped.
#include "reference_model.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sys2txt::testing {
namespace {

namespace fs = std::filesystem;

bool flag_set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

std::vector<std::string> program_command()
{
    const char* chosen = std::getenv("SYS2TXT_PROGRAM");
    std::istringstream words(chosen != nullptr && *chosen != '\0' ? chosen : SYS2TXT_BUILT_PROGRAM);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// Standard error as the program under test delivers it.
std::string as_delivered(const std::string& message)
{
    if (!flag_set("SYS2TXT_STDERR_TEXT_MODE")) {
        return message;
    }
    std::string text_mode;
    for (const char byte : message) {
        if (byte == '\n') {
            text_mode.push_back('\r');
        }
        text_mode.push_back(byte);
    }
    return text_mode;
}

std::string contents_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void lay_down(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
}

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the case.
class scratch_directory {
public:
    scratch_directory()
    {
        std::string name = (fs::temp_directory_path() / "sys2txt-e2e-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            throw fs::filesystem_error("mkdtemp", name, std::error_code(errno, std::generic_category()));
        }
        path_ = name;
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    scratch_directory(scratch_directory&&) = delete;
    scratch_directory& operator=(scratch_directory&&) = delete;
    ~scratch_directory()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);  // removes links, never what they point to
    }

    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct finished_run {
    int status = -1;
    std::string standard_output;
    std::string standard_error;
};

// Runs the program in `directory` with standard input from /dev/null and its
// two outputs captured in files beside `captures`.
finished_run run_program(const fs::path& directory, const fs::path& captures, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = program_command();
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv(command.size() + 1, nullptr);
    std::transform(command.begin(), command.end(), argv.begin(), [](std::string& word) { return word.data(); });
    const std::string out_name = (captures / "stdout").string();
    const std::string err_name = (captures / "stderr").string();
    const std::string dir_name = directory.string();

    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(dir_name.c_str()) != 0) {
            ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    finished_run run;
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    } else {
        ADD_FAILURE() << "the program did not exit; wait status " << wait_status;
    }
    run.standard_output = contents_of(captures / "stdout");
    run.standard_error = contents_of(captures / "stderr");
    return run;
}

// ---------------------------------------------------------------------------
// Data files: good ones from a generator, or missing, cut, longer, a directory
// in their place, or a named pipe that a writer feeds.

constexpr std::array<const char*, 4> data_names = {"hall.sys", "grp.sys", "room.sys", "log.sys"};
constexpr std::array<const char*, 4> text_names = {"hall.txt", "grp.txt", "room.txt", "log.txt"};
constexpr std::size_t log_records_laid = 3;

// The good file of each kind: whole tables, 64 rooms, three log records.
std::string good_file(std::size_t which)
{
    static const std::array<std::string, 4> files = {mixed_bytes(hall_size, 1), mixed_bytes(grp_size, 2),
                                                     mixed_bytes(room_count * room_size, 3),
                                                     mixed_bytes(log_records_laid * log_size, 4)};
    return files.at(which);
}

enum class data_shape : unsigned char { good, missing, directory, sized, piped };

constexpr std::size_t good_size = static_cast<std::size_t>(-1);

struct data_file {
    data_shape shape = data_shape::good;
    // For sized and piped: the good file cut to this size, or extended with
    // more bytes; good_size leaves it as it is.
    std::size_t size = good_size;
};

constexpr data_file good{};
constexpr data_file missing{data_shape::missing};
constexpr data_file as_directory{data_shape::directory};
constexpr data_file sized(std::size_t size) { return {data_shape::sized, size}; }
constexpr data_file piped(std::size_t size = good_size) { return {data_shape::piped, size}; }

std::string bytes_of(std::size_t which, const data_file& file)
{
    std::string bytes = good_file(which);
    if (file.size != good_size) {
        bytes = file.size <= bytes.size() ? bytes.substr(0, file.size)
                                          : bytes + mixed_bytes(file.size - bytes.size(), static_cast<std::uint32_t>(90 + which));
    }
    return bytes;
}

// A named pipe in place of a data file, fed by a thread of its own as a
// decompressor or a network copy would feed it: in pieces of odd sizes, with a
// pause after each, so that the program's reads meet a pipe that has only part
// of what they ask for. The writer waits in its open until the program opens
// the pipe; finish() releases a writer whose pipe the program never opened,
// and waits for it.
class pipe_feeder {
public:
    pipe_feeder(const fs::path& pipe, std::string bytes) : pipe_(pipe.string())
    {
        if (::mkfifo(pipe_.c_str(), 0600) != 0) {
            throw fs::filesystem_error("mkfifo", pipe, std::error_code(errno, std::generic_category()));
        }
        writer_ = std::thread([this, fed = std::move(bytes)] { feed(fed); });
    }
    pipe_feeder(const pipe_feeder&) = delete;
    pipe_feeder& operator=(const pipe_feeder&) = delete;
    pipe_feeder(pipe_feeder&&) = delete;
    pipe_feeder& operator=(pipe_feeder&&) = delete;
    ~pipe_feeder() { finish(); }

    // After the run: a writer still waiting for a reader gets one, sees that
    // the run is over and writes nothing.
    void finish()
    {
        if (!writer_.joinable()) {
            return;
        }
        run_over_ = true;
        const int release = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (release >= 0) {
            ::close(release);
        }
    }

private:
    void feed(const std::string& bytes) const
    {
        // A program that stops reading before the end (a table is read and
        // the rest ignored) leaves a broken pipe: a failed write here, not a
        // signal that ends the test.
        sigset_t broken_pipe;
        sigemptyset(&broken_pipe);
        sigaddset(&broken_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);

        const int out = ::open(pipe_.c_str(), O_WRONLY);
        if (out < 0) {
            return;
        }
        static constexpr std::size_t pieces[] = {1, 7, 300, 13, 599, 4099, 474, 2};
        std::size_t at = 0;
        for (std::size_t n = 0; at < bytes.size() && !run_over_; ++n) {
            const std::size_t piece = std::min(pieces[n % std::size(pieces)], bytes.size() - at);
            const ssize_t put = ::write(out, bytes.data() + at, piece);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                break;
            }
            at += static_cast<std::size_t>(put);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(out);
    }

    std::string pipe_;
    std::atomic<bool> run_over_ = false;
    std::thread writer_;
};

// ---------------------------------------------------------------------------
// Text files: what lies there before the run, and what must lie there after.

enum class before_run : unsigned char {
    none,       // no such file
    old,        // "OLD\r\n", left by an earlier run
    directory,  // a directory of that name: the file cannot be created
    dev_full,   // a link to a device that refuses every write: it cannot be written out
};

const std::string old_listing = "OLD\r\n";

enum class after_run : unsigned char {
    complete,   // the listing of the whole data file
    untouched,  // as it was before the run
    records,    // created anew with the listings of the first `records` records
    unchecked,  // a link to the refusing device: it holds nothing to compare
};

struct text_state {
    after_run state = after_run::complete;
    std::size_t records = 0;
};

constexpr text_state complete{};
constexpr text_state untouched{after_run::untouched};
constexpr text_state unchecked{after_run::unchecked};
constexpr text_state records(std::size_t count) { return {after_run::records, count}; }

constexpr std::array<before_run, 4> all_old = {before_run::old, before_run::old, before_run::old, before_run::old};

struct run_case {
    const char* name;
    std::array<data_file, 4> data = {good, good, good, good};
    std::array<before_run, 4> before = all_old;
    std::vector<std::string> arguments = {};
    const char* standard_error = "";
    int status = 0;
    std::array<text_state, 4> after = {complete, complete, complete, complete};
};

std::ostream& operator<<(std::ostream& out, const run_case& c) { return out << c.name; }

bool needs_dev_full(const run_case& c)
{
    return std::find(c.before.begin(), c.before.end(), before_run::dev_full) != c.before.end();
}


// The listing that a complete or cut-short conversion of `bytes` gives.
std::string listing(std::size_t which, const std::string& bytes, const text_state& expected)
{
    switch (which) {
    case 0:
        return reference_hall(bytes);
    case 1:
        return reference_grp(bytes);
    case 2:
        return reference_room_records(bytes, expected.state == after_run::records ? expected.records : 64);
    default:
        return reference_log_records(bytes, expected.state == after_run::records ? expected.records : bytes.size() / log_size);
    }
}

class program_run : public ::testing::TestWithParam<run_case> {};

TEST_P(program_run, MessagesStatusAndListings)
{
    const run_case& c = GetParam();
    if (needs_dev_full(c) && flag_set("SYS2TXT_NO_DEV_FULL")) {
        GTEST_SKIP() << "needs a text file linked to /dev/full, which this platform cannot follow";
    }

    const scratch_directory scratch;
    const fs::path here = scratch.path() / "run";
    fs::create_directory(here);

    std::set<std::string> expected_entries;
    std::vector<std::unique_ptr<pipe_feeder>> feeders;
    for (std::size_t i = 0; i < 4; ++i) {
        switch (c.data[i].shape) {
        case data_shape::missing:
            continue;
        case data_shape::directory:
            fs::create_directory(here / data_names[i]);
            break;
        case data_shape::piped:
            feeders.push_back(std::make_unique<pipe_feeder>(here / data_names[i], bytes_of(i, c.data[i])));
            break;
        default:
            ASSERT_NO_FATAL_FAILURE(lay_down(here / data_names[i], bytes_of(i, c.data[i])));
        }
        expected_entries.insert(data_names[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        switch (c.before[i]) {
        case before_run::none:
            break;
        case before_run::old:
            ASSERT_NO_FATAL_FAILURE(lay_down(here / text_names[i], old_listing));
            break;
        case before_run::directory:
            fs::create_directory(here / text_names[i]);
            break;
        case before_run::dev_full:
            fs::create_symlink("/dev/full", here / text_names[i]);
            break;
        }
        if (c.before[i] != before_run::none || c.after[i].state != after_run::untouched) {
            expected_entries.insert(text_names[i]);
        }
    }

    const finished_run run = run_program(here, scratch.path(), c.arguments);
    for (const std::unique_ptr<pipe_feeder>& feeder : feeders) {
        feeder->finish();
    }

    EXPECT_EQ(run.standard_error, as_delivered(c.standard_error));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.standard_output, "");
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(text_names[i]);
        const fs::path file = here / text_names[i];
        const fs::file_status status = fs::symlink_status(file);
        switch (c.after[i].state) {
        case after_run::untouched:
            if (c.before[i] == before_run::old) {
                EXPECT_EQ(contents_of(file), old_listing);
            } else if (c.before[i] == before_run::directory) {
                EXPECT_TRUE(fs::is_directory(status));
            } else {
                EXPECT_FALSE(fs::exists(status)) << "created by the run";
            }
            break;
        case after_run::unchecked:
            EXPECT_TRUE(fs::is_symlink(status)) << "the link was replaced";
            break;
        default:
            ASSERT_TRUE(fs::is_regular_file(status)) << "no listing";
            EXPECT_EQ(contents_of(file), listing(i, bytes_of(i, c.data[i]), c.after[i]));
        }
    }

    std::set<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(here)) {
        entries.insert(entry.path().filename().string());
    }
    EXPECT_EQ(entries, expected_entries) << "the run left the directory with other files than these";
}

// The files in every row are, in this order: hall, grp, room, log.
const run_case run_cases[] = {
    // Complete runs.
    {.name = "complete_run_replacing_earlier_listings"},
    {.name = "complete_run_with_no_earlier_listings", .before = {}},
    {.name = "arguments_change_nothing", .arguments = {"hall.sys", "-h", "--help", "/?", "log.txt"}},
    {.name = "longer_tables_and_room_file_list_what_is_read", .data = {sized(700), sized(321), sized(64 * 600 + 1000), good}},
    {.name = "empty_log_gives_empty_listing", .data = {good, good, good, sized(0)},
     .after = {complete, complete, complete, records(0)}},
    {.name = "trailing_part_of_a_log_record_is_ignored", .data = {good, good, good, sized(711)},
     .after = {complete, complete, complete, records(1)}},

    // The hall dump fails: no listing is touched.
    {.name = "no_hall_sys", .data = {missing, good, good, good}, .standard_error = "No hall.sys\r\n", .status = 1,
     .after = {untouched, untouched, untouched, untouched}},
    {.name = "hall_sys_is_a_directory", .data = {as_directory, good, good, good}, .standard_error = "No hall.sys\r\n",
     .status = 1, .after = {untouched, untouched, untouched, untouched}},
    {.name = "no_hall_sys_and_no_earlier_listings", .data = {missing, good, good, good}, .before = {},
     .standard_error = "No hall.sys\r\n", .status = 1, .after = {untouched, untouched, untouched, untouched}},
    {.name = "empty_hall_sys", .data = {sized(0), good, good, good}, .standard_error = "hall.sys bad\r\n", .status = 1,
     .after = {untouched, untouched, untouched, untouched}},
    {.name = "hall_sys_one_byte_short", .data = {sized(607), good, good, good}, .standard_error = "hall.sys bad\r\n",
     .status = 1, .after = {untouched, untouched, untouched, untouched}},
    {.name = "hall_txt_cannot_be_created",
     .before = {before_run::directory, before_run::old, before_run::old, before_run::old},
     .standard_error = "Cannot create hall.txt\r\n", .status = 1, .after = {untouched, untouched, untouched, untouched}},

    // The group dump fails: hall.txt is complete.
    {.name = "no_grp_sys", .data = {good, missing, good, good}, .standard_error = "No grp.sys\r\n", .status = 1,
     .after = {complete, untouched, untouched, untouched}},
    {.name = "grp_sys_one_byte_short", .data = {good, sized(319), good, good}, .standard_error = "grp.sys bad\r\n",
     .status = 1, .after = {complete, untouched, untouched, untouched}},
    {.name = "grp_txt_cannot_be_created",
     .before = {before_run::old, before_run::directory, before_run::old, before_run::old},
     .standard_error = "Cannot create grp.txt\r\n", .status = 1, .after = {complete, untouched, untouched, untouched}},

    // The room dump fails: hall.txt and grp.txt are complete.
    {.name = "no_room_sys", .data = {good, good, missing, good}, .standard_error = "No room.sys\r\n", .status = 1,
     .after = {complete, complete, untouched, untouched}},
    {.name = "room_txt_cannot_be_created",
     .before = {before_run::old, before_run::old, before_run::directory, before_run::old},
     .standard_error = "Cannot create room.txt\r\n", .status = 1, .after = {complete, complete, untouched, untouched}},
    {.name = "room_sys_of_ten_records_and_part_of_one", .data = {good, good, sized(10 * 600 + 300), good},
     .standard_error = "Cannot reade room.sys\r\n", .status = 1, .after = {complete, complete, records(10), untouched}},
    {.name = "empty_room_sys", .data = {good, good, sized(0), good}, .standard_error = "Cannot reade room.sys\r\n",
     .status = 1, .after = {complete, complete, records(0), untouched}},

    // The log dump fails: the other three are complete.
    {.name = "no_log_sys", .data = {good, good, good, missing}, .standard_error = "No log.sys\r\n", .status = 1,
     .after = {complete, complete, complete, untouched}},
    {.name = "log_sys_is_a_directory", .data = {good, good, good, as_directory}, .standard_error = "No log.sys\r\n",
     .status = 1, .after = {complete, complete, complete, untouched}},
    {.name = "log_txt_cannot_be_created",
     .before = {before_run::old, before_run::old, before_run::old, before_run::directory},
     .standard_error = "Cannot create log.txt\r\n", .status = 1, .after = {complete, complete, complete, untouched}},

    // A listing that cannot be written out is reported, and the run goes on.
    {.name = "hall_txt_cannot_be_written",
     .before = {before_run::dev_full, before_run::old, before_run::old, before_run::old},
     .standard_error = "Cannot write hall.txt\r\n", .status = 255, .after = {unchecked, complete, complete, complete}},
    {.name = "grp_txt_cannot_be_written",
     .before = {before_run::old, before_run::dev_full, before_run::old, before_run::old},
     .standard_error = "Cannot write grp.txt\r\n", .status = 255, .after = {complete, unchecked, complete, complete}},
    {.name = "room_txt_cannot_be_written",
     .before = {before_run::old, before_run::old, before_run::dev_full, before_run::old},
     .standard_error = "Cannot write room.txt\r\n", .status = 255, .after = {complete, complete, unchecked, complete}},
    {.name = "log_txt_cannot_be_written",
     .before = {before_run::old, before_run::old, before_run::old, before_run::dev_full},
     .standard_error = "Cannot write log.txt\r\n", .status = 255, .after = {complete, complete, complete, unchecked}},
    {.name = "hall_txt_and_log_txt_cannot_be_written",
     .before = {before_run::dev_full, before_run::old, before_run::old, before_run::dev_full},
     .standard_error = "Cannot write hall.txt\r\nCannot write log.txt\r\n", .status = 255,
     .after = {unchecked, complete, complete, unchecked}},
    {.name = "room_txt_cannot_be_written_then_no_log_sys", .data = {good, good, good, missing},
     .before = {before_run::old, before_run::old, before_run::dev_full, before_run::old},
     .standard_error = "Cannot write room.txt\r\nNo log.sys\r\n", .status = 1,
     .after = {complete, complete, unchecked, untouched}},

    // Data files that arrive through named pipes, a piece at a time, are
    // listed exactly as the same bytes in regular files.
    {.name = "every_data_file_a_pipe", .data = {piped(), piped(), piped(), piped()}},
    {.name = "pipes_longer_than_what_is_read", .data = {piped(700), piped(321), piped(64 * 600 + 1000), good}},
    {.name = "log_pipe_longer_than_the_pipe_holds", .data = {good, good, good, piped(300 * log_size)}},
    {.name = "log_pipe_with_a_trailing_part", .data = {good, good, good, piped(711)},
     .after = {complete, complete, complete, records(1)}},
    {.name = "empty_log_pipe", .data = {good, good, good, piped(0)}, .after = {complete, complete, complete, records(0)}},
    {.name = "hall_pipe_one_byte_short", .data = {piped(607), piped(), piped(), piped()},
     .standard_error = "hall.sys bad\r\n", .status = 1, .after = {untouched, untouched, untouched, untouched}},
    {.name = "grp_pipe_one_byte_short", .data = {piped(), piped(319), good, good}, .standard_error = "grp.sys bad\r\n",
     .status = 1, .after = {complete, untouched, untouched, untouched}},
    {.name = "room_pipe_cut_inside_a_record", .data = {good, good, piped(10 * 600 + 300), piped()},
     .standard_error = "Cannot reade room.sys\r\n", .status = 1, .after = {complete, complete, records(10), untouched}},
};

INSTANTIATE_TEST_SUITE_P(every_message, program_run, ::testing::ValuesIn(run_cases),
                         [](const ::testing::TestParamInfo<run_case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sys2txt::testing
