// The file services of the operating system. Every conversion reaches the
// files, standard error and the end of the process through the one object
// installed here, so tests can make any open, read, write or close fail, and
// can run a whole conversion in memory.
#pragma once

#include <cstddef>
#include <string_view>

namespace sys2txt {

class file_services {
public:
    file_services(const file_services&) = delete;
    file_services& operator=(const file_services&) = delete;
    file_services(file_services&&) = delete;
    file_services& operator=(file_services&&) = delete;

    // Opens an existing file for reading, bytes untranslated. A handle >= 0,
    // or -1 for every cause of failure (missing, a directory, refused).
    virtual int open_data(const char* name) = 0;
    // One read request: the bytes delivered, or -1 when the read fails. Fewer
    // than count at the end of the file, and whenever a pipe or a remote file
    // has no more at hand yet; 0 only at the end of the file.
    virtual std::ptrdiff_t read(int handle, void* buffer, std::size_t count) = 0;
    virtual void close_data(int handle) = 0;

    // Creates a file for writing, or truncates an existing one; bytes are
    // written untranslated. A handle >= 0, or -1.
    virtual int create_text(const char* name) = 0;
    // One write request: the bytes the file took, or -1.
    virtual std::ptrdiff_t write(int handle, const void* bytes, std::size_t count) = 0;
    // 0, or -1 when the file could not be closed.
    virtual int close_text(int handle) = 0;

    // Standard error, unbuffered, in the platform's text mode.
    virtual void write_error(std::string_view message) = 0;
    // Ends the process; whatever is still open is closed by that end.
    [[noreturn]] virtual void end_process(int status) = 0;

protected:
    // Services are never destroyed through this interface, and a constant
    // one with nothing to destroy is ready before the program starts: the
    // system's services need no guard and no destructor run at exit.
    constexpr file_services() = default;
    ~file_services() = default;
};

// The operating system's own services.
[[nodiscard]] file_services& system_services() noexcept;
// The services in use: the operating system's unless a test installed others.
[[nodiscard]] file_services& os() noexcept;
// Installs other services; nullptr goes back to the operating system's.
void use_services(file_services* services) noexcept;

}  // namespace sys2txt
