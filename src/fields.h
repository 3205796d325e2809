// The field kinds of the data files, the two record shapes that recur in
// them, and how a field is found: by its place in the bytes of the block (a
// record, or a whole table) that one read request brought in.
//
// A block is one array of bytes, and every field is decoded from it with
// explicit little-endian loads, so nothing depends on the host's byte order
// or on how a compiler lays out a struct. A place is typed with the layout of
// its block: a field of one file's records cannot be taken from another's.
// A place also carries the field's name, given once where the layout declares
// it, so that a line can be traced back to the fields it was made from.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sys2txt {

// The four kinds of field, as a trace of a line names them.
enum class field_kind : unsigned char { word, sbyte, dword, text };

// Two bytes, little-endian, listed unsigned ("%x").
struct word {
    static constexpr std::size_t size = 2;
    static constexpr field_kind kind = field_kind::word;
    std::uint16_t stored;

    [[nodiscard]] static constexpr word load(const unsigned char* at) noexcept
    {
        return {static_cast<std::uint16_t>(at[0] | (at[1] << 8U))};
    }
    [[nodiscard]] constexpr std::uint16_t value() const noexcept { return stored; }
};

// One two's-complement byte. It is listed widened with its sign to 16 bits,
// so 0x80 gives ff80 and 0xff gives ffff: never the two digits of the byte,
// never the eight of a 32-bit widening.
struct sbyte {
    static constexpr std::size_t size = 1;
    static constexpr field_kind kind = field_kind::sbyte;
    unsigned char stored;

    [[nodiscard]] static constexpr sbyte load(const unsigned char* at) noexcept { return {at[0]}; }
    [[nodiscard]] constexpr std::uint16_t value() const noexcept
    {
        return static_cast<std::uint16_t>(stored < 0x80U ? stored : stored | 0xff00U);
    }
};

// Four bytes, little-endian, listed unsigned ("%lx").
struct dword {
    static constexpr std::size_t size = 4;
    static constexpr field_kind kind = field_kind::dword;
    std::uint32_t stored;

    [[nodiscard]] static constexpr dword load(const unsigned char* at) noexcept
    {
        return {static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8U) |
                (static_cast<std::uint32_t>(at[2]) << 16U) | (static_cast<std::uint32_t>(at[3]) << 24U)};
    }
    [[nodiscard]] constexpr std::uint32_t value() const noexcept { return stored; }
};

// A text as it is listed: from its first byte up to the first NUL, but never
// past the end of the block it lies in.
struct text_run {
    const unsigned char* first;
    const unsigned char* limit;
};

// A NUL-terminated text in a field N bytes wide. The width does not bound the
// listing: a field with no NUL runs on into the bytes that follow it in its
// block, so a text is taken with the rest of its block.
template <std::size_t N>
struct text {
    static constexpr std::size_t size = N;
    static constexpr field_kind kind = field_kind::text;
};

// Count fields of one kind, one after another.
template <class Kind, std::size_t Count>
struct array_of {
    static constexpr std::size_t size = Kind::size * Count;
    static constexpr std::size_t count = Count;
};

// A field's name as its layout declares it: the field, the element when it
// is one of an array, and when the field is a shape (a triple, a pair table),
// the part of the shape, with its own element. entries[3].word_a is
// {"entries", 3, "word_a"}; pairs.first[5] is {"pairs", -1, "first", 5}.
struct field_name {
    static constexpr int whole = -1;  // not an element of an array

    const char* field = nullptr;
    int element = whole;
    const char* part = nullptr;
    int part_element = whole;
};

// Where a field of kind Kind lies in a block laid out as Layout: its offset
// from the start of the block, and its name. Layout is a type with a `size`,
// the bytes of one block.
template <class Layout, class Kind>
struct place {
    std::size_t offset;
    field_name name;

    constexpr explicit place(std::size_t at, const char* field = nullptr) noexcept
        : offset(at), name{field, field_name::whole, nullptr, field_name::whole}
    {
    }
    constexpr place(std::size_t at, field_name called) noexcept : offset(at), name(called) {}

    // Where this field ends: the offset of the next one, if they are packed.
    [[nodiscard]] constexpr std::size_t end() const noexcept { return offset + Kind::size; }
};

// word_a, dword_a, word_b with no gap, listed as one line: 8 bytes.
struct triple {
    static constexpr std::size_t size = 8;
    static constexpr place<triple, word> word_a{0, "word_a"};
    static constexpr place<triple, dword> dword_a{2, "dword_a"};
    static constexpr place<triple, word> word_b{6, "word_b"};
};

// Two arrays of 8 sbytes, one after the other, listed as eight lines of
// first[j], second[j].
struct pair_table {
    static constexpr std::size_t size = 16;
    static constexpr std::size_t pairs = 8;
    static constexpr place<pair_table, array_of<sbyte, pairs>> first{0, "first"};
    static constexpr place<pair_table, array_of<sbyte, pairs>> second{pairs, "second"};
};

// A part of a shape that lies at `at` in its block: a field of that block.
template <class Layout, class Shape, class Kind>
[[nodiscard]] constexpr place<Layout, Kind> part_of(place<Layout, Shape> at, place<Shape, Kind> part) noexcept
{
    return {at.offset + part.offset, field_name{at.name.field, at.name.element, part.name.field, part.name.element}};
}

// Element i of an array field: of the field itself, or of the part of a shape
// that the array is.
template <class Layout, class Kind, std::size_t Count>
[[nodiscard]] constexpr place<Layout, Kind> element(place<Layout, array_of<Kind, Count>> array, std::size_t i) noexcept
{
    field_name name = array.name;
    if (name.part == nullptr) {
        name.element = static_cast<int>(i);
    } else {
        name.part_element = static_cast<int>(i);
    }
    return {array.offset + Kind::size * i, name};
}

// The two sbytes of pair j of a pair table.
template <class Layout>
[[nodiscard]] constexpr place<Layout, sbyte> first_of(place<Layout, pair_table> table, std::size_t j) noexcept
{
    return element(part_of(table, pair_table::first), j);
}
template <class Layout>
[[nodiscard]] constexpr place<Layout, sbyte> second_of(place<Layout, pair_table> table, std::size_t j) noexcept
{
    return element(part_of(table, pair_table::second), j);
}

// True when the fields follow one another from `start` with no gap, the
// last ends at `end`, and each has a name of its own: a layout states its
// places once and checks them here.
template <class... Places>
[[nodiscard]] consteval bool packed(std::size_t start, std::size_t end, Places... places)
{
    std::size_t at = start;
    if (!(((places.offset == at ? (at = places.end(), true) : false) && ...) && at == end)) {
        return false;
    }
    const std::array<const char*, sizeof...(Places)> names{places.name.field...};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names.at(i) == nullptr || std::string_view{names.at(i)}.empty()) {
            return false;
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (std::string_view{names.at(i)} == std::string_view{names.at(k)}) {
                return false;
            }
        }
    }
    return true;
}
static_assert(packed(0, triple::size, triple::word_a, triple::dword_a, triple::word_b));
static_assert(packed(0, pair_table::size, pair_table::first, pair_table::second));

// The bytes of one block as read, seen through its layout. It refers to them
// and copies nothing.
template <class Layout>
class block {
public:
    using layout = Layout;
    using bytes_type = std::span<const unsigned char, Layout::size>;

    constexpr explicit block(bytes_type bytes) noexcept : bytes_(bytes) {}

    template <class Kind>
    [[nodiscard]] constexpr Kind operator[](place<Layout, Kind> at) const noexcept
    {
        return Kind::load(bytes_.data() + at.offset);
    }

    // A text runs on, at most, to the end of its block.
    template <std::size_t N>
    [[nodiscard]] constexpr text_run operator[](place<Layout, text<N>> at) const noexcept
    {
        return {bytes_.data() + at.offset, bytes_.data() + bytes_.size()};
    }

private:
    bytes_type bytes_;
};

// A view of the bytes of a block laid out as Layout: the block itself, or
// another way to walk it (a trace) that takes the same places.
template <class Bytes, class Layout>
concept view_of = std::same_as<typename Bytes::layout, Layout>;

}  // namespace sys2txt
