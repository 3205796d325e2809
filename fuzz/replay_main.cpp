// Runs a fuzz target on given inputs, without libFuzzer: each argument is an
// input file or a directory of them. The test builds replay the committed
// seeds this way, and the sanitizer build replays whatever a fuzzing run kept.
// A target reports a violation by aborting, so a run that returns passed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        (void)std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    // A copy of exactly the input's size, as libFuzzer gives it: a read past
    // its end is caught by AddressSanitizer.
    const std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    (void)LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        (void)std::fputs("usage: replay FILE|DIRECTORY...\n", stderr);
        return 2;
    }
    std::size_t replayed = 0;
    for (const std::string& argument : arguments) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argument)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument)) {
                files.push_back(entry.path());
            }
        } else {
            files.emplace_back(argument);
        }
        for (const auto& file : files) {
            if (!replay(file)) {
                return 1;
            }
            ++replayed;
        }
    }
    (void)std::printf("replayed %zu inputs, no failure\n", replayed);
    return 0;
}
