// Writes the bundled sample data set, hall.sys, grp.sys, room.sys and log.sys,
// into the directory named by its one argument (the current directory
// without one). The content is fixed, so every run gives the same bytes; a
// test checks that they are still the files committed beside this source.
//
// The layouts are written out here byte offset by byte offset, on purpose
// apart from the program's own record structs, so that a layout mistake in
// the program cannot hide itself by being made in the samples too.
//
// Besides readable names the samples carry the values a listing has to get
// right: words from 0 to ffff, sbytes on both sides of 0x80, dwords of every
// length from 1 to 8 digits, texts that fill their field and run on into the
// bytes after it, an empty text, bytes after a NUL, and a CR LF inside a text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

using byte_list = std::array<std::uint8_t, 8>;

// One record or table as it lies on disk, built field by field at its offsets.
class block {
public:
    explicit block(std::size_t size) : bytes_(size, 0) {}

    void put_word(std::size_t at, std::uint16_t value)
    {
        bytes_.at(at) = static_cast<unsigned char>(value & 0xffU);
        bytes_.at(at + 1) = static_cast<unsigned char>(value >> 8U);
    }

    void put_byte(std::size_t at, std::uint8_t value) { bytes_.at(at) = value; }

    void put_dword(std::size_t at, std::uint32_t value)
    {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_.at(at + i) = static_cast<unsigned char>((value >> (8U * i)) & 0xffU);
        }
    }

    // A text of exactly `width` bytes is stored with no NUL: its listing runs
    // on into the field after it. The rest of the field stays zero.
    void put_text(std::size_t at, std::size_t width, std::string_view text)
    {
        if (text.size() > width) {
            throw std::length_error("sample text wider than its field");
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            bytes_.at(at + i) = static_cast<unsigned char>(text[i]);
        }
    }

    void put_pairs(std::size_t at, const byte_list& first, const byte_list& second)
    {
        for (std::size_t j = 0; j < 8; ++j) {
            put_byte(at + j, first.at(j));
            put_byte(at + 8 + j, second.at(j));
        }
    }

    // word_a, dword_a at +2 with no alignment gap, word_b at +6.
    void put_triple(std::size_t at, std::uint16_t word_a, std::uint32_t dword_a, std::uint16_t word_b)
    {
        put_word(at, word_a);
        put_dword(at + 2, dword_a);
        put_word(at + 6, word_b);
    }

    [[nodiscard]] std::span<const unsigned char> bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

// A value of exactly `digits` hex digits (1 to 8) drawn from `seed`, so that
// a listing shows every length of dword.
std::uint32_t dword_of_digits(unsigned digits, std::uint32_t seed)
{
    const std::uint32_t top = 1U + seed % 15U;
    const unsigned rest_bits = 4U * (digits - 1U);
    const std::uint32_t rest = rest_bits == 0U ? 0U : seed % (1U << rest_bits);
    return (top << rest_bits) | rest;
}

// Pair bytes for entries that were not written out by hand; they cross 0x80
// often enough to show both renderings of an sbyte.
std::uint8_t pair_byte(std::size_t entry, std::size_t j, unsigned scale, unsigned shift)
{
    return static_cast<std::uint8_t>((entry * scale + j * 29U + shift) & 0xffU);
}

// ---------------------------------------------------------------------------
// hall.sys: 16 entries of 38 bytes: text_a[20], word_a, then a pair table of
// first[8] and second[8].
constexpr std::size_t hall_entry_size = 38;

struct hall_entry {
    std::string_view name;
    std::uint16_t word_a;
};

block make_hall()
{
    const std::array<hall_entry, 16> entries{{
        {"Great Hall", 0x1234},
        {"Long Gallery", 0x0},
        {"North Hall", 0xffff},
        {"Chapel", 0x8000},
        {"Library", 0xa},
        // Twenty letters and no NUL: the listing runs on into word_a, whose
        // low byte is '!' and whose high byte ends the text.
        {"Hall of the Fourteen", 0x21},
        {"Armoury", 0x7fff},
        {"Kitchens", 0x100},
        {"Buttery", 0x3e8},
        {"Solar", 0x1},
        {"Gatehouse", 0xc0f},
        {"Stables", 0xfffe},
        {"", 0x0},  // an unused slot: an empty line, a zero and zero pairs
        {"Chapter House", 0x64},
        {"Undercroft", 0x1a},  // Ctrl-Z is data like any other byte
        {"Bell Tower", 0x7f},
    }};
    block table(entries.size() * hall_entry_size);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = i * hall_entry_size;
        const hall_entry& entry = entries.at(i);
        table.put_text(at, 20, entry.name);
        table.put_word(at + 20, entry.word_a);
        if (i == 0) {
            table.put_pairs(at + 22, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x80},
                            {0xff, 0x00, 0x7f, 0x10, 0x20, 0x30, 0x40, 0x50});
        } else if (!entry.name.empty()) {
            byte_list first{};
            byte_list second{};
            for (std::size_t j = 0; j < 8; ++j) {
                first.at(j) = pair_byte(i, j, 37U, 0x00U);
                second.at(j) = pair_byte(i, j, 53U, 0x80U);
            }
            table.put_pairs(at + 22, first, second);
        }
    }
    return table;
}

// ---------------------------------------------------------------------------
// grp.sys: 16 texts of 20 bytes.
block make_grp()
{
    const std::array<std::string_view, 16> names{
        "Wardens",
        "Scribes",
        "Stewards",
        "Keepers of the Keys.",  // twenty bytes, no NUL: runs on into "Porters"
        "Porters",
        "",                       // an empty line
        "Cooks\0Bakers"sv,        // what follows the NUL is not listed
        "Masons",
        "Carpenters",
        "Gardeners",
        "Grooms",
        "Bell ringers",
        "Night watch",
        "Messengers",
        "Lamplighters' Guild",   // nineteen bytes and the NUL: fills the field
        "Visitors and Guests.",  // no NUL, and the table ends with it
    };
    block table(names.size() * 20);
    for (std::size_t i = 0; i < names.size(); ++i) {
        table.put_text(i * 20, 20, names.at(i));
    }
    return table;
}

// ---------------------------------------------------------------------------
// room.sys: 64 records of 600 bytes: word_a at 0, byte_a at 2, text_a[20] at
// 3, byte_b at 23, text_b[64] at 24, and 64 triples at 88.
constexpr std::size_t room_size = 600;
constexpr std::size_t room_count = 64;

struct room {
    std::string_view name;
    std::string_view notes;
    std::uint16_t word_a;
    std::uint8_t byte_a;
    std::uint8_t byte_b;
    std::size_t entries_used;
};

constexpr std::size_t named_rooms = 8;

room room_at(std::size_t r)
{
    static constexpr std::array<room, named_rooms> named{{
        {"Entrance", "Stone floor, two benches and a lantern hook.", 0x1, 0x00, 0x05, 3},
        {"Guard Room", "Racks for eight pikes.", 0x12a, 0xfe, 0x05, 8},
        // Twenty bytes and no NUL, with byte_b a blank: line 1 runs on
        // through byte_b into text_b; line 2 still starts at text_b.
        {"Hall of Many Mirrors", "A long room lined with glass.", 0x2bc, 0x10, 0x20, 12},
        // A CR LF inside a text reaches the listing as it is stored.
        {"Scriptorium", "Two desks.\r\nInk on order.", 0x3e8, 0x80, 0x7f, 5},
        {"Larder", "Hams, cheeses, a barrel of apples.", 0x8000, 0x7f, 0x80, 64},
        {"Well Room", "Rope and bucket; the water is cold.", 0xffff, 0xff, 0x1a, 1},
        {"Map Room", "Charts of the coast.", 0x0, 0x81, 0xfe, 20},
        {"Attic", "", 0x40, 0x01, 0xff, 0},
    }};
    if (r < named.size()) {
        return named.at(r);
    }
    return {"", "", static_cast<std::uint16_t>((r * 0x3f1U) & 0xffffU), static_cast<std::uint8_t>((r * 0x25U) & 0xffU),
            static_cast<std::uint8_t>((r * 0x4bU + 0x80U) & 0xffU), 1 + (r * 13U) % 64U};
}

block make_room()
{
    block file(room_size * room_count);
    for (std::size_t r = 0; r < room_count; ++r) {
        const std::size_t at = r * room_size;
        room data = room_at(r);
        std::string name;
        std::string notes;
        if (r >= named_rooms) {
            // The rooms past the named ones are numbered store rooms.
            name = "Store Room " + std::to_string(r);
            notes = "Crates and barrels, aisle " + std::to_string(r - named_rooms + 1) + ".";
            data.name = name;
            data.notes = notes;
        }
        file.put_word(at, data.word_a);
        file.put_byte(at + 2, data.byte_a);
        file.put_text(at + 3, 20, data.name);
        file.put_byte(at + 23, data.byte_b);
        file.put_text(at + 24, 64, data.notes);
        // The slots past entries_used stay zero and list as "0 0 0".
        for (std::size_t n = 0; n < data.entries_used; ++n) {
            const auto digits = static_cast<unsigned>((r + n) % 8 + 1);
            const auto seed = static_cast<std::uint32_t>((r + 1) * 0x2f0b1c37U + (n + 1) * 0x9e3779b9U);
            file.put_triple(at + 88 + 8 * n, static_cast<std::uint16_t>((r << 8U) | (n + 1)),
                            dword_of_digits(digits, seed), static_cast<std::uint16_t>((n * 0x9e5U + r * 0x3bU) & 0xffffU));
        }
    }
    return file;
}

// ---------------------------------------------------------------------------
// log.sys: records of 474 bytes: word_a at 0, byte_a at 2, byte_b at 3,
// word_b at 4, word_c at 6, text_a/b/c[20] at 8, 28, 48, 64 words at 68,
// byte_c at 196, byte_d at 197, a pair table at 198, dword_a at 214 and 32
// triples at 218.
constexpr std::size_t log_size = 474;

struct log_entry {
    std::string_view text_a;
    std::string_view text_b;
    std::string_view text_c;
    std::uint16_t word_a;
    std::uint8_t byte_a;
    std::uint8_t byte_b;
    std::uint16_t word_b;
    std::uint16_t word_c;
    std::uint32_t dword_a;
    std::uint8_t byte_c;
    std::uint8_t byte_d;
};

block make_log()
{
    const std::array<log_entry, 4> entries{{
        {"Day 1, morning", "Gate opened", "by the porter", 0x1, 0xfe, 0x02, 0x0, 0xabc, 0x100, 0x00, 0x7f},
        {"Day 1, evening", "Lamps lit", "in the Great Hall", 0x2, 0x80, 0x7f, 0x12, 0x345, 0x102, 0x80, 0xff},
        // text_a fills its field and runs on into text_b ("Ed"); text_c
        // fills its field and runs on into the first word of the list.
        {"Visitor at the gate:", "Ed", "Escorted to the Hall", 0xffff, 0xff, 0x00, 0x8000, 0x7fff, 0xffffffff, 0x01,
         0xfe},
        {"Day 3", "", "Stores counted", 0x1a, 0x1a, 0x81, 0x1, 0xfffe, 0x0, 0x40, 0xc0},
    }};
    block file(entries.size() * log_size);
    for (std::size_t r = 0; r < entries.size(); ++r) {
        const std::size_t at = r * log_size;
        const log_entry& entry = entries.at(r);
        file.put_word(at, entry.word_a);
        file.put_byte(at + 2, entry.byte_a);
        file.put_byte(at + 3, entry.byte_b);
        file.put_word(at + 4, entry.word_b);
        file.put_word(at + 6, entry.word_c);
        file.put_text(at + 8, 20, entry.text_a);
        file.put_text(at + 28, 20, entry.text_b);
        file.put_text(at + 48, 20, entry.text_c);
        for (std::size_t k = 0; k < 64; ++k) {
            // Sparse in the last record: only its first sixteen words are set.
            const bool set = r + 1 < entries.size() || k < 16;
            const auto value = static_cast<std::uint16_t>((k * k * 0x3bU + r * 0x1111U) & 0xffffU);
            file.put_word(at + 68 + 2 * k, set ? value : std::uint16_t{0});
        }
        if (r == 2) {
            file.put_word(at + 68, 0x2e);  // '.' and a NUL: text_c ends "Hall."
        }
        file.put_byte(at + 196, entry.byte_c);
        file.put_byte(at + 197, entry.byte_d);
        if (r == 0) {
            file.put_pairs(at + 198, {0x01, 0x80, 0x7f, 0x00, 0xff, 0x10, 0x20, 0x30},
                           {0xff, 0x7f, 0x00, 0x80, 0x01, 0x11, 0x21, 0x31});
        } else {
            byte_list first{};
            byte_list second{};
            for (std::size_t j = 0; j < 8; ++j) {
                first.at(j) = pair_byte(r, j, 71U, 0x40U);
                second.at(j) = pair_byte(r, j, 97U, 0xc0U);
            }
            file.put_pairs(at + 198, first, second);
        }
        file.put_dword(at + 214, entry.dword_a);
        for (std::size_t m = 0; m < 32; ++m) {
            const auto digits = static_cast<unsigned>((r * 3 + m) % 8 + 1);
            const auto seed = static_cast<std::uint32_t>((r + 7) * 0x6b43a9b5U + (m + 1) * 0x85ebca6bU);
            file.put_triple(at + 218 + 8 * m, static_cast<std::uint16_t>((m * 0x1f3U + r) & 0xffffU),
                            dword_of_digits(digits, seed), static_cast<std::uint16_t>((0xffffU - m * 0x801U) & 0xffffU));
        }
    }
    return file;
}

bool write_file(const std::filesystem::path& path, const block& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto bytes = content.bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "make_samples: cannot write " << path.string() << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::span<char*> args(argv, static_cast<std::size_t>(argc));
    const std::filesystem::path directory = args.size() > 1 ? args[1] : ".";
    const bool written = write_file(directory / "hall.sys", make_hall()) &&
                         write_file(directory / "grp.sys", make_grp()) &&
                         write_file(directory / "room.sys", make_room()) && write_file(directory / "log.sys", make_log());
    return written ? 0 : 1;
}
