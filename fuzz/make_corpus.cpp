// Writes the fuzz targets' seed corpora: one small input per kind of run
// worth starting from, in the layout of fuzz_case.h for whole runs, of
// rendering_fuzzer.cpp for lines. The files in fuzz/corpus are
// its output, committed; to make them again after a change of the layout:
//
//   cmake --build --preset default --target make_corpus
//   build/default/fuzz/make_corpus fuzz/corpus
//
// Each target's seeds go to a directory of their own: conversion/ and
// rendering/.
#include "fuzz_case.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using sys2txt::fuzzing::fault_kind;
using sys2txt::fuzzing::recipe;
using namespace std::string_view_literals;

enum : std::uint8_t { hall_file, grp_file, room_file, log_file };

void put_word(std::string& at, std::size_t offset, unsigned value)
{
    at[offset] = static_cast<char>(value & 0xffU);
    at[offset + 1] = static_cast<char>((value >> 8U) & 0xffU);
}

void put_dword(std::string& at, std::size_t offset, unsigned long value)
{
    put_word(at, offset, static_cast<unsigned>(value & 0xffffUL));
    put_word(at, offset + 2, static_cast<unsigned>((value >> 16U) & 0xffffUL));
}

void put_bytes(std::string& at, std::size_t offset, std::string_view bytes) { at.replace(offset, bytes.size(), bytes); }

// One hall entry: a text, a word, and pair bytes on both sides of 0x80.
std::string hall_entry()
{
    std::string entry(38, '\0');
    put_bytes(entry, 0, "Great Hall");
    put_word(entry, 20, 0x1234);
    put_bytes(entry, 22, "\x01\x02\x03\x04\x05\x06\x07\x80\xff\x00\x7f\x10\x20\x30\x40\x50"sv);
    return entry;
}

// Two group entries, the first with no NUL: its line runs on into the second.
std::string grp_entries() { return std::string("ABCDEFGHIJKLMNOPQRST") + std::string("Wardens\0", 8) + std::string(12, '\0'); }

// One room record: texts with a CR and an LF in them, sbytes, triples.
std::string room_record()
{
    std::string record(600, '\0');
    put_word(record, 0, 0x012a);
    record[2] = '\xfe';
    put_bytes(record, 3, "North Room");
    record[23] = '\x05';
    put_bytes(record, 24, "A room with a CR\r and an LF\n inside");
    for (std::size_t n = 0; n < 64; ++n) {
        put_word(record, 88 + 8 * n, static_cast<unsigned>(n * 0x401));
        put_dword(record, 90 + 8 * n, 0x12345678UL >> (n % 29));
        put_word(record, 94 + 8 * n, static_cast<unsigned>(0xffff - n));
    }
    return record;
}

// One log record: every field with a value that shows its rendering.
std::string log_record()
{
    std::string record(474, '\0');
    put_word(record, 0, 0x1);
    record[2] = '\xfe';
    record[3] = '\x02';
    put_word(record, 4, 0x12);
    put_word(record, 6, 0x345);
    put_bytes(record, 8, "text a with no NUL..");  // all 20 bytes: runs on into text_b
    put_bytes(record, 28, "tb");
    put_bytes(record, 48, "text c");
    for (std::size_t k = 0; k < 64; ++k) {
        put_word(record, 68 + 2 * k, static_cast<unsigned>(k * 0x111));
    }
    record[196] = '\x80';
    record[197] = '\x7f';
    put_bytes(record, 198, "\x01\x80\x7f\x00\xff\x10\x20\x30\xff\x7f\x00\x80\x01\x11\x21\x31"sv);
    put_dword(record, 214, 0x102);
    for (std::size_t m = 0; m < 32; ++m) {
        put_word(record, 218 + 8 * m, static_cast<unsigned>(m));
        put_dword(record, 220 + 8 * m, 0xffffffffUL - m);
        put_word(record, 224 + 8 * m, static_cast<unsigned>(m << 8U));
    }
    return record;
}

// All four data files present and whole, three log records, no fault.
recipe complete_run()
{
    recipe r;
    r.present = {true, true, true, true};
    r.length = {608, 320, 38400, 3 * 474};
    r.pattern = {hall_entry(), grp_entries(), room_record(), log_record()};
    return r;
}

recipe with_fault(recipe r, fault_kind kind, std::uint8_t file, std::uint8_t request = 0, std::uint16_t amount = 0)
{
    r.fault = kind;
    r.fault_file = file;
    r.fault_request = request;
    r.fault_amount = amount;
    return r;
}

std::vector<std::pair<std::string, recipe>> seeds()
{
    std::vector<std::pair<std::string, recipe>> all;
    all.emplace_back("complete", complete_run());
    all.emplace_back("nothing_present", recipe{});

    recipe cut = complete_run();
    cut.old_text = {true, true, true, true};
    cut.length[hall_file] = 650;           // longer than read
    cut.length[room_file] = 10 * 600 + 300;  // ten records and part of an eleventh
    all.emplace_back("room_cut_short", cut);

    recipe partial_log = complete_run();
    partial_log.length[grp_file] = 400;
    partial_log.length[log_file] = 711;  // one and a half records
    all.emplace_back("log_partial_record", partial_log);

    recipe run_on = complete_run();
    run_on.pattern = {"\xff", "x", "\x80", std::string(1, '\0')};  // texts with no NUL, all-zero records
    all.emplace_back("texts_without_nul", run_on);

    recipe four_logs = complete_run();
    four_logs.length[log_file] = 4 * 474;
    all.emplace_back("log_read_fails", with_fault(four_logs, fault_kind::read_fails, log_file, 2));
    // A short read is a piece of the record; a read that gives nothing ends the file.
    all.emplace_back("room_read_short", with_fault(complete_run(), fault_kind::read_short, room_file, 7, 123));
    all.emplace_back("room_read_gives_nothing", with_fault(complete_run(), fault_kind::read_short, room_file, 7, 0));
    all.emplace_back("log_partial_record_in_pieces", with_fault(partial_log, fault_kind::read_short, log_file, 1, 100));
    // Every read delivered in pieces, as a pipe may: listed as if whole.
    all.emplace_back("room_read_in_pieces", with_fault(complete_run(), fault_kind::read_in_pieces, room_file, 0, 250));
    all.emplace_back("log_read_in_bytes", with_fault(partial_log, fault_kind::read_in_pieces, log_file, 0, 1));
    all.emplace_back("room_write_out_fails", with_fault(complete_run(), fault_kind::write_fails, room_file, 3));
    all.emplace_back("hall_write_out_short", with_fault(complete_run(), fault_kind::write_short, hall_file, 1, 100));
    all.emplace_back("log_close_fails", with_fault(complete_run(), fault_kind::close_fails, log_file));

    recipe kept = complete_run();
    kept.old_text = {true, true, true, true};
    all.emplace_back("grp_create_refused", with_fault(kept, fault_kind::create_refused, grp_file));
    return all;
}

// A rendering input (rendering_fuzzer.cpp): the line, the bytes the text file
// holds before it, where its fields start, the byte that fills the block past
// `block`, and the block's first bytes.
std::string rendering_input(unsigned line, unsigned before, unsigned at, char filler, std::string_view block)
{
    std::string input(6, '\0');
    input[0] = static_cast<char>(line);
    put_word(input, 1, before);
    put_word(input, 3, at);
    input[5] = filler;
    input.append(block);
    return input;
}

// Numbers on both sides of every sign and digit count, then a text.
constexpr std::string_view rendering_block = "\x80\xff\x7f\x00\x01\x10\xff\xff\x00\x80\x12\x34\x56\x78"
                                              "\x9a\xbc\xde\xf0Lantern Room\0after the NUL"sv;

std::vector<std::pair<std::string, std::string>> rendering_seeds()
{
    std::vector<std::pair<std::string, std::string>> all;
    constexpr unsigned lines = 13;
    for (unsigned line = 0; line < lines; ++line) {
        // Every line at the start of a text file, and crossing a write-out.
        all.emplace_back("line_" + std::to_string(line), rendering_input(line, 0, 0, '\0', rendering_block));
        all.emplace_back("line_" + std::to_string(line) + "_crossing",
                         rendering_input(line, 505, 0, '\0', rendering_block));
    }
    constexpr unsigned hall_text = 0;
    constexpr unsigned grp_text = 3;
    constexpr unsigned log_text = 7;
    // Texts with no NUL before the end of their block: near the end, where
    // fewer bytes are left than the renderer reads at once, and a whole block.
    all.emplace_back("hall_text_at_end_no_nul", rendering_input(hall_text, 0, 600, 'x', ""));
    // 19 bytes left: more than two of the eight-byte words the renderer reads
    // a short text in, fewer than three. A text read as three words here
    // reads past its block, and its line takes more room than it may, so
    // even a build without AddressSanitizer fails.
    all.emplace_back("log_text_near_end_no_nul", rendering_input(log_text, 0, 474 - 19, 'z', ""));
    all.emplace_back("grp_text_at_end_nul", rendering_input(grp_text, 0, 318, '\0', ""));
    all.emplace_back("log_text_whole_block", rendering_input(log_text, 300, 0, 'y', ""));
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() != 2) {
        (void)std::fputs("usage: make_corpus DIRECTORY\n", stderr);
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const auto& [name, seed] : seeds()) {
        inputs.emplace_back("conversion/" + name, sys2txt::fuzzing::encode(seed));
    }
    for (auto& [name, input] : rendering_seeds()) {
        inputs.emplace_back("rendering/" + name, std::move(input));
    }
    const std::filesystem::path directory = arguments[1];
    for (const auto& [name, input] : inputs) {
        const std::filesystem::path path = directory / name;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!out) {
            (void)std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
