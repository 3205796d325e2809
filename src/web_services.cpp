// The file services of a browser: the page's worker supplies the files, so
// each service is passed on to it through the functions of web_host.js.
//
// A call out to the worker's JavaScript costs far more than copying a few
// hundred bytes, so the services call it once for every few MiB rather than
// for every record read or block written: data files are read ahead, and
// what is written to a listing is gathered, in the program's own memory.
// The worker holds every position in a file as a JavaScript number, which
// counts bytes exactly far past 4 GiB; nothing here sees a position at all.
#include "file_services.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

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

constexpr std::size_t read_ahead_size = std::size_t{4} << 20U;
constexpr std::size_t gather_size = std::size_t{1} << 20U;

// The host answers in an int; a larger request is cut down rather than
// wrapped, and the caller sees a short transfer.
std::size_t request_size(std::size_t count) noexcept
{
    return std::min(count, static_cast<std::size_t>(INT_MAX));
}

// Bytes held for one file: read from it and not yet delivered, or written to
// it and not yet passed on.
template <std::size_t Size>
struct held_bytes {
    int handle = -1;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::array<unsigned char, Size> bytes{};

    [[nodiscard]] bool empty() const noexcept { return begin == end; }
    void forget() noexcept
    {
        handle = -1;
        begin = 0;
        end = 0;
    }
};

class web_services final : public file_services {
public:
    int open_data(const char* name) override { return sys2txt_host_open_data(name); }

    std::ptrdiff_t read(int handle, void* buffer, std::size_t count) override
    {
        if (ahead_.handle != handle) {
            if (!ahead_.empty()) {
                // Another file's bytes are held: this one is read as it comes.
                return sys2txt_host_read(handle, buffer, request_size(count));
            }
            ahead_.handle = handle;
        }
        if (ahead_.empty()) {
            const int got = sys2txt_host_read(handle, ahead_.bytes.data(), ahead_.bytes.size());
            if (got <= 0) {
                return got;
            }
            ahead_.begin = 0;
            ahead_.end = static_cast<std::size_t>(got);
        }
        const std::size_t delivered = std::min(count, ahead_.end - ahead_.begin);
        std::memcpy(buffer, ahead_.bytes.data() + ahead_.begin, delivered);
        ahead_.begin += delivered;
        return static_cast<std::ptrdiff_t>(delivered);
    }

    void close_data(int handle) override
    {
        if (ahead_.handle == handle) {
            ahead_.forget();
        }
        sys2txt_host_close_data(handle);
    }

    int create_text(const char* name) override { return sys2txt_host_create_text(name); }

    std::ptrdiff_t write(int handle, const void* bytes, std::size_t count) override
    {
        if (gathered_.handle != handle) {
            if (!gathered_.empty()) {
                // Another file's bytes are held: this one is written as it comes.
                return sys2txt_host_write(handle, bytes, request_size(count));
            }
            gathered_.handle = handle;
        }
        if (gathered_.end + count > gathered_.bytes.size() && !pass_on_gathered()) {
            return -1;
        }
        if (count > gathered_.bytes.size()) {
            return sys2txt_host_write(handle, bytes, request_size(count));
        }
        std::memcpy(gathered_.bytes.data() + gathered_.end, bytes, count);
        gathered_.end += count;
        return static_cast<std::ptrdiff_t>(count);
    }

    int close_text(int handle) override
    {
        bool whole = true;
        if (gathered_.handle == handle) {
            whole = pass_on_gathered();
            gathered_.forget();
        }
        return sys2txt_host_close_text(handle) == 0 && whole ? 0 : -1;
    }

    // Byte for byte: the page shows exactly what was written, CRs included.
    void write_error(std::string_view message) override { sys2txt_host_write_error(message.data(), message.size()); }

    // What a process wrote is in its files when it ends, closed or not. The
    // worker's runtime then takes the status and stops the program here.
    [[noreturn]] void end_process(int status) override
    {
        pass_on_gathered();
        std::_Exit(status);
    }

private:
    // False when the file did not take all of it; what it did not take is
    // lost, as with any failed write.
    bool pass_on_gathered()
    {
        const std::size_t held = gathered_.end;
        gathered_.end = 0;
        return held == 0 || sys2txt_host_write(gathered_.handle, gathered_.bytes.data(), held) == static_cast<int>(held);
    }

    held_bytes<read_ahead_size> ahead_;
    held_bytes<gather_size> gathered_;
};

constinit web_services services;  // nothing to run before main, or at exit

}  // namespace

file_services& system_services() noexcept { return services; }

}  // namespace sys2txt
