// make_data: writes a data set for sys2txt into a directory.
//
//   make_data DIR [--flavour text|random] [--records N] [--seed S]
//
// The defaults are the text flavour, 1000 log records and seed 1. The same
// arguments give the same bytes on every run.
#include "data_generator.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

namespace {

bool parse_count(std::string_view text, std::uint64_t& value)
{
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

int usage()
{
    (void)std::fputs("usage: make_data DIR [--flavour text|random] [--records N] [--seed S]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using sys2txt::bench::flavour;
    const char* directory = nullptr;
    flavour kind = flavour::text;
    std::uint64_t records = 1000;
    std::uint64_t seed = 1;

    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--flavour" && has_value) {
            const auto named = sys2txt::bench::flavour_named(argv[++i]);
            if (!named) {
                return usage();
            }
            kind = *named;
        } else if (argument == "--records" && has_value) {
            if (!parse_count(argv[++i], records)) {
                return usage();
            }
        } else if (argument == "--seed" && has_value) {
            if (!parse_count(argv[++i], seed)) {
                return usage();
            }
        } else if (directory == nullptr && !argument.starts_with("-")) {
            directory = argv[i];
        } else {
            return usage();
        }
    }
    if (directory == nullptr) {
        return usage();
    }

    try {
        sys2txt::bench::write_data_set(directory, kind, seed, records);
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "make_data: %s\n", error.what());
        return 1;
    }
    return 0;
}
