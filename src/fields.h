// The field kinds of the data files, the two record shapes that recur in
// them, and how a field is found: by its place in the bytes of the block (a
// record, or a whole table) that one read request brought in.
//
// A block is one array of bytes, and every field is decoded from it with
// explicit little-endian loads, so nothing depends on the host's byte order
// or on how a compiler lays out a struct. A place is typed with the layout of
// its block: a field of one file's records cannot be taken from another's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sys2txt {

// Two bytes, little-endian, listed unsigned ("%x").
struct word {
    static constexpr std::size_t size = 2;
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
};

// word_a, dword_a, word_b with no gap, listed as one line: 8 bytes.
struct triple {
    static constexpr std::size_t size = 8;
    word word_a;
    dword dword_a;
    word word_b;

    [[nodiscard]] static constexpr triple load(const unsigned char* at) noexcept
    {
        return {word::load(at), dword::load(at + 2), word::load(at + 6)};
    }
};

// Two arrays of 8 sbytes, one after the other, listed as eight lines of
// first[j], second[j].
struct pair_table {
    static constexpr std::size_t size = 16;
    static constexpr std::size_t pairs = 8;
};

// Count fields of one kind, one after another.
template <class Kind, std::size_t Count>
struct array_of {
    static constexpr std::size_t size = Kind::size * Count;
    static constexpr std::size_t count = Count;
};

// Where a field of kind Kind lies in a block laid out as Layout: its offset
// from the start of the block. Layout is a type with a `size`, the bytes of
// one block.
template <class Layout, class Kind>
struct place {
    std::size_t offset;

    // Where this field ends: the offset of the next one, if they are packed.
    [[nodiscard]] constexpr std::size_t end() const noexcept { return offset + Kind::size; }
};

// Element i of an array field.
template <class Layout, class Kind, std::size_t Count>
[[nodiscard]] constexpr place<Layout, Kind> element(place<Layout, array_of<Kind, Count>> array, std::size_t i) noexcept
{
    return {array.offset + Kind::size * i};
}

// The two sbytes of pair j of a pair table.
template <class Layout>
[[nodiscard]] constexpr place<Layout, sbyte> first_of(place<Layout, pair_table> table, std::size_t j) noexcept
{
    return {table.offset + j};
}
template <class Layout>
[[nodiscard]] constexpr place<Layout, sbyte> second_of(place<Layout, pair_table> table, std::size_t j) noexcept
{
    return {table.offset + pair_table::pairs + j};
}

// True when the fields follow one another from `start` with no gap and the
// last ends at `end`: a layout states its places once and checks them here.
template <class... Places>
[[nodiscard]] consteval bool packed(std::size_t start, std::size_t end, Places... places)
{
    std::size_t at = start;
    return ((places.offset == at ? (at = places.end(), true) : false) && ...) && at == end;
}

// The bytes of one block as read, seen through its layout. It refers to them
// and copies nothing.
template <class Layout>
class block {
public:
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

}  // namespace sys2txt
