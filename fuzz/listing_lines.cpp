// Every line literal of the four listings, through the line API exactly as
// the dumps call it: write_line and its pair and triple forms for hall, grp
// and room, rendering in place for log.
#include "listing_lines.h"

#include "line_writer.h"

#include <cstring>

namespace sys2txt::fuzzing {

namespace {

// The fields of a line, copied out of the block into the program's own field
// kinds (alignment 1, so any offset will do).
class fields {
public:
    fields(std::span<const unsigned char> block, std::size_t at) : block_(block), at_(at) {}

    template <class Field>
    Field next()
    {
        Field value{};
        std::memcpy(&value, block_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }

    [[nodiscard]] text_run text() const { return {block_.data() + at_, block_.data() + block_.size()}; }

private:
    std::span<const unsigned char> block_;
    std::size_t at_;
};

// In place, as the log listing renders its lines.
template <class Render>
void write_in_place(text_file& out, Render render)
{
    out.commit(render(out.reserve()));
}

}  // namespace

void write_listing_line(text_file& out, listing_line line, std::span<const unsigned char> block, std::size_t at)
{
    fields in(block, at);
    switch (line) {
    case listing_line::hall_text:
    case listing_line::grp_text:
    case listing_line::room_text:
        write_line(out, "%s\r\n", in.text());
        break;
    case listing_line::hall_word:
        write_line(out, "%x\r\n", in.next<word>());
        break;
    case listing_line::hall_pairs:
        write_pairs(out, " %x %x\r\n", in.next<pair_table>());
        break;
    case listing_line::room_numbers: {
        const auto word_a = in.next<word>();
        const auto byte_a = in.next<sbyte>();
        write_line(out, "%x %x %x\r\n", word_a, byte_a, in.next<sbyte>());
        break;
    }
    case listing_line::room_triple:
        write_triple(out, in.next<triple>());
        break;
    case listing_line::log_text:
    case listing_line::log_numbers:
    case listing_line::log_sbyte:
    case listing_line::log_pairs:
    case listing_line::log_word:
    case listing_line::log_triple:
        write_in_place(out, [&](unsigned char* to) { return render_listing_line(to, line, block, at); });
        break;
    }
}

unsigned char* render_listing_line(unsigned char* to, listing_line line, std::span<const unsigned char> block,
                                   std::size_t at)
{
    fields in(block, at);
    switch (line) {
    case listing_line::hall_text:
    case listing_line::grp_text:
    case listing_line::room_text:
    case listing_line::log_text:
        return render_line(to, "%s\r\n", in.text());
    case listing_line::hall_word:
    case listing_line::log_word:
        return render_line(to, "%x\r\n", in.next<word>());
    case listing_line::hall_pairs:
        return render_pairs(to, " %x %x\r\n", in.next<pair_table>());
    case listing_line::room_numbers: {
        const auto word_a = in.next<word>();
        const auto byte_a = in.next<sbyte>();
        return render_line(to, "%x %x %x\r\n", word_a, byte_a, in.next<sbyte>());
    }
    case listing_line::room_triple:
    case listing_line::log_triple:
        return render_triple(to, in.next<triple>());
    case listing_line::log_numbers: {
        const auto word_a = in.next<word>();
        const auto byte_a = in.next<sbyte>();
        const auto byte_b = in.next<sbyte>();
        const auto word_b = in.next<word>();
        const auto word_c = in.next<word>();
        return render_line(to, "%x %x %x %x %x %lx\r\n", word_a, byte_a, byte_b, word_b, word_c, in.next<dword>());
    }
    case listing_line::log_sbyte:
        return render_line(to, "%x\r\n", in.next<sbyte>());
    case listing_line::log_pairs:
        return render_pairs(to, "%x %x\r\n", in.next<pair_table>());
    }
    return to;
}

}  // namespace sys2txt::fuzzing
