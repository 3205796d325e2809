// The stream of one text file: a 512-byte buffer, taken at the first write and
// written out whole when a further byte finds it full; the rest goes out at
// close. A write-out that fails, or takes only part of the buffer, loses those
// bytes but not the fact: the error is sticky and the close reports it.
//
// Lines are rendered straight into the stream's memory, a record's lines (or
// a table entry's) at a time: reserve() says where, commit() takes them. Only
// one text file is open at any moment of a run, and the memory is shared by
// all of them: a conversion allocates nothing.
//
// What reaches the file services is not noexcept: a noexcept function that
// calls one would need a handler to end the process if it threw, and with it
// the C++ runtime's exception support, which the program otherwise does
// without.
#pragma once

#include <cstddef>

namespace sys2txt {

class text_file {
public:
    static constexpr std::size_t buffer_size = 512;
    // Memory past the buffer: what the lines of one record can take at most.
    static constexpr std::size_t spare_size = 3584;

    text_file() = default;
    text_file(const text_file&) = delete;
    text_file& operator=(const text_file&) = delete;
    text_file(text_file&&) = delete;
    text_file& operator=(text_file&&) = delete;
    ~text_file() = default;

    // Creates or truncates the file. False, with nothing written, on failure.
    [[nodiscard]] bool create(const char* name);
    // Writes out what is buffered and closes: 0, or -1 when this or any
    // earlier write-out failed or fell short, or the close failed.
    int close();

    // Where up to Most bytes may be written next; they may run past the
    // buffer into the spare memory, which is all there since at most
    // buffer_size bytes wait between commits. commit() then takes them, up to
    // their end, and writes out each 512-byte block that they fill and a
    // further byte follows.
    template <std::size_t Most>
    [[nodiscard]] unsigned char* reserve() noexcept
    {
        static_assert(Most <= spare_size, "more bytes than the text file's memory holds past its buffer");
        return take_tail();
    }
    void commit(const unsigned char* end);

    // For fatal_exit: writes out what is buffered, ignoring the result, and
    // leaves the file to the end of the process.
    void abandon();
    // The text file still open, if any.
    [[nodiscard]] static text_file* open_one() noexcept;

private:
    [[nodiscard]] unsigned char* take_tail() noexcept;
    void write_block(const unsigned char* block, std::size_t count);

    int handle_ = -1;
    unsigned char* buffer_ = nullptr;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace sys2txt
