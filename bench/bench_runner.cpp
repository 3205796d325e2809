// bench_runner: times sys2txt against its I/O floor.
//
//   bench_runner --sys2txt PATH --floor PATH [--work DIR] [--records N]
//                [--runs R] [--seed S] [--keep]
//   bench_runner --sys2txt PATH --floor PATH --sample DIR [--work DIR] [--runs R]
//
// For each flavour it writes a data set of N log records (default 1,000,000)
// under DIR (default ./bench-data), runs sys2txt once to learn the sizes of
// the listings and warm the caches, runs the floor once with those sizes,
// then runs the two in turn R times (default 5), each first in every other
// pair. It prints the median wall times, their ratio and the peak resident
// memory of each, the time of every run and the median CPU times, then the
// peak resident memory of sys2txt on a log of one record: what the converter
// holds must not grow with the log. The data sets are removed unless --keep.
//
// Each run is a fork and exec, its time taken around the fork and the wait,
// its peak memory the ru_maxrss of the child as wait4 reports it. Before each
// run, untimed, the listings of the previous run are removed and the disk is
// synced: every run creates its four files anew, and none pays for
// truncating or writing back another's output.
//
// With --sample, it runs the two in turn R times (default 200) on a copy of
// the four .sys files in DIR (the bundled sample: a small data set, the
// common case) and prints the median wall times, their ratio against its
// target, and the median page faults and CPU times of each. On a run this
// short, what a program does before its first read shows.
#include "data_generator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sys2txt::bench::flavour;

struct options {
    fs::path sys2txt;
    fs::path floor;
    fs::path work = "bench-data";
    std::uint64_t records = 1000000;
    std::uint64_t runs = 0;  // 0: the mode's default
    fs::path sample;         // empty: the large data sets
    std::uint64_t seed = 1;
    bool keep = false;
};

struct outcome {
    double seconds;
    double user_seconds;    // CPU time in the program
    double system_seconds;  // CPU time in the kernel for it
    long peak_kib;          // ru_maxrss: KiB on Linux
    long page_faults;       // ru_minflt + ru_majflt
};

double seconds_of(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// Runs program with arguments in directory; throws unless it exits with 0.
outcome run(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& directory)
{
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    for (const char* listing : {"hall.txt", "grp.txt", "room.txt", "log.txt"}) {
        fs::remove(directory / listing);
    }
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        if (::chdir(directory.c_str()) == 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "wait4");
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(name + " failed in " + directory.string());
    }
    return {elapsed.count(), seconds_of(usage.ru_utime), seconds_of(usage.ru_stime),
            usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct turns {
    std::vector<outcome> converter;
    std::vector<outcome> floor;
};

struct flavour_result {
    flavour kind;
    turns runs;
};

std::vector<double> times(const std::vector<outcome>& runs, double outcome::*time)
{
    std::vector<double> each;
    each.reserve(runs.size());
    for (const outcome& one : runs) {
        each.push_back(one.*time);
    }
    return each;
}

std::vector<double> counts(const std::vector<outcome>& runs, long outcome::*count)
{
    std::vector<double> each;
    each.reserve(runs.size());
    for (const outcome& one : runs) {
        each.push_back(static_cast<double>(one.*count));
    }
    return each;
}

long peak(const std::vector<outcome>& runs)
{
    long most = 0;
    for (const outcome& one : runs) {
        most = std::max(most, one.peak_kib);
    }
    return most;
}

turns take_turns(const options& given, const fs::path& directory);

flavour_result measure(const options& given, flavour kind)
{
    const fs::path directory = given.work / std::string(sys2txt::bench::name_of(kind));
    (void)std::fprintf(stderr, "%s: writing %llu records to %s\n", std::string(sys2txt::bench::name_of(kind)).c_str(),
                 static_cast<unsigned long long>(given.records), directory.c_str());
    sys2txt::bench::write_data_set(directory, kind, given.seed, given.records);
    flavour_result result{kind, take_turns(given, directory)};
    if (!given.keep) {
        fs::remove_all(directory);
    }
    return result;
}

// Runs sys2txt once to learn the sizes of the listings and warm the caches,
// the floor once with those sizes, then the two in turn.
turns take_turns(const options& given, const fs::path& directory)
{
    run(given.sys2txt, {}, directory);
    std::vector<std::string> sizes;
    for (const char* listing : {"hall.txt", "grp.txt", "room.txt", "log.txt"}) {
        sizes.push_back(std::to_string(fs::file_size(directory / listing)));
    }
    run(given.floor, sizes, directory);

    turns result;
    // The two take turns at going first, so that neither is always the one
    // that meets what the machine left from the run before.
    for (std::uint64_t i = 0; i < given.runs; ++i) {
        if (i % 2 == 0) {
            result.converter.push_back(run(given.sys2txt, {}, directory));
            result.floor.push_back(run(given.floor, sizes, directory));
        } else {
            result.floor.push_back(run(given.floor, sizes, directory));
            result.converter.push_back(run(given.sys2txt, {}, directory));
        }
    }
    return result;
}

// The sample run: sys2txt and the floor on a copy of a small data set.
bool measure_sample(const options& given)
{
    constexpr double most_ratio = 1.1;
    const fs::path directory = given.work / "sample";
    fs::create_directories(directory);
    for (const char* data : {"hall.sys", "grp.sys", "room.sys", "log.sys"}) {
        fs::copy_file(given.sample / data, directory / data, fs::copy_options::overwrite_existing);
    }
    const turns result = take_turns(given, directory);
    if (!given.keep) {
        fs::remove_all(directory);
    }

    const double converter = median(times(result.converter, &outcome::seconds));
    const double floor = median(times(result.floor, &outcome::seconds));
    const double ratio = converter / floor;
    const bool ok = ratio <= most_ratio;
    std::printf("sys2txt against its I/O floor on %s, %llu runs each, medians\n\n",
                given.sample.c_str(), static_cast<unsigned long long>(given.runs));
    std::printf("%-8s %12s %12s %12s\n", "", "wall ms", "page faults", "CPU ms");
    for (const auto& [name, runs] : {std::pair{"sys2txt", &result.converter}, std::pair{"floor", &result.floor}}) {
        std::printf("%-8s %12.3f %12.0f %12.3f\n", name, 1e3 * median(times(*runs, &outcome::seconds)),
                    median(counts(*runs, &outcome::page_faults)),
                    1e3 * (median(times(*runs, &outcome::user_seconds)) + median(times(*runs, &outcome::system_seconds))));
    }
    std::printf("\nratio of median wall times: %.3f (target at most %.1f) %s\n", ratio, most_ratio,
                ok ? "ok" : "NO");
    return ok;
}

long one_record_peak(const options& given)
{
    const fs::path directory = given.work / "one-record";
    sys2txt::bench::write_data_set(directory, flavour::text, given.seed, 1);
    long most = 0;
    for (std::uint64_t i = 0; i < given.runs; ++i) {
        most = std::max(most, run(given.sys2txt, {}, directory).peak_kib);
    }
    if (!given.keep) {
        fs::remove_all(directory);
    }
    return most;
}

std::string joined(const std::vector<double>& times)
{
    std::string text;
    for (const double seconds : times) {
        std::array<char, 32> one{};
        (void)std::snprintf(one.data(), one.size(), " %.3f", seconds);
        text += one.data();
    }
    return text;
}

bool parse_count(std::string_view text, std::uint64_t& value)
{
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

bool parse(int argc, char** argv, options& given)
{
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--keep") {
            given.keep = true;
            continue;
        }
        if (i + 1 == arguments.size()) {
            return false;
        }
        const std::string_view value = arguments[++i];
        bool good = true;
        if (argument == "--sys2txt") {
            given.sys2txt = fs::absolute(value);
        } else if (argument == "--floor") {
            given.floor = fs::absolute(value);
        } else if (argument == "--work") {
            given.work = fs::absolute(value);
        } else if (argument == "--records") {
            good = parse_count(value, given.records) && given.records != 0;
        } else if (argument == "--runs") {
            good = parse_count(value, given.runs) && given.runs != 0;
        } else if (argument == "--sample") {
            given.sample = fs::absolute(value);
        } else if (argument == "--seed") {
            good = parse_count(value, given.seed);
        } else {
            good = false;
        }
        if (!good) {
            return false;
        }
    }
    given.work = fs::absolute(given.work);
    if (given.runs == 0) {
        given.runs = given.sample.empty() ? 5 : 200;
    }
    return !given.sys2txt.empty() && !given.floor.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    options given;
    if (!parse(argc, argv, given)) {
        (void)std::fputs("usage: bench_runner --sys2txt PATH --floor PATH [--work DIR] [--records N] [--runs R] [--seed S] [--keep]\n"
                         "       bench_runner --sys2txt PATH --floor PATH --sample DIR [--work DIR] [--runs R] [--keep]\n",
                         stderr);
        return 2;
    }

    // The targets: the converter within these factors of its floor, and its
    // peak memory on the long logs within 1 MiB of that on one record.
    struct target {
        flavour kind;
        // cppcheck-suppress unusedStructMember ; read through targets.at(i) below
        double most_ratio;
    };
    constexpr std::array<target, 2> targets{{{flavour::text, 1.3}, {flavour::random, 1.2}}};
    constexpr long most_growth_kib = 1024;

    try {
        if (!given.sample.empty()) {
            const bool met = measure_sample(given);
            if (!given.keep) {
                std::error_code ignored;
                fs::remove(given.work, ignored);  // only if nothing else is left in it
            }
            return met ? 0 : 1;
        }
        std::vector<flavour_result> results;
        results.reserve(targets.size());
        for (const target& each : targets) {
            results.push_back(measure(given, each.kind));
        }
        const long one_peak = one_record_peak(given);

        std::printf("sys2txt against its I/O floor: %llu log records, %llu runs each, median wall time\n\n",
                    static_cast<unsigned long long>(given.records), static_cast<unsigned long long>(given.runs));
        std::printf("%-8s %11s %9s %7s %7s %17s %15s\n", "flavour", "sys2txt s", "floor s", "ratio", "target",
                    "sys2txt peak KiB", "floor peak KiB");
        bool met = true;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const flavour_result& result = results[i];
            const double converter = median(times(result.runs.converter, &outcome::seconds));
            const double floor = median(times(result.runs.floor, &outcome::seconds));
            const double ratio = converter / floor;
            const bool ok = ratio <= targets.at(i).most_ratio;
            met = met && ok;
            std::printf("%-8s %11.3f %9.3f %7.2f %4s%.1f %17ld %15ld\n",
                        std::string(sys2txt::bench::name_of(result.kind)).c_str(), converter, floor, ratio,
                        ok ? "ok " : "NO ", targets.at(i).most_ratio, peak(result.runs.converter), peak(result.runs.floor));
        }
        std::printf("\nevery run, in seconds:\n");
        for (const flavour_result& result : results) {
            const std::string name(sys2txt::bench::name_of(result.kind));
            std::printf("  %-7s sys2txt%s\n  %-7s floor  %s\n", name.c_str(),
                        joined(times(result.runs.converter, &outcome::seconds)).c_str(), name.c_str(),
                        joined(times(result.runs.floor, &outcome::seconds)).c_str());
        }
        // Wall time is what counts, but on a shared machine it also holds the
        // waits for a processor; the CPU times show what each program spent.
        std::printf("\nCPU seconds, median of the runs (user + system):\n");
        for (const flavour_result& result : results) {
            std::printf("  %-7s sys2txt %.3f + %.3f, floor %.3f + %.3f\n",
                        std::string(sys2txt::bench::name_of(result.kind)).c_str(),
                        median(times(result.runs.converter, &outcome::user_seconds)),
                        median(times(result.runs.converter, &outcome::system_seconds)),
                        median(times(result.runs.floor, &outcome::user_seconds)),
                        median(times(result.runs.floor, &outcome::system_seconds)));
        }
        std::printf("\nsys2txt peak on a 1-record log: %ld KiB\n", one_peak);
        for (const flavour_result& result : results) {
            const long growth = peak(result.runs.converter) - one_peak;
            const bool ok = growth <= most_growth_kib;
            met = met && ok;
            std::printf("  %-7s %llu records: %+ld KiB (target at most +%ld) %s\n",
                        std::string(sys2txt::bench::name_of(result.kind)).c_str(),
                        static_cast<unsigned long long>(given.records), growth, most_growth_kib, ok ? "ok" : "NO");
        }
        std::printf("\n%s\n", met ? "all targets met" : "some targets missed");
        if (!given.keep) {
            std::error_code ignored;
            fs::remove(given.work, ignored);  // only if nothing else is left in it
        }
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "bench_runner: %s\n", error.what());
        return 1;
    }
    return 0;
}
