// Fuzzes a whole run in memory. The input becomes the four data files, the
// text files an earlier run left, and at most one fault of the file services
// (fuzz_case.h); the real conversion runs on them through the in-memory file
// services, and everything that must hold whatever the bytes is checked
// against the independent reference model: each listing, the messages, the
// exit status, the read requests and the write-outs. A violation says what
// failed on standard error and aborts; the sanitizers catch the rest.
#include "fuzz_case.h"
#include "memory_services.h"
#include "reference_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using sys2txt::fuzzing::data_names;
using sys2txt::fuzzing::fault_kind;
using sys2txt::fuzzing::file_count;
using sys2txt::fuzzing::recipe;
using sys2txt::fuzzing::text_names;
using sys2txt::testing::data_set;
using sys2txt::testing::expected_run;
using sys2txt::testing::memory_services;

enum file_index : std::size_t { hall_file, grp_file, room_file, log_file };

// The block each dump reads whole: its table, or one record.
constexpr std::array<std::size_t, file_count> read_unit{608, 320, 600, 474};
// The most blocks each dump reads; a log is read to its end.
constexpr std::array<std::size_t, file_count> most_units{1, 1, 64, std::numeric_limits<std::size_t>::max()};
constexpr std::size_t write_out_size = 512;

constexpr std::string_view room_read_failure = "Cannot reade room.sys\r\n";
constexpr std::string_view log_read_failure = "Cannot read log.sys\r\n";

[[noreturn]] void violated(std::string_view what, std::string_view file)
{
    std::string line = "conversion_fuzzer: ";
    line.append(what).append(" ").append(file).append("\n");
    (void)std::fwrite(line.data(), 1, line.size(), stderr);  // nothing to do if it fails: the abort still tells
    std::abort();
}

void require(bool holds, std::string_view what, std::string_view file = {})
{
    if (!holds) {
        violated(what, file);
    }
}

std::optional<std::string>& member(data_set& data, std::size_t index)
{
    switch (index) {
    case hall_file:
        return data.hall;
    case grp_file:
        return data.grp;
    case room_file:
        return data.room;
    default:
        return data.log;
    }
}

// What a run over these files, with this fault, must give.
struct expectation {
    expected_run run;  // listings (nullopt: untouched), standard error, status
    // Every byte each text file's stream was given, lost or not.
    std::array<std::optional<std::string>, file_count> stream;
    // The read requests on each data file, by size.
    std::array<std::vector<std::size_t>, file_count> reads;
    // The write-out fault to install: only one that loses bytes.
    std::optional<memory_services::fault> write_fault;
};

// One read request on a regular file: the bytes asked for and delivered.
struct read_request {
    std::size_t asked;
    std::size_t delivered;
};

// The read requests of a dump on a regular file of `length` bytes: a request
// a block while whole ones remain, then the one that meets the end; after a
// part of a block, one more for its rest, which gives 0.
std::vector<read_request> regular_reads(std::size_t index, std::size_t length)
{
    const std::size_t unit = read_unit.at(index);
    const std::size_t whole = std::min(length / unit, most_units.at(index));
    std::vector<read_request> reads(whole, read_request{unit, unit});
    if (whole < most_units.at(index)) {
        const std::size_t part = length - whole * unit;
        reads.push_back({unit, part});
        if (part != 0) {
            reads.push_back({unit - part, 0});
        }
    }
    return reads;
}

// Works out the expectation in the order of a run: the data files as the
// fault lets them be read, the reference model's run over them, then what the
// fault changes in its ending, its listings and its messages.
class expected_outcome {
public:
    expected_outcome(const recipe& input, data_set data)
        : input_(input), f_(input.fault_file), request_(input.fault_request), effective_(std::move(data))
    {
        if (input.fault == fault_kind::open_refused) {
            member(effective_, f_).reset();
        } else if (input.fault == fault_kind::read_fails || input.fault == fault_kind::read_short) {
            strike_read();
        }
        want_.run = sys2txt::testing::reference_run(effective_);
        fail_log_read();
        refuse_create();
        note_streams();
        lose_write_out();
        report_unwritten();
        count_reads();
    }

    [[nodiscard]] const expectation& get() const { return want_; }

private:
    std::optional<std::string>& listing(std::size_t index) { return want_.run.listings[text_names.at(index)]; }

    // A read request that delivers less than the file holds is only a piece:
    // the dump asks again for the rest, one request more, and lists the file
    // as if it came whole. A request that delivers nothing of what remains,
    // and a failing read of hall.sys, grp.sys or room.sys, do exactly what a
    // data file that ends before that request does: the model of that shorter
    // file is the expectation. Only a failing read of log.sys has an ending
    // of its own.
    void strike_read()
    {
        std::optional<std::string>& file = member(effective_, f_);
        if (!file) {
            return;
        }
        const std::vector<read_request> reads = regular_reads(f_, file->size());
        if (request_ >= reads.size()) {
            return;  // a request never made
        }
        const read_request& struck = reads.at(request_);
        if (input_.fault == fault_kind::read_short) {
            if (input_.fault_amount >= struck.delivered) {
                return;  // delivers no less than the file itself would
            }
            if (input_.fault_amount != 0) {
                piece_ = struck.asked - input_.fault_amount;
                return;
            }
        } else if (f_ == log_file) {
            log_read_fails_ = true;
            return;
        }
        std::size_t before = 0;
        for (std::size_t n = 0; n < request_; ++n) {
            before += reads.at(n).delivered;
        }
        file->resize(before);
    }

    // The whole records before the failing read stay listed; the run ends.
    void fail_log_read()
    {
        if (log_read_fails_ && listing(log_file)) {
            const std::size_t whole = effective_.log->size() / read_unit[log_file];
            listing(log_file) = sys2txt::testing::reference_log_records(*effective_.log, std::min(whole, request_));
            want_.run.error_output.append(log_read_failure);
            want_.run.status = 1;
        }
    }

    void refuse_create()
    {
        if (input_.fault == fault_kind::create_refused && listing(f_)) {
            for (std::size_t i = f_; i < file_count; ++i) {
                listing(i).reset();
            }
            want_.run.error_output = std::string("Cannot create ") + text_names.at(f_) + "\r\n";
            want_.run.status = 1;
        }
    }

    // A dump that returned closed its text file; one that failed after
    // creating it left the buffered bytes to fatal_exit, which reports nothing.
    void note_streams()
    {
        const expected_run& run = want_.run;
        for (std::size_t i = 0; i < file_count; ++i) {
            want_.stream.at(i) = listing(i);
            const bool failed_here = run.status == 1 && ((i == room_file && run.error_output == room_read_failure) ||
                                                         (i == log_file && run.error_output == log_read_failure));
            closed_.at(i) = listing(i).has_value() && !failed_here;
        }
    }

    // Write-out n carries bytes 512n on of the stream; what it does not take
    // is lost from the file, and the rest of the stream still goes out.
    void lose_write_out()
    {
        const bool fails = input_.fault == fault_kind::write_fails;
        if ((!fails && input_.fault != fault_kind::write_short) || !listing(f_)) {
            return;
        }
        const std::size_t start = write_out_size * request_;
        const std::size_t whole = want_.stream.at(f_)->size();
        if (start >= whole) {
            return;
        }
        const std::size_t size = std::min(write_out_size, whole - start);
        const std::size_t kept = fails ? 0 : input_.fault_amount;
        if (kept < size) {
            listing(f_)->erase(start + kept, size - kept);
            want_.write_fault =
                memory_services::fault{text_names.at(f_), request_, fails ? -1 : static_cast<std::ptrdiff_t>(kept)};
        }
    }

    // Reported as its dump returns, before whatever a later dump says.
    void report_unwritten()
    {
        const bool unwritten = input_.fault == fault_kind::close_fails || want_.write_fault.has_value();
        if (unwritten && closed_.at(f_)) {
            want_.run.error_output.insert(0, std::string("Cannot write ") + text_names.at(f_) + "\r\n");
            if (want_.run.status != 1) {
                want_.run.status = 255;
            }
        }
    }

    // Each dump opens its data file only when the one before returned; the
    // room and log records are read only once their text file exists.
    void count_reads()
    {
        for (std::size_t i = 0; i < file_count; ++i) {
            const bool opened = i == hall_file || closed_.at(i - 1);
            const std::optional<std::string>& file = member(effective_, i);
            if (!opened || !file || ((i == room_file || i == log_file) && !listing(i))) {
                continue;
            }
            std::vector<std::size_t>& sizes = want_.reads.at(i);
            for (const read_request& request : regular_reads(i, file->size())) {
                sizes.push_back(request.asked);
            }
            if (i == f_ && log_read_fails_) {
                sizes.resize(request_ + 1);  // nothing is read after the failing request
            }
            if (i == f_ && piece_) {
                sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(request_) + 1, *piece_);
            }
        }
    }

    const recipe& input_;
    std::size_t f_;
    std::size_t request_;
    data_set effective_;
    bool log_read_fails_ = false;
    std::optional<std::size_t> piece_;  // the rest asked for after a short piece
    std::array<bool, file_count> closed_{};
    expectation want_;
};

void install_fault(const recipe& input, const expectation& want, memory_services& fs)
{
    const std::size_t f = input.fault_file;
    switch (input.fault) {
    case fault_kind::open_refused:
        fs.refuse_open.insert(data_names.at(f));
        break;
    case fault_kind::read_fails:
    case fault_kind::read_short:
        fs.read_faults.push_back({data_names.at(f), input.fault_request,
                                  input.fault == fault_kind::read_fails ? -1 : input.fault_amount});
        break;
    case fault_kind::create_refused:
        fs.refuse_create.insert(text_names.at(f));
        break;
    case fault_kind::write_fails:
    case fault_kind::write_short:
        if (want.write_fault) {
            fs.write_faults.push_back(*want.write_fault);
        }
        break;
    case fault_kind::close_fails:
        fs.refuse_close.insert(text_names.at(f));
        break;
    case fault_kind::none:
        break;
    }
}

// 512 bytes each but the last, which takes the rest; none for an empty stream.
std::vector<std::size_t> write_outs(std::size_t stream_size)
{
    std::vector<std::size_t> sizes(stream_size / write_out_size, write_out_size);
    if (stream_size % write_out_size != 0) {
        sizes.push_back(stream_size % write_out_size);
    }
    return sizes;
}

template <class Map>
auto entry_or_empty(const Map& map, const std::string& key) -> typename Map::mapped_type
{
    const auto found = map.find(key);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

void check_run(const recipe& input)
{
    data_set data;
    memory_services fs;
    for (std::size_t i = 0; i < file_count; ++i) {
        member(data, i) = sys2txt::fuzzing::data_file(input, i);
        if (member(data, i)) {
            fs.files[data_names.at(i)] = *member(data, i);
        }
        if (input.old_text.at(i)) {
            fs.files[text_names.at(i)] = sys2txt::fuzzing::old_contents(i);
        }
    }
    const expected_outcome outcome(input, data);
    const expectation& want = outcome.get();
    install_fault(input, want, fs);

    const int status = sys2txt::testing::run_in_memory(fs);

    require(status == want.run.status, "wrong exit status");
    require(fs.error_output == want.run.error_output, "wrong standard error");
    require(fs.ended_with.has_value() == (status == 1), "fatal_exit and the exit status disagree");
    require(fs.ended_with.has_value() || fs.open_now().empty(), "a file left open by a run that returned");
    for (std::size_t i = 0; i < file_count; ++i) {
        const std::string name = text_names.at(i);
        const auto written = fs.files.find(name);
        if (const std::optional<std::string>& listing = want.run.listings.at(name); listing) {
            require(written != fs.files.end() && written->second == *listing, "wrong listing in", name);
        } else if (input.old_text.at(i)) {
            require(written != fs.files.end() && written->second == sys2txt::fuzzing::old_contents(i),
                    "an earlier run's file changed:", name);
        } else {
            require(written == fs.files.end(), "a file created that the run never reached:", name);
        }
        const std::vector<std::size_t> sizes = entry_or_empty(fs.write_sizes, name);
        require(sizes == write_outs(want.stream.at(i) ? want.stream.at(i)->size() : 0), "wrong write-outs of",
                name);
        require(entry_or_empty(fs.read_sizes, data_names.at(i)) == want.reads.at(i), "wrong read requests on",
                data_names.at(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_run(sys2txt::fuzzing::decode({data, size}));
    return 0;
}
