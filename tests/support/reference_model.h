// What a run must produce, worked out independently of the program: a plain
// model written from the record layouts, against which the tests and the
// fuzzer hold the real conversion. It shares no code with the program: fields
// are read byte by byte at their offsets, numbers rendered by std::to_chars,
// lines appended item by item. The fuzzer models a run for every input, so
// the model appends into strings that the caller can keep from run to run.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sys2txt::testing {

// The data files of a directory; a missing one is nullopt.
struct data_set {
    std::optional<std::string> hall;
    std::optional<std::string> grp;
    std::optional<std::string> room;
    std::optional<std::string> log;
};

// The listing of each kind of data file, for bytes that hold at least the
// whole records listed (the table of hall.sys and grp.sys; room and log
// records as many as are whole).
std::string reference_hall(const std::string& bytes);
std::string reference_grp(const std::string& bytes);
std::string reference_room_records(const std::string& bytes, std::size_t records);
std::string reference_log_records(const std::string& bytes, std::size_t records);

// The same listings appended to `out`.
void append_hall(std::string& out, std::string_view bytes);
void append_grp(std::string& out, std::string_view bytes);
void append_room_records(std::string& out, std::string_view bytes, std::size_t records);
void append_log_records(std::string& out, std::string_view bytes, std::size_t records);

struct expected_run {
    // Each text file's contents after the run; nullopt: untouched, as an
    // earlier run left it (or missing).
    std::map<std::string, std::optional<std::string>> listings;
    std::string error_output;
    int status = 0;
};

// The whole run over a directory holding these data files, with every file
// read whole and every text file written without error.
expected_run reference_run(const data_set& data);
// The same into `run`: a listing that this run writes too keeps its memory.
void reference_run(const data_set& data, expected_run& run);

}  // namespace sys2txt::testing
