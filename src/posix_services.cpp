// The file services of a POSIX system.
#include "file_services.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys2txt {

namespace {

// A 32-bit off_t would make a data file past 2 GiB fail its fstat (and so not
// open) and a listing stop growing at 2 GiB; the build asks for 64-bit ones.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

class posix_services final : public file_services {
public:
    int open_data(const char* name) override
    {
        const int handle = ::open(name, O_RDONLY | O_CLOEXEC);
        if (handle < 0) {
            return -1;
        }
        // A directory opens for reading here, but it is no data file.
        struct stat status {};
        if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
            ::close(handle);
            return -1;
        }
        return handle;
    }

    std::ptrdiff_t read(int handle, void* buffer, std::size_t count) override
    {
        ssize_t got = 0;
        do {
            got = ::read(handle, buffer, count);
        } while (got < 0 && errno == EINTR);
        return got;
    }

    void close_data(int handle) override { ::close(handle); }

    int create_text(const char* name) override
    {
        int handle = -1;
        do {
            handle = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        } while (handle < 0 && errno == EINTR);
        return handle;
    }

    std::ptrdiff_t write(int handle, const void* bytes, std::size_t count) override
    {
        ssize_t put = 0;
        do {
            put = ::write(handle, bytes, count);
        } while (put < 0 && errno == EINTR);
        return put;
    }

    int close_text(int handle) override { return ::close(handle) == 0 ? 0 : -1; }

    void write_error(std::string_view message) override
    {
        const char* at = message.data();
        std::size_t left = message.size();
        while (left != 0) {
            const ssize_t put = ::write(STDERR_FILENO, at, left);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return;  // nowhere left to report to
            }
            at += put;
            left -= static_cast<std::size_t>(put);
        }
    }

    [[noreturn]] void end_process(int status) override { ::_exit(status); }
};

constinit posix_services services;  // nothing to run before main, or at exit

}  // namespace

file_services& system_services() noexcept { return services; }

}  // namespace sys2txt
