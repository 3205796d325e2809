// io_floor: the system calls of a sys2txt run and nothing else.
//
//   io_floor HALL_TXT_BYTES GRP_TXT_BYTES ROOM_TXT_BYTES LOG_TXT_BYTES
//
// Run in a directory holding the four .sys files, it makes the calls that
// sys2txt makes there: the same opens (each data file checked with fstat, each
// text file created or truncated), the same reads with the same counts, and
// for each text file write-outs of 512 bytes and a last partial one that add
// up to the sizes given, which are those of the listings of a real run. No
// byte is formatted, so the time it takes is the least any converter can take
// on that data, and sys2txt is measured against it.
//
// The write-outs follow the reads as in the converter: a listing grows while
// its records are read, so after each record the floor writes out every
// 512-byte block that the listing has passed by then, taking the listing as
// growing evenly from record to record. A block goes out only when a further
// byte is owed, so the last write-out is 1 to 512 bytes, made at close.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t block_size = 512;

// The bytes written carry no meaning, only their count and the calls do; they
// look like a listing's all the same, not zeros, which some processors store
// more cheaply than other bytes (none did measurably on the machine where this
// was written).
constexpr std::array<unsigned char, block_size> listing_like() noexcept
{
    constexpr std::string_view line = "1f 7a3 ffff 0\r\n";
    std::array<unsigned char, block_size> block{};
    for (std::size_t i = 0; i != block.size(); ++i) {
        block[i] = static_cast<unsigned char>(line[i % line.size()]);
    }
    return block;
}

constexpr std::array<unsigned char, block_size> out_block = listing_like();
std::array<unsigned char, 600> in_record{};  // room.sys has the largest record

[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

int open_data(const char* name, off_t& size)
{
    const int handle = ::open(name, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (handle < 0 || ::fstat(handle, &status) != 0) {
        fail(name);
    }
    size = status.st_size;
    return handle;
}

std::ptrdiff_t read_record(int handle, std::size_t count)
{
    const ssize_t got = ::read(handle, in_record.data(), count);
    if (got < 0) {
        fail("read");
    }
    return got;
}

// One text file: created, then written out block by block as its listing is
// owed, then closed with the rest.
class text_out {
public:
    text_out(const char* name, std::uint64_t size) : handle_(create(name)), size_(size) {}
    text_out(const text_out&) = delete;
    text_out& operator=(const text_out&) = delete;
    text_out(text_out&&) = delete;
    text_out& operator=(text_out&&) = delete;
    ~text_out() = default;

    // The listing has reached `owed` bytes: every block that a further byte
    // has passed is written out.
    void owe(std::uint64_t owed)
    {
        const std::uint64_t blocks = owed == 0 ? 0 : (owed - 1) / block_size;
        for (; blocks_ < blocks; ++blocks_) {
            put(block_size);
        }
    }

    // The listing has reached `done` of `total` records.
    void owe_part(std::uint64_t done, std::uint64_t total) { owe(total == 0 ? size_ : size_ * done / total); }

    void close()
    {
        owe(size_);
        const std::uint64_t rest = size_ - blocks_ * block_size;
        if (rest != 0) {
            put(static_cast<std::size_t>(rest));
        }
        if (::close(handle_) != 0) {
            fail("close");
        }
    }

private:
    static int create(const char* name)
    {
        const int handle = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (handle < 0) {
            fail(name);
        }
        return handle;
    }

    void put(std::size_t count) const
    {
        if (::write(handle_, out_block.data(), count) != static_cast<ssize_t>(count)) {
            fail("write");
        }
    }

    int handle_;
    std::uint64_t size_;
    std::uint64_t blocks_ = 0;
};

// hall.sys and grp.sys: one table, read whole and closed before the listing.
void table(const char* data, const char* listing, std::size_t table_size, std::uint64_t listing_size)
{
    off_t size = 0;
    const int in = open_data(data, size);
    if (read_record(in, table_size) != static_cast<std::ptrdiff_t>(table_size)) {
        fail(data);
    }
    ::close(in);
    text_out out(listing, listing_size);
    out.close();
}

// room.sys: 64 records, listed as each is read.
void room(std::uint64_t listing_size)
{
    constexpr std::size_t record_size = 600;
    constexpr std::uint64_t records = 64;
    off_t size = 0;
    const int in = open_data("room.sys", size);
    text_out out("room.txt", listing_size);
    for (std::uint64_t r = 1; r <= records; ++r) {
        if (read_record(in, record_size) != static_cast<std::ptrdiff_t>(record_size)) {
            fail("room.sys");
        }
        out.owe_part(r, records);
    }
    ::close(in);
    out.close();
}

// log.sys: records until a read brings less than a whole one.
void log(std::uint64_t listing_size)
{
    constexpr std::size_t record_size = 474;
    off_t size = 0;
    const int in = open_data("log.sys", size);
    // The size comes with the fstat that sys2txt makes too: no extra call.
    const auto records = static_cast<std::uint64_t>(size) / record_size;
    text_out out("log.txt", listing_size);
    for (std::uint64_t r = 1; read_record(in, record_size) == static_cast<std::ptrdiff_t>(record_size); ++r) {
        out.owe_part(r, records);
    }
    ::close(in);
    out.close();
}

bool parse_size(const char* text, std::uint64_t& value)
{
    const std::string_view digits = text;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    return error == std::errc{} && stop == end;
}

}  // namespace

int main(int argc, char** argv)
{
    std::array<std::uint64_t, 4> sizes{};
    if (argc != 5) {
        (void)std::fputs("usage: io_floor HALL_TXT_BYTES GRP_TXT_BYTES ROOM_TXT_BYTES LOG_TXT_BYTES\n", stderr);
        return 2;
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (!parse_size(argv[i + 1], sizes.at(i))) {
            (void)std::fputs("io_floor: sizes are byte counts\n", stderr);
            return 2;
        }
    }
    table("hall.sys", "hall.txt", 608, sizes[0]);
    table("grp.sys", "grp.txt", 320, sizes[1]);
    room(sizes[2]);
    log(sizes[3]);
    return 0;
}
