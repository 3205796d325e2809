#include "reference_model.h"

#include "test_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace sys2txt::testing {

namespace {

// One record or table, read by offset. The fields are read byte by byte and
// put together by arithmetic, not through the program's field types.
class block {
public:
    explicit block(std::string_view bytes) : bytes_(bytes) {}

    [[nodiscard]] unsigned byte_at(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
    [[nodiscard]] unsigned word_at(std::size_t at) const { return byte_at(at) | byte_at(at + 1) << 8U; }
    [[nodiscard]] std::uint32_t dword_at(std::size_t at) const
    {
        return static_cast<std::uint32_t>(word_at(at)) | static_cast<std::uint32_t>(word_at(at + 2)) << 16U;
    }
    // A signed byte as a 16-bit value: through int8_t and int16_t, by the book.
    [[nodiscard]] unsigned sbyte_at(std::size_t at) const
    {
        const auto narrow = static_cast<std::int8_t>(byte_at(at));
        return static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int16_t>(narrow)));
    }
    // Up to the first NUL, or to the end of the block when there is none.
    [[nodiscard]] std::string_view text_at(std::size_t at) const
    {
        const std::string_view rest = bytes_.substr(at);
        return rest.substr(0, rest.find('\0'));
    }

private:
    std::string_view bytes_;
};

// Appends one line to a listing: values in hexadecimal as std::to_chars gives
// them, texts as they are, one blank between items, then CR LF. The line is
// put together in a buffer of its own and appended whole.
class line_builder {
public:
    // line_ is left uninitialised: only the bytes written are appended, and
    // clearing it for every line took a tenth of the fuzzer's time.
    explicit line_builder(std::string& out, std::string_view lead = {}) : out_(out)  // NOLINT(cppcoreguidelines-pro-type-member-init)
    {
        add(lead);
    }
    line_builder(const line_builder&) = delete;
    line_builder& operator=(const line_builder&) = delete;
    line_builder(line_builder&&) = delete;
    line_builder& operator=(line_builder&&) = delete;
    ~line_builder()
    {
        add("\r\n");
        out_.append(line_.data(), size_);
    }

    line_builder& hex(std::uint32_t value)
    {
        separate();
        // Room for eight digits is kept, so this cannot fail.
        size_ = static_cast<std::size_t>(std::to_chars(line_.data() + size_, line_.data() + size_ + 8, value, 16).ptr -
                                         line_.data());
        return *this;
    }

    line_builder& item(std::string_view text)
    {
        separate();
        add(text);
        return *this;
    }

private:
    void separate()
    {
        if (!first_) {
            add(" ");
        }
        first_ = false;
    }

    void add(std::string_view bytes)
    {
        bytes.copy(line_.data() + size_, bytes.size());
        size_ += bytes.size();
    }

    std::string& out_;
    // The longest line is a text that runs on to the end of a table: at most
    // 608 bytes, then CR LF.
    std::array<char, 640> line_;
    std::size_t size_ = 0;
    bool first_ = true;
};

void add_triple(std::string& out, const block& rec, std::size_t at)
{
    line_builder(out).hex(rec.word_at(at)).hex(rec.dword_at(at + 2)).hex(rec.word_at(at + 6));
}

void require_bytes(std::string_view bytes, std::size_t size)
{
    if (bytes.size() < size) {
        throw std::invalid_argument("the reference model needs whole records to list");
    }
}

}  // namespace

void append_hall(std::string& out, std::string_view bytes)
{
    require_bytes(bytes, hall_size);
    const block table(bytes.substr(0, hall_size));
    for (std::size_t i = 0; i < hall_entries; ++i) {
        const std::size_t entry = hall_entry_size * i;
        line_builder(out).item(table.text_at(entry));
        line_builder(out).hex(table.word_at(entry + 20));
        for (std::size_t j = 0; j < 8; ++j) {
            line_builder(out, " ").hex(table.sbyte_at(entry + 22 + j)).hex(table.sbyte_at(entry + 30 + j));
        }
    }
}

void append_grp(std::string& out, std::string_view bytes)
{
    require_bytes(bytes, grp_size);
    const block table(bytes.substr(0, grp_size));
    for (std::size_t i = 0; i < grp_entries; ++i) {
        line_builder(out).item(table.text_at(grp_entry_size * i));
    }
}

void append_room_records(std::string& out, std::string_view bytes, std::size_t records)
{
    require_bytes(bytes, room_size * records);
    for (std::size_t r = 0; r < records; ++r) {
        const block rec(bytes.substr(room_size * r, room_size));
        line_builder(out).item(rec.text_at(3));
        line_builder(out).item(rec.text_at(24));
        line_builder(out).hex(rec.word_at(0)).hex(rec.sbyte_at(2)).hex(rec.sbyte_at(23));
        for (std::size_t n = 0; n < 64; ++n) {
            add_triple(out, rec, 88 + 8 * n);
        }
    }
}

void append_log_records(std::string& out, std::string_view bytes, std::size_t records)
{
    require_bytes(bytes, log_size * records);
    for (std::size_t r = 0; r < records; ++r) {
        const block rec(bytes.substr(log_size * r, log_size));
        line_builder(out).item(rec.text_at(8));
        line_builder(out).item(rec.text_at(28));
        line_builder(out).item(rec.text_at(48));
        line_builder(out)
            .hex(rec.word_at(0))
            .hex(rec.sbyte_at(2))
            .hex(rec.sbyte_at(3))
            .hex(rec.word_at(4))
            .hex(rec.word_at(6))
            .hex(rec.dword_at(214));
        line_builder(out).hex(rec.sbyte_at(196));
        line_builder(out).hex(rec.sbyte_at(197));
        for (std::size_t j = 0; j < 8; ++j) {
            line_builder(out).hex(rec.sbyte_at(198 + j)).hex(rec.sbyte_at(206 + j));
        }
        for (std::size_t k = 0; k < 64; ++k) {
            line_builder(out).hex(rec.word_at(68 + 2 * k));
        }
        for (std::size_t m = 0; m < 32; ++m) {
            add_triple(out, rec, 218 + 8 * m);
        }
    }
}

std::string reference_hall(const std::string& bytes)
{
    std::string out;
    append_hall(out, bytes);
    return out;
}

std::string reference_grp(const std::string& bytes)
{
    std::string out;
    append_grp(out, bytes);
    return out;
}

std::string reference_room_records(const std::string& bytes, std::size_t records)
{
    std::string out;
    append_room_records(out, bytes, records);
    return out;
}

std::string reference_log_records(const std::string& bytes, std::size_t records)
{
    std::string out;
    append_log_records(out, bytes, records);
    return out;
}

void reference_run(const data_set& data, expected_run& run)
{
    run.error_output.clear();
    run.status = 0;
    // Entries that stay untouched are reset; a listing of an earlier call keeps its memory.
    std::array<std::optional<std::string>*, 4> listing{&run.listings["hall.txt"], &run.listings["grp.txt"],
                                                       &run.listings["room.txt"], &run.listings["log.txt"]};
    const auto start = [&listing](std::size_t index) -> std::string& {
        std::optional<std::string>& text = *listing.at(index);
        if (!text) {
            text.emplace();
        }
        text->clear();
        return *text;
    };
    std::size_t reached = 0;
    const auto fail = [&](const char* message) {
        run.error_output = message;
        run.status = 1;
        for (std::size_t i = reached; i < listing.size(); ++i) {
            listing.at(i)->reset();
        }
    };

    if (!data.hall) {
        return fail("No hall.sys\r\n");
    }
    if (data.hall->size() < hall_size) {
        return fail("hall.sys bad\r\n");
    }
    append_hall(start(0), *data.hall);
    reached = 1;

    if (!data.grp) {
        return fail("No grp.sys\r\n");
    }
    if (data.grp->size() < grp_size) {
        return fail("grp.sys bad\r\n");
    }
    append_grp(start(1), *data.grp);
    reached = 2;

    if (!data.room) {
        return fail("No room.sys\r\n");
    }
    const std::size_t rooms = std::min(data.room->size() / room_size, room_count);
    append_room_records(start(2), *data.room, rooms);
    reached = 3;
    if (rooms < room_count) {
        return fail("Cannot reade room.sys\r\n");
    }

    if (!data.log) {
        return fail("No log.sys\r\n");
    }
    append_log_records(start(3), *data.log, data.log->size() / log_size);
}

expected_run reference_run(const data_set& data)
{
    expected_run run;
    reference_run(data, run);
    return run;
}

}  // namespace sys2txt::testing
