// The file services of Windows, through the C runtime's low-level file I/O.
//
// Windows has a text mode that writes each LF as CR LF and takes a Ctrl-Z as
// the end of a file being read. The data files and the text files are opened
// in binary mode, so that neither happens to them; standard error alone is
// left in the runtime's default text mode.
//
// No file offset or size passes through these services: files are read and
// written from start to end, so a data file or listing past 4 GiB needs
// nothing of the runtime's 32-bit offset calls.
#include "file_services.h"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

namespace sys2txt {

namespace {

// _read and _write take an unsigned count and return an int. Every request of
// a run is a few hundred bytes, but a larger one is cut down rather than
// wrapped: the caller then sees a short transfer, which it handles anyway.
unsigned int request_size(std::size_t count) noexcept
{
    return static_cast<unsigned int>(count < INT_MAX ? count : INT_MAX);
}

class windows_services final : public file_services {
public:
    int open_data(const char* name) override
    {
        // Windows does not open a directory as a file: a directory of that
        // name fails here like a missing file, with no check of ours.
        const int handle = ::_open(name, _O_RDONLY | _O_BINARY);
        return handle < 0 ? -1 : handle;
    }

    std::ptrdiff_t read(int handle, void* buffer, std::size_t count) override
    {
        return ::_read(handle, buffer, request_size(count));
    }

    void close_data(int handle) override { ::_close(handle); }

    int create_text(const char* name) override
    {
        const int handle = ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        return handle < 0 ? -1 : handle;
    }

    std::ptrdiff_t write(int handle, const void* bytes, std::size_t count) override
    {
        return ::_write(handle, bytes, request_size(count));
    }

    int close_text(int handle) override { return ::_close(handle) == 0 ? 0 : -1; }

    void write_error(std::string_view message) override
    {
        // Descriptor 2 of the runtime, unbuffered and in its default text
        // mode: a message's closing CR LF arrives as CR CR LF. A text-mode
        // write counts the bytes of the message it took, not the CRs added.
        constexpr int standard_error = 2;
        while (!message.empty()) {
            const int put = ::_write(standard_error, message.data(), request_size(message.size()));
            if (put <= 0) {
                return;  // nowhere left to report to
            }
            message.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    [[noreturn]] void end_process(int status) override { ::_exit(status); }
};

constinit windows_services services;  // nothing to run before main, or at exit

}  // namespace

file_services& system_services() noexcept { return services; }

}  // namespace sys2txt
