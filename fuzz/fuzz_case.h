// How the fuzzer reads its input: which data files the directory holds and
// their bytes, which text files an earlier run left behind, and at most one
// fault of the file services. The layout is fixed, so that a saved corpus
// keeps its meaning; make_corpus writes its seeds through encode().
//
// An input, byte by byte (a byte past the end of the input counts as 0):
//
//   0       bits 0-3: hall.sys, grp.sys, room.sys, log.sys are present
//           bits 4-7: hall.txt, grp.txt, room.txt, log.txt were left by an
//           earlier run
//   1-8     the length of each data file, 16 bits little-endian, in that
//           order; for log.sys a word below 0xc000 counts modulo 4096 (at
//           most eight records and part of a ninth), and from 0xc000 up four
//           bytes a unit (up to 65,532 bytes, 138 records)
//   9       the fault: its kind is this byte modulo 8 (fault_kind); a short
//           read with bit 3 set (11 modulo 16) is read_in_pieces instead
//   10      the file it strikes, modulo 4: a data file for an open or read
//           fault, a text file for a create, write-out or close fault
//   11      the read or write request it strikes, counted from 0
//   12-13   for a short read or write-out: the bytes it still delivers or
//           takes, 16 bits little-endian; for reads in pieces, the size of a
//           piece is this modulo 608, plus 1
//   14-     for each data file in turn: a pattern length n, 16 bits
//           little-endian, then n bytes (fewer when the input ends first).
//           The file is its pattern repeated up to its length; a file with
//           an empty pattern is all zero bytes.
//
// The lengths reach 65,535 bytes, past the 38,400 of a whole room.sys, while
// the input itself stays small. Most logs are short: a log's records all take
// the same paths through the conversion, so a long one costs time that is
// better spent on other inputs, and a quarter of the words still reach the
// longest logs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sys2txt::fuzzing {

inline constexpr std::size_t file_count = 4;
inline constexpr std::array<const char*, file_count> data_names{"hall.sys", "grp.sys", "room.sys", "log.sys"};
inline constexpr std::array<const char*, file_count> text_names{"hall.txt", "grp.txt", "room.txt", "log.txt"};

enum class fault_kind : std::uint8_t {
    none,
    open_refused,    // the data file cannot be opened
    read_fails,      // the read request returns -1
    read_short,      // the read request delivers at most `amount` bytes
    create_refused,  // the text file cannot be created
    write_fails,     // the write-out returns -1 and the file takes nothing
    write_short,     // the write-out takes only `amount` bytes
    close_fails,     // the text file cannot be closed
    read_in_pieces,  // every read request on the data file delivers at most
                     // `amount` bytes, as a pipe may: never its end
};

struct recipe {
    std::array<bool, file_count> present{};
    std::array<bool, file_count> old_text{};
    std::array<std::uint16_t, file_count> length{};
    fault_kind fault = fault_kind::none;
    std::uint8_t fault_file = 0;
    std::uint8_t fault_request = 0;
    std::uint16_t fault_amount = 0;
    std::array<std::string, file_count> pattern;
};

[[nodiscard]] recipe decode(std::span<const std::uint8_t> input);
// Throws std::invalid_argument for what no input gives: a log length above
// 4,095 that is no multiple of 4, a read piece of 0 or more than 608 bytes.
[[nodiscard]] std::string encode(const recipe& wanted);

// The bytes of data file `index`, or nullopt when it is missing.
[[nodiscard]] std::optional<std::string> data_file(const recipe& from, std::size_t index);

// What an earlier run is taken to have left in a text file.
[[nodiscard]] std::string old_contents(std::size_t index);

}  // namespace sys2txt::fuzzing
