// The file services of a browser: the page's worker supplies the files, so
// each service is passed on to it through the functions of web_host.js.
//
// The worker holds every position in a file as a JavaScript number, which
// counts bytes exactly far past 4 GiB; nothing here sees a position at all.
#include "file_services.h"

#include <climits>
#include <cstdlib>

extern "C" {
int sys2txt_host_open_data(const char* name);
int sys2txt_host_read(int handle, void* buffer, std::size_t count);
void sys2txt_host_close_data(int handle);
int sys2txt_host_create_text(const char* name);
int sys2txt_host_write(int handle, const void* bytes, std::size_t count);
int sys2txt_host_close_text(int handle);
void sys2txt_host_write_error(const char* bytes, std::size_t count);
}

namespace sys2txt {

namespace {

// The host answers in an int; a request is a few hundred bytes, but a larger
// one is cut down rather than wrapped, and the caller sees a short transfer.
std::size_t request_size(std::size_t count) noexcept
{
    return count < static_cast<std::size_t>(INT_MAX) ? count : static_cast<std::size_t>(INT_MAX);
}

class web_services final : public file_services {
public:
    int open_data(const char* name) override { return sys2txt_host_open_data(name); }

    std::ptrdiff_t read(int handle, void* buffer, std::size_t count) override
    {
        return sys2txt_host_read(handle, buffer, request_size(count));
    }

    void close_data(int handle) override { sys2txt_host_close_data(handle); }

    int create_text(const char* name) override { return sys2txt_host_create_text(name); }

    std::ptrdiff_t write(int handle, const void* bytes, std::size_t count) override
    {
        return sys2txt_host_write(handle, bytes, request_size(count));
    }

    int close_text(int handle) override { return sys2txt_host_close_text(handle); }

    // Byte for byte: the page shows exactly what was written, CRs included.
    void write_error(std::string_view message) override { sys2txt_host_write_error(message.data(), message.size()); }

    // The worker's runtime takes the status and stops the program here; the
    // worker then writes out what the listings still hold, as the system
    // would for a process that ends.
    [[noreturn]] void end_process(int status) override { std::_Exit(status); }
};

constinit web_services services;  // nothing to run before main, or at exit

}  // namespace

file_services& system_services() noexcept { return services; }

}  // namespace sys2txt
