// sys2txt: the field kinds of the data files, the two record shapes that
// recur in them, the file services every conversion goes through, the text
// file stream and fatal_exit.
//
// Every field kind is a plain array of bytes with alignment 1, so a record struct
// built from them has exactly the layout of its table on disk: no padding, no
// host byte order. Values are decoded with explicit little-endian loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sys2txt {

// Two bytes, little-endian, listed unsigned ("%x").
struct word {
    unsigned char bytes[2];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): the field as it lies on disk, alignment 1

    [[nodiscard]] constexpr std::uint16_t value() const noexcept
    {
        return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8U));
    }
};

// One two's-complement byte. It is listed widened with its sign to 16 bits,
// so 0x80 gives ff80 and 0xff gives ffff: never the two digits of the byte,
// never the eight of a 32-bit widening.
struct sbyte {
    unsigned char byte;

    [[nodiscard]] constexpr std::uint16_t value() const noexcept
    {
        return static_cast<std::uint16_t>(byte < 0x80U ? byte : byte | 0xff00U);
    }
};

// Four bytes, little-endian, listed unsigned ("%lx").
struct dword {
    unsigned char bytes[4];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): the field as it lies on disk, alignment 1

    [[nodiscard]] constexpr std::uint32_t value() const noexcept
    {
        return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
               (static_cast<std::uint32_t>(bytes[2]) << 16U) | (static_cast<std::uint32_t>(bytes[3]) << 24U);
    }
};

// A text as it is listed: from its first byte up to the first NUL, but never
// past the end of the block that was read whole.
struct text_run {
    const unsigned char* first;
    const unsigned char* limit;
};

// A NUL-terminated text in a field N bytes wide. The width does not bound the
// listing: a field with no NUL runs on into the bytes that follow it in its
// block, which is why the block is named when the text is taken.
template <std::size_t N>
struct text {
    unsigned char bytes[N];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): the field as it lies on disk, alignment 1

    [[nodiscard]] text_run within(std::span<const unsigned char> block) const noexcept
    {
        return {std::data(bytes), block.data() + block.size()};
    }
};

// The bytes of a record or table read whole: the bound of its texts.
template <class Block>
[[nodiscard]] std::span<const unsigned char> bytes_of(const Block& block) noexcept
{
    // Every block is an array of byte fields; viewing it as bytes is exact.
    return {reinterpret_cast<const unsigned char*>(&block), sizeof block};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// Two parallel arrays of sbytes, listed as eight lines of first[j], second[j].
struct pair_table {
    sbyte first[8];   // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): the table as it lies on disk
    sbyte second[8];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays): the table as it lies on disk
};

// word_a, dword_a, word_b with no gap: dword_a sits at offset 2, and arrays
// of triples are packed at 8 bytes.
struct triple {
    word word_a;
    dword dword_a;
    word word_b;
};

static_assert(alignof(word) == 1 && sizeof(word) == 2);
static_assert(alignof(sbyte) == 1);
static_assert(sizeof(sbyte) == 1);
static_assert(alignof(dword) == 1 && sizeof(dword) == 4);
static_assert(alignof(text<20>) == 1 && sizeof(text<20>) == 20);
static_assert(sizeof(pair_table) == 16 && offsetof(pair_table, second) == 8);
static_assert(sizeof(triple) == 8);
static_assert(offsetof(triple, dword_a) == 2 && offsetof(triple, word_b) == 6);

// ---------------------------------------------------------------------------
// File services of the operating system. Every conversion reaches the files,
// standard error and the end of the process through the one object installed
// here, so tests can make any open, read, write or close fail, and can run a
// whole conversion in memory.
class file_services {
public:
    file_services() = default;
    file_services(const file_services&) = delete;
    file_services& operator=(const file_services&) = delete;
    file_services(file_services&&) = delete;
    file_services& operator=(file_services&&) = delete;
    virtual ~file_services() = default;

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
};

// The operating system's own services.
[[nodiscard]] file_services& system_services() noexcept;
// The services in use: the operating system's unless a test installed others.
[[nodiscard]] file_services& os() noexcept;
// Installs other services; nullptr goes back to the operating system's.
void use_services(file_services* services) noexcept;

// ---------------------------------------------------------------------------
// The stream of one text file: a 512-byte buffer, taken at the first write and
// written out whole when a further byte finds it full; the rest goes out at
// close. A write-out that fails, or takes only part of the buffer, loses those
// bytes but not the fact: the error is sticky and the close reports it.
//
// Only one text file is open at any moment of a run, and the buffer is shared
// by all of them: a conversion allocates nothing.
class text_file {
public:
    static constexpr std::size_t buffer_size = 512;
    // Memory past the buffer, for many lines rendered in place at once.
    static constexpr std::size_t spare_size = 3584;

    text_file() = default;
    text_file(const text_file&) = delete;
    text_file& operator=(const text_file&) = delete;
    text_file(text_file&&) = delete;
    text_file& operator=(text_file&&) = delete;
    ~text_file() = default;

    // Creates or truncates the file. False, with nothing written, on failure.
    [[nodiscard]] bool create(const char* name) noexcept;
    // Writes out what is buffered and closes: 0, or -1 when this or any
    // earlier write-out failed or fell short, or the close failed.
    int close() noexcept;

    // Appends bytes, writing out the buffer each time it is full.
    void put(const unsigned char* bytes, std::size_t count) noexcept;

    // Room left in the buffer for a line rendered in place; 0 before the first
    // write, so that the first write goes through put() and takes the buffer.
    [[nodiscard]] std::size_t room() const noexcept { return buffer_ == nullptr ? 0 : buffer_size - used_; }
    [[nodiscard]] unsigned char* tail() const noexcept { return buffer_ + used_; }
    void advance(std::size_t count) noexcept { used_ += count; }

    // For many lines rendered in place at once, up to spare_size bytes of
    // them, which may run past the buffer: where they go (the buffer is taken
    // here at the first write). commit() then takes them, up to their end, and
    // writes out each 512-byte block that they fill and a further byte
    // follows, as put() would have.
    [[nodiscard]] unsigned char* reserve() noexcept;
    void commit(const unsigned char* end) noexcept;

    // For fatal_exit: writes out what is buffered, ignoring the result, and
    // leaves the file to the end of the process.
    void abandon() noexcept;
    // The text file still open, if any.
    [[nodiscard]] static text_file* open_one() noexcept;

private:
    void write_out() noexcept;
    void write_block(const unsigned char* block, std::size_t count) noexcept;

    int handle_ = -1;
    unsigned char* buffer_ = nullptr;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// ---------------------------------------------------------------------------
// The one way a failure ends the run: the message to standard error first,
// then the buffered lines of the open text file, then the end of the process
// with status 1.
[[noreturn]] void fatal_exit(std::string_view message);

// Reads until the block is full, the file ends (a read gives 0) or a read
// fails. The bytes read, fewer than the block only at the end of the file, or
// -1 when a read failed, whatever it had delivered before.
[[nodiscard]] std::ptrdiff_t read_whole(int handle, std::span<unsigned char> block) noexcept;

template <class Block>
[[nodiscard]] std::ptrdiff_t read_whole(int handle, Block& block) noexcept
{
    // Every block is an array of byte fields; filling it as bytes is exact.
    return read_whole(handle, {reinterpret_cast<unsigned char*>(&block), sizeof block});  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// Reads a whole table from its data file and closes the file.
// A file that cannot be opened, or that holds less than the table, ends the
// run with the message given for it; bytes after the table are never read.
void read_table(const char* name, std::span<unsigned char> table, std::string_view cannot_open,
                std::string_view too_short);

template <class Table>
void read_table(const char* name, Table& table, std::string_view cannot_open, std::string_view too_short)
{
    // Every table is an array of byte fields; reading it as bytes is exact.
    read_table(name, {reinterpret_cast<unsigned char*>(&table), sizeof table}, cannot_open,  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
               too_short);
}

// Exit statuses of a run.
inline constexpr int status_complete = 0;
inline constexpr int status_failed = 1;
inline constexpr int status_unwritten = 255;

// The four conversions, in the order of a run. Each returns the result of
// closing its text file (0 or -1) or ends the run through fatal_exit.
int dump_hall();
int dump_grp();
int dump_room();
int dump_log();

// The 110 lines of one log.sys record, from its 474 bytes, appended to out.
// dump_log lists every record this way; the benchmarks call it to time the
// listing of a record apart from the files.
inline constexpr std::size_t log_record_size = 474;
void write_log_record(text_file& out, std::span<const unsigned char, log_record_size> bytes) noexcept;

// The whole run: the four conversions in order, each text file that could not
// be written whole reported. Returns the exit status.
int run_conversions();

}  // namespace sys2txt
