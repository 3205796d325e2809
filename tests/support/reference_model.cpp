#include "reference_model.h"

#include "test_data.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace sys2txt::testing {

namespace {

unsigned byte_at(const std::string& block, std::size_t at) { return static_cast<unsigned char>(block.at(at)); }

unsigned word_at(const std::string& block, std::size_t at) { return byte_at(block, at) | byte_at(block, at + 1) << 8U; }

unsigned long dword_at(const std::string& block, std::size_t at)
{
    return static_cast<unsigned long>(word_at(block, at)) | static_cast<unsigned long>(word_at(block, at + 2)) << 16U;
}

// A signed byte as a 16-bit value: through int8_t and int16_t, by the book.
unsigned sbyte_at(const std::string& block, std::size_t at)
{
    const auto narrow = static_cast<signed char>(byte_at(block, at));
    return static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(narrow)));
}

std::string text_at(const std::string& block, std::size_t at)
{
    const std::size_t nul = block.find('\0', at);
    return block.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
}

std::string hex(unsigned long value)
{
    char digits[20];
    // The C library's own "%lx" is the oracle, whatever the program renders with.
    const int length = std::snprintf(digits, sizeof digits, "%lx", value);
    return {digits, static_cast<std::size_t>(length)};
}

// One line: the items separated by single blanks, then CR LF.
void add_line(std::string& out, std::initializer_list<std::string> items, const char* lead = "")
{
    out.append(lead);
    const char* separator = "";
    for (const std::string& item : items) {
        out.append(separator).append(item);
        separator = " ";
    }
    out.append("\r\n");
}

void add_triple(std::string& out, const std::string& block, std::size_t at)
{
    add_line(out, {hex(word_at(block, at)), hex(dword_at(block, at + 2)), hex(word_at(block, at + 6))});
}


}  // namespace

std::string reference_hall(const std::string& bytes)
{
    const std::string table = bytes.substr(0, hall_size);
    std::string out;
    for (std::size_t i = 0; i < hall_entries; ++i) {
        const std::size_t entry = hall_entry_size * i;
        add_line(out, {text_at(table, entry)});
        add_line(out, {hex(word_at(table, entry + 20))});
        for (std::size_t j = 0; j < 8; ++j) {
            add_line(out, {hex(sbyte_at(table, entry + 22 + j)), hex(sbyte_at(table, entry + 30 + j))}, " ");
        }
    }
    return out;
}

std::string reference_grp(const std::string& bytes)
{
    const std::string table = bytes.substr(0, grp_size);
    std::string out;
    for (std::size_t i = 0; i < grp_entries; ++i) {
        add_line(out, {text_at(table, grp_entry_size * i)});
    }
    return out;
}

std::string reference_room_records(const std::string& bytes, std::size_t records)
{
    std::string out;
    for (std::size_t r = 0; r < records; ++r) {
        const std::string rec = bytes.substr(room_size * r, room_size);
        add_line(out, {text_at(rec, 3)});
        add_line(out, {text_at(rec, 24)});
        add_line(out, {hex(word_at(rec, 0)), hex(sbyte_at(rec, 2)), hex(sbyte_at(rec, 23))});
        for (std::size_t n = 0; n < 64; ++n) {
            add_triple(out, rec, 88 + 8 * n);
        }
    }
    return out;
}

std::string reference_log_records(const std::string& bytes, std::size_t records)
{
    std::string out;
    for (std::size_t r = 0; r < records; ++r) {
        const std::string rec = bytes.substr(log_size * r, log_size);
        add_line(out, {text_at(rec, 8)});
        add_line(out, {text_at(rec, 28)});
        add_line(out, {text_at(rec, 48)});
        add_line(out, {hex(word_at(rec, 0)), hex(sbyte_at(rec, 2)), hex(sbyte_at(rec, 3)), hex(word_at(rec, 4)),
                       hex(word_at(rec, 6)), hex(dword_at(rec, 214))});
        add_line(out, {hex(sbyte_at(rec, 196))});
        add_line(out, {hex(sbyte_at(rec, 197))});
        for (std::size_t j = 0; j < 8; ++j) {
            add_line(out, {hex(sbyte_at(rec, 198 + j)), hex(sbyte_at(rec, 206 + j))});
        }
        for (std::size_t k = 0; k < 64; ++k) {
            add_line(out, {hex(word_at(rec, 68 + 2 * k))});
        }
        for (std::size_t m = 0; m < 32; ++m) {
            add_triple(out, rec, 218 + 8 * m);
        }
    }
    return out;
}

expected_run reference_run(const data_set& data)
{
    expected_run run;
    for (const char* name : {"hall.txt", "grp.txt", "room.txt", "log.txt"}) {
        run.listings[name] = std::nullopt;
    }
    const auto fail = [&run](const char* message) {
        run.error_output = message;
        run.status = 1;
        return run;
    };

    if (!data.hall) {
        return fail("No hall.sys\r\n");
    }
    if (data.hall->size() < hall_size) {
        return fail("hall.sys bad\r\n");
    }
    run.listings["hall.txt"] = reference_hall(*data.hall);

    if (!data.grp) {
        return fail("No grp.sys\r\n");
    }
    if (data.grp->size() < grp_size) {
        return fail("grp.sys bad\r\n");
    }
    run.listings["grp.txt"] = reference_grp(*data.grp);

    if (!data.room) {
        return fail("No room.sys\r\n");
    }
    const std::size_t rooms = std::min(data.room->size() / room_size, room_count);
    run.listings["room.txt"] = reference_room_records(*data.room, rooms);
    if (rooms < room_count) {
        return fail("Cannot reade room.sys\r\n");
    }

    if (!data.log) {
        return fail("No log.sys\r\n");
    }
    run.listings["log.txt"] = reference_log_records(*data.log, data.log->size() / log_size);
    return run;
}

}  // namespace sys2txt::testing
