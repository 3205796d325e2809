// Data sets for measuring sys2txt: the four .sys files of any log length,
// the same bytes for the same seed on every machine.
//
// Two flavours. "text" looks like real data: texts are short and ended by a
// NUL, numbers are a mix of small and large values, so digit counts vary from
// field to field. "random" is uniform bytes: most texts find no NUL in their
// field and run on through the record, and nearly every number takes all its
// digits, which makes the listing about twice as long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace sys2txt::bench {

enum class flavour : unsigned char { text, random };

[[nodiscard]] std::optional<flavour> flavour_named(std::string_view name) noexcept;
[[nodiscard]] std::string_view name_of(flavour kind) noexcept;

// The sizes of the files and records, as the converter reads them.
inline constexpr std::size_t hall_size = 608;
inline constexpr std::size_t grp_size = 320;
inline constexpr std::size_t room_record_size = 600;
inline constexpr std::size_t room_records = 64;
inline constexpr std::size_t log_record_size = 474;

// Fills blocks with the bytes of one flavour, in a sequence fixed by the seed.
class data_generator {
public:
    data_generator(flavour kind, std::uint64_t seed) noexcept;

    void fill_hall(std::span<unsigned char, hall_size> table) noexcept;
    void fill_grp(std::span<unsigned char, grp_size> table) noexcept;
    void fill_room_record(std::span<unsigned char, room_record_size> record) noexcept;
    void fill_log_record(std::span<unsigned char, log_record_size> record) noexcept;

private:
    class writer;

    // splitmix64: tiny, fast, and the same sequence everywhere, unlike the
    // distributions of <random>, whose results differ between libraries.
    std::uint64_t next() noexcept;
    std::uint64_t below(std::uint64_t bound) noexcept;
    void fill_uniform(std::span<unsigned char> bytes) noexcept;

    flavour kind_;
    std::uint64_t state_;
};

// Writes hall.sys, grp.sys, room.sys and a log.sys of log_records records
// into directory (created if missing). Throws std::system_error on failure.
void write_data_set(const std::filesystem::path& directory, flavour kind, std::uint64_t seed,
                    std::uint64_t log_records);

}  // namespace sys2txt::bench
