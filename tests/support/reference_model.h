// What a run must produce, worked out independently of the program: a plain
// model written from the record layouts and printf, slow and obvious, against
// which the tests and the fuzzer hold the real conversion.
#pragma once

#include <map>
#include <optional>
#include <string>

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

}  // namespace sys2txt::testing
