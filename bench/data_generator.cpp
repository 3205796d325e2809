#include "data_generator.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace sys2txt::bench {

std::optional<flavour> flavour_named(std::string_view name) noexcept
{
    if (name == "text") {
        return flavour::text;
    }
    if (name == "random") {
        return flavour::random;
    }
    return std::nullopt;
}

std::string_view name_of(flavour kind) noexcept { return kind == flavour::text ? "text" : "random"; }

// Lays fields one after another into a block, each made the way the flavour
// wants it. The layouts below follow the records field by field, so that in
// the text flavour every text field holds a text and every number a number.
class data_generator::writer {
public:
    writer(data_generator& source, std::span<unsigned char> block) noexcept : source_(source), block_(block) {}
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;
    writer(writer&&) = delete;
    writer& operator=(writer&&) = delete;
    ~writer() = default;

    // A 16-bit number: a quarter of them one digit, the rest spread over two
    // to four digits, as counters, flags and identifiers are in real records.
    void word()
    {
        const std::uint64_t kind = source_.below(100);
        const std::uint64_t bound = kind < 35 ? 0x10 : kind < 55 ? 0x100 : kind < 70 ? 0x1000 : 0x10000;
        put_le(source_.below(bound), 2);
    }

    // A signed byte: mostly small and positive, a fifth negative (four digits
    // once widened).
    void sbyte()
    {
        const std::uint64_t kind = source_.below(100);
        const std::uint64_t value = kind < 60 ? source_.below(0x10) : kind < 80 ? source_.below(0x80) : 0x80 + source_.below(0x80);
        put_le(value, 1);
    }

    // A 32-bit number, from one digit to eight.
    void dword()
    {
        const std::uint64_t kind = source_.below(100);
        const std::uint64_t bound = kind < 30   ? 0x10
                                    : kind < 50 ? 0x100
                                    : kind < 65 ? 0x10000
                                    : kind < 80 ? 0x1000000
                                                : 0x100000000;
        put_le(source_.below(bound), 4);
    }

    // A text of 0 to 16 letters (never more than width - 1), its NUL, and
    // zeros to the end of the field, as a cleared buffer leaves them.
    void text(std::size_t width)
    {
        static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ._-";
        const std::size_t longest = width - 1 < 16 ? width - 1 : 16;
        const std::size_t length = source_.below(10) == 0 ? 0 : 1 + static_cast<std::size_t>(source_.below(longest));
        for (std::size_t i = 0; i < width; ++i) {
            block_[at_ + i] = i < length ? static_cast<unsigned char>(letters[source_.below(letters.size())]) : 0;
        }
        at_ += width;
    }

    void sbytes(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            sbyte();
        }
    }
    void words(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            word();
        }
    }
    void triples(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            word();
            dword();
            word();
        }
    }

    [[nodiscard]] bool full() const noexcept { return at_ == block_.size(); }

private:
    void put_le(std::uint64_t value, std::size_t bytes)
    {
        for (std::size_t i = 0; i < bytes; ++i) {
            block_[at_ + i] = static_cast<unsigned char>(value >> (8U * i));
        }
        at_ += bytes;
    }

    data_generator& source_;
    std::span<unsigned char> block_;
    std::size_t at_ = 0;
};

data_generator::data_generator(flavour kind, std::uint64_t seed) noexcept : kind_(kind), state_(seed) {}

std::uint64_t data_generator::next() noexcept
{
    state_ += 0x9e3779b97f4a7c15U;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebU;
    return z ^ (z >> 31U);
}

std::uint64_t data_generator::below(std::uint64_t bound) noexcept
{
    // A remainder is biased by at most bound / 2^64, which no measurement of
    // the converter can see.
    return next() % bound;
}

void data_generator::fill_uniform(std::span<unsigned char> bytes) noexcept
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 8 == 0) {
            bits = next();
        }
        bytes[i] = static_cast<unsigned char>(bits >> (8U * (i % 8)));
    }
}

void data_generator::fill_hall(std::span<unsigned char, hall_size> table) noexcept
{
    if (kind_ == flavour::random) {
        fill_uniform(table);
        return;
    }
    writer out(*this, table);
    for (int entry = 0; entry < 16; ++entry) {
        out.text(20);
        out.word();
        out.sbytes(16);
    }
    assert(out.full());
}

void data_generator::fill_grp(std::span<unsigned char, grp_size> table) noexcept
{
    if (kind_ == flavour::random) {
        fill_uniform(table);
        return;
    }
    writer out(*this, table);
    for (int entry = 0; entry < 16; ++entry) {
        out.text(20);
    }
    assert(out.full());
}

void data_generator::fill_room_record(std::span<unsigned char, room_record_size> record) noexcept
{
    if (kind_ == flavour::random) {
        fill_uniform(record);
        return;
    }
    writer out(*this, record);
    out.word();
    out.sbyte();
    out.text(20);
    out.sbyte();
    out.text(64);
    out.triples(64);
    assert(out.full());
}

void data_generator::fill_log_record(std::span<unsigned char, log_record_size> record) noexcept
{
    if (kind_ == flavour::random) {
        fill_uniform(record);
        return;
    }
    writer out(*this, record);
    out.word();
    out.sbytes(2);
    out.words(2);
    out.text(20);
    out.text(20);
    out.text(20);
    out.words(64);
    out.sbytes(2);
    out.sbytes(16);  // the pair table
    out.dword();
    out.triples(32);
    assert(out.full());
}

namespace {

struct file_closer {
    void operator()(std::FILE* file) const noexcept { static_cast<void>(std::fclose(file)); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

[[noreturn]] void fail(const std::filesystem::path& file, int error)
{
    throw std::system_error(error, std::generic_category(), file.string());
}

file_ptr create(const std::filesystem::path& file)
{
    file_ptr out(std::fopen(file.c_str(), "wb"));
    if (!out) {
        fail(file, errno);
    }
    return out;
}

void put(std::FILE* out, std::span<const unsigned char> bytes, const std::filesystem::path& file)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        fail(file, errno != 0 ? errno : EIO);
    }
}

void finish(file_ptr out, const std::filesystem::path& file)
{
    if (std::fclose(out.release()) != 0) {
        fail(file, errno);
    }
}

}  // namespace

void write_data_set(const std::filesystem::path& directory, flavour kind, std::uint64_t seed, std::uint64_t log_records)
{
    std::filesystem::create_directories(directory);
    data_generator source(kind, seed);

    std::array<unsigned char, hall_size> hall{};
    source.fill_hall(hall);
    auto file = directory / "hall.sys";
    auto out = create(file);
    put(out.get(), hall, file);
    finish(std::move(out), file);

    std::array<unsigned char, grp_size> grp{};
    source.fill_grp(grp);
    file = directory / "grp.sys";
    out = create(file);
    put(out.get(), grp, file);
    finish(std::move(out), file);

    std::array<unsigned char, room_record_size> room{};
    file = directory / "room.sys";
    out = create(file);
    for (std::size_t r = 0; r < room_records; ++r) {
        source.fill_room_record(room);
        put(out.get(), room, file);
    }
    finish(std::move(out), file);

    // The log in chunks of records: a million records are 474 MB, which need
    // not be in memory at once.
    constexpr std::size_t chunk_records = 2048;
    std::vector<unsigned char> chunk(chunk_records * log_record_size);
    file = directory / "log.sys";
    out = create(file);
    for (std::uint64_t done = 0; done < log_records;) {
        const std::size_t count = log_records - done < chunk_records ? static_cast<std::size_t>(log_records - done) : chunk_records;
        for (std::size_t r = 0; r < count; ++r) {
            source.fill_log_record(std::span<unsigned char, log_record_size>(chunk.data() + r * log_record_size, log_record_size));
        }
        put(out.get(), std::span<const unsigned char>(chunk.data(), count * log_record_size), file);
        done += count;
    }
    finish(std::move(out), file);
}

}  // namespace sys2txt::bench
