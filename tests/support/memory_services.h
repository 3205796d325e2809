// File services kept in memory, with faults to order: a whole run can be made
// to meet a missing file, a short or failing read, a refused create, a failed
// or partial write-out or a failed close, and data delivered in pieces as a
// pipe delivers it; every call is recorded.
#pragma once

#include "file_services.h"
#include "run.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sys2txt::testing {

// Thrown by end_process: the run has ended with this status.
struct process_ended {
    int status;
};

class memory_services final : public file_services {
public:
    // A fault on the n-th read or write request (counted from 0) made on the
    // named file: the request reports `result` (-1, or fewer bytes than asked).
    struct fault {
        std::string name;
        std::size_t request;
        std::ptrdiff_t result;
    };

    // A test sets the directory and the faults up, and reads what the run
    // did, through these public members: they are the whole interface.

    // The files of the directory, by name, and the names that are directories.
    std::map<std::string, std::string> files;
    std::set<std::string> directories;

    // Faults to order.
    std::set<std::string> refuse_open;
    std::set<std::string> refuse_create;
    std::set<std::string> refuse_close;
    std::vector<fault> read_faults;
    std::vector<fault> write_faults;
    // Data files delivered in pieces: read request n on the named file
    // delivers at most pieces[n % size] bytes (each size above 0), as a pipe
    // does, without being its end. A read fault on the same request still
    // takes the smaller of the two.
    std::map<std::string, std::vector<std::size_t>> read_pieces;

    // What the run did.
    std::string error_output;
    std::map<std::string, std::vector<std::size_t>> write_sizes;  // requested sizes, in order
    std::map<std::string, std::vector<std::size_t>> read_sizes;   // requested sizes, in order
    std::vector<std::string> events;                              // "open hall.sys", "stderr", "write log.txt 512", ...
    std::optional<int> ended_with;                                // the status given to end_process
    std::vector<std::string> open_at_end;                         // names still open when the process ended

    int open_data(const char* name) override;
    std::ptrdiff_t read(int handle, void* buffer, std::size_t count) override;
    void close_data(int handle) override;
    int create_text(const char* name) override;
    std::ptrdiff_t write(int handle, const void* bytes, std::size_t count) override;
    int close_text(int handle) override;
    void write_error(std::string_view message) override;
    [[noreturn]] void end_process(int status) override;

    // Names of the files open now.
    [[nodiscard]] std::vector<std::string> open_now() const;

private:
    struct open_file {
        std::string name;
        std::size_t position = 0;
        std::size_t requests = 0;
        bool text = false;
    };
    std::map<int, open_file> open_;
    int next_handle_ = 3;
};

// Runs the whole conversion with these services installed and returns the
// exit status, whether the run ended normally or through fatal_exit.
int run_in_memory(memory_services& services);

}  // namespace sys2txt::testing
