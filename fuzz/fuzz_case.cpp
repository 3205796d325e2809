/*
 * Converts between the fuzzer's raw input bytes and a recipe, and builds a run's files from a
 * recipe. decode reads through a reader that yields 0 past the end of the input, so any input,
 * even an empty one, gives a full recipe. encode writes the same fixed layout, undoing the
 * mappings of the log length and the piece size, and throws for values decode never produces.
 * data_file and old_contents then give the bytes of the data files and of the earlier text files.
 */
#include "fuzz_case.h"

#include <algorithm>
#include <stdexcept>

namespace sys2txt::fuzzing {

namespace {

// The fixed part before the patterns: 1 flag byte, 4 length words, 3 fault bytes and the amount
// word, 1+8+3+2 = 14.
constexpr std::size_t header_size = 14;
constexpr std::size_t log_index = 3;
constexpr unsigned fault_byte_kinds = 8;  // the kinds up to close_fails
constexpr unsigned in_pieces_bit = 8;     // turns a short read into reads in pieces
constexpr unsigned most_piece = 608;      // a whole table: pieces of 1 to 608 bytes
constexpr unsigned long_log = 0xc000;   // from here a log length counts in units of
constexpr unsigned long_log_unit = 4;   // this many bytes
constexpr unsigned short_log = 0x1000;  // and below it modulo this

std::uint16_t log_length(std::uint16_t stored)
{
    // For example, a stored 0x1234 gives 0x234 (564 bytes), and a stored 0xc010 gives 16 units of
    // 4, so 64 bytes.
    return static_cast<std::uint16_t>(stored < long_log ? stored % short_log : (stored - long_log) * long_log_unit);
}

std::uint16_t stored_log_length(std::uint16_t length)
{
    // Lengths below 4096 are stored as they are; 5000 becomes 0xc000 + 1250, and 65532 becomes
    // 0xffff.
    if (length < short_log) {
        return length;
    }
    if (length % long_log_unit != 0) {
        throw std::invalid_argument("a log length above 4095 must be a multiple of 4");
    }
    return static_cast<std::uint16_t>(long_log + length / long_log_unit);
}

class reader {
public:
    explicit reader(std::span<const std::uint8_t> input) : input_(input) {}

    std::uint8_t byte()
    {
        // The position still advances past the end, so every later read also gives 0.
        const std::uint8_t value = at_ < input_.size() ? input_[at_] : 0;
        ++at_;
        return value;
    }

    std::uint16_t word()
    {
        // The low byte is read in its own statement because the order in which the operands of |
        // are evaluated is unspecified.
        const std::uint8_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8U));
    }

    std::string bytes(std::size_t count)
    {
        const std::size_t start = std::min(at_, input_.size());
        // Both the start and the count are clamped, so a count past the end gives fewer bytes or
        // none, while the position still advances by the full count.
        const std::size_t taken = std::min(count, input_.size() - start);
        at_ += count;
        return {input_.begin() + static_cast<std::ptrdiff_t>(start),
                input_.begin() + static_cast<std::ptrdiff_t>(start + taken)};
    }

private:
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
};

void put_word(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xffU));
    out.push_back(static_cast<char>(value >> 8U));
}

}  // namespace

recipe decode(std::span<const std::uint8_t> input)
{
    reader in(input);
    recipe decoded;
    const std::uint8_t flags = in.byte();
    for (std::size_t i = 0; i < file_count; ++i) {
        decoded.present.at(i) = ((flags >> i) & 1U) != 0;
        decoded.old_text.at(i) = ((flags >> (i + file_count)) & 1U) != 0;
    }
    std::generate(decoded.length.begin(), decoded.length.end(), [&in] { return in.word(); });
    // Only the log's word is remapped; the other three lengths are taken as stored.
    decoded.length.at(log_index) = log_length(decoded.length.at(log_index));
    const std::uint8_t fault = in.byte();
    // For example, byte 11 gives 11 % 8 = 3, a short read, and its bit 3 then makes it
    // read_in_pieces.
    decoded.fault = static_cast<fault_kind>(fault % fault_byte_kinds);
    if (decoded.fault == fault_kind::read_short && (fault & in_pieces_bit) != 0) {
        decoded.fault = fault_kind::read_in_pieces;
    }
    decoded.fault_file = static_cast<std::uint8_t>(in.byte() % file_count);
    decoded.fault_request = in.byte();
    decoded.fault_amount = in.word();
    if (decoded.fault == fault_kind::read_in_pieces) {
        // The piece size is 1 to 608: 0 and 608 give 1, and 607 gives 608.
        decoded.fault_amount = static_cast<std::uint16_t>(decoded.fault_amount % most_piece + 1);
    }
    for (std::string& pattern : decoded.pattern) {
        pattern = in.bytes(in.word());
    }
    return decoded;
}

std::string encode(const recipe& wanted)
{
    std::string out;
    out.reserve(header_size);
    unsigned flags = 0;
    for (std::size_t i = 0; i < file_count; ++i) {
        flags |= (wanted.present.at(i) ? 1U : 0U) << i;
        flags |= (wanted.old_text.at(i) ? 1U : 0U) << (i + file_count);
    }
    out.push_back(static_cast<char>(flags));
    for (std::size_t i = 0; i < file_count; ++i) {
        // stored_log_length can throw here, before any fault byte is written.
        put_word(out, i == log_index ? stored_log_length(wanted.length.at(i)) : wanted.length.at(i));
    }
    out.push_back(static_cast<char>(wanted.fault == fault_kind::read_in_pieces
                                        ? static_cast<unsigned>(fault_kind::read_short) | in_pieces_bit
                                        : static_cast<unsigned>(wanted.fault)));
    out.push_back(static_cast<char>(wanted.fault_file));
    out.push_back(static_cast<char>(wanted.fault_request));
    if (wanted.fault == fault_kind::read_in_pieces && (wanted.fault_amount == 0 || wanted.fault_amount > most_piece)) {
        throw std::invalid_argument("a read piece takes 1 to 608 bytes");
    }
    // Subtracting 1 here undoes decode's +1: 250 is stored as 249, and 249 % 608 + 1 gives 250
    // back.
    put_word(out, static_cast<std::uint16_t>(wanted.fault == fault_kind::read_in_pieces ? wanted.fault_amount - 1U
                                                                                         : wanted.fault_amount));
    for (const std::string& pattern : wanted.pattern) {
        put_word(out, static_cast<std::uint16_t>(pattern.size()));
        out.append(pattern);
    }
    return out;
}

std::optional<std::string> data_file(const recipe& from, std::size_t index)
{
    // A missing file gives nullopt whatever its length and pattern.
    if (!from.present.at(index)) {
        return std::nullopt;
    }
    const std::size_t length = from.length.at(index);
    std::string bytes = from.pattern.at(index);
    if (bytes.empty()) {
        return std::string(length, '\0');
    }
    // Doubling a whole number of patterns keeps it one pattern repeated.
    while (bytes.size() < length) {
        bytes += bytes;
    }
    // Doubling can overshoot, so the string is cut to the length. A 38-byte pattern wanted at 650
    // grows to 1216 bytes and is trimmed to 650; a length of 0 gives an empty string.
    bytes.resize(length);
    return bytes;
}

// For example, index 1 gives "OLD grp.txt\r\n".
std::string old_contents(std::size_t index) { return std::string("OLD ") + text_names.at(index) + "\r\n"; }

}  // namespace sys2txt::fuzzing
