/*
 * Keeps a directory of files in memory and serves them through handles taken from a counter that
 * starts at 3. Each handle maps to the file's name, read position and request count, so faults and
 * piece sizes match the n-th request on a named file. Every call is logged in events before any
 * refusal or fault applies. end_process records the open files, clears them and throws
 * process_ended, which run_in_memory catches to return the status.
 */
#include "memory_services.h"

#include <algorithm>
#include <cstring>

namespace sys2txt::testing {

namespace {

// Returns the first fault that matches both name and request; a later duplicate for the same
// request is never used.
const memory_services::fault* find_fault(const std::vector<memory_services::fault>& faults, const std::string& name,
                                         std::size_t request)
{
    const auto found = std::find_if(faults.begin(), faults.end(), [&](const memory_services::fault& f) {
        return f.name == name && f.request == request;
    });
    return found == faults.end() ? nullptr : &*found;
}

}  // namespace

int memory_services::open_data(const char* name)
{
    events.push_back(std::string("open ") + name);
    if (refuse_open.contains(name) || directories.contains(name) || !files.contains(name)) {
        return -1;
    }
    open_[next_handle_] = open_file{name, 0, 0, false};
    return next_handle_++;
}

std::ptrdiff_t memory_services::read(int handle, void* buffer, std::size_t count)
{
    open_file& file = open_.at(handle);
    // The number is taken before it is counted, so the first read on a handle is request 0.
    const std::size_t request = file.requests++;
    read_sizes[file.name].push_back(count);
    events.push_back("read " + file.name + " " + std::to_string(count));
    const std::string& contents = files.at(file.name);
    // What is left past the position, capped by count; a position past the end gives 0, not a
    // wrapped size. A 600-byte file at 512, asked for 512, gives 88.
    std::size_t deliver = std::min(count, contents.size() - std::min(file.position, contents.size()));
    if (const auto pieces = read_pieces.find(file.name); pieces != read_pieces.end() && !pieces->second.empty()) {
        // Pieces cycle by request: with {100, 7}, request 3 delivers at most 7.
        deliver = std::min(deliver, pieces->second[request % pieces->second.size()]);
    }
    if (const fault* f = find_fault(read_faults, file.name, request); f != nullptr) {
        if (f->result < 0) {
            return -1;
        }
        // A non-negative fault result can only shorten the read.
        deliver = std::min(deliver, static_cast<std::size_t>(f->result));
    }
    if (deliver != 0) {
        std::memcpy(buffer, contents.data() + file.position, deliver);
    }
    file.position += deliver;
    return static_cast<std::ptrdiff_t>(deliver);
}

void memory_services::close_data(int handle)
{
    events.push_back("close " + open_.at(handle).name);
    open_.erase(handle);
}

int memory_services::create_text(const char* name)
{
    events.push_back(std::string("create ") + name);
    if (refuse_create.contains(name) || directories.contains(name)) {
        return -1;
    }
    // Creating empties any existing contents; a refused create leaves them as they were.
    files[name].clear();
    open_[next_handle_] = open_file{name, 0, 0, true};
    return next_handle_++;
}

std::ptrdiff_t memory_services::write(int handle, const void* bytes, std::size_t count)
{
    open_file& file = open_.at(handle);
    const std::size_t request = file.requests++;
    write_sizes[file.name].push_back(count);
    events.push_back("write " + file.name + " " + std::to_string(count));
    std::size_t taken = count;
    auto result = static_cast<std::ptrdiff_t>(count);
    if (const fault* f = find_fault(write_faults, file.name, request); f != nullptr) {
        result = f->result;
        // A negative result keeps no bytes; a result of 100 on a 512-byte write appends 100 and
        // reports 100.
        taken = f->result < 0 ? 0 : std::min(count, static_cast<std::size_t>(f->result));
    }
    files[file.name].append(static_cast<const char*>(bytes), taken);
    return result;
}

int memory_services::close_text(int handle)
{
    const std::string name = open_.at(handle).name;
    events.push_back("close " + name);
    open_.erase(handle);
    // The handle is gone even when the close reports -1.
    return refuse_close.contains(name) ? -1 : 0;
}

void memory_services::write_error(std::string_view message)
{
    events.emplace_back("stderr");
    error_output.append(message);
}

void memory_services::end_process(int status)
{
    events.push_back("end " + std::to_string(status));
    ended_with = status;
    // The end of a process closes whatever it left open.
    open_at_end = open_now();
    open_.clear();
    throw process_ended{status};
}

std::vector<std::string> memory_services::open_now() const
{
    std::vector<std::string> names;
    for (const auto& [handle, file] : open_) {
        names.push_back(file.name);
    }
    return names;
}

int run_in_memory(memory_services& services)
{
    use_services(&services);
    int status = 0;
    try {
        status = run_conversions();
    } catch (const process_ended& ended) {
        status = ended.status;
    }
    use_services(nullptr);
    // Only the low eight bits, as a parent process sees an exit status: 256 gives 0.
    return status & 0xff;
}

}  // namespace sys2txt::testing
