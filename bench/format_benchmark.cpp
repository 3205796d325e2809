// The listing of one log.sys record, apart from the files: where the time of
// sys2txt goes beyond its system calls. The text file's write-outs go to
// services that take every byte and keep none, so a write-out costs a call.
// Each record is listed from where it lies, as a run lists the one it read.
#include "data_generator.h"
#include "file_services.h"
#include "listings.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

class discarding_services final : public sys2txt::file_services {
public:
    int open_data(const char* /*name*/) override { return -1; }
    std::ptrdiff_t read(int /*handle*/, void* /*buffer*/, std::size_t /*count*/) override { return -1; }
    void close_data(int /*handle*/) override {}
    int create_text(const char* /*name*/) override { return 3; }
    std::ptrdiff_t write(int /*handle*/, const void* bytes, std::size_t count) override
    {
        benchmark::DoNotOptimize(bytes);
        written += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    int close_text(int /*handle*/) override { return 0; }
    void write_error(std::string_view /*message*/) override {}
    [[noreturn]] void end_process(int /*status*/) override { throw std::logic_error("a listing ended the process"); }

    std::uint64_t written = 0;
};

// Enough records that their variety defeats any branch predictor, few enough
// (474 KiB) to stay in the second-level cache like the one record of a run.
constexpr std::size_t record_count = 1024;

void list_records(benchmark::State& state, sys2txt::bench::flavour kind)
{
    std::vector<unsigned char> records(record_count * sys2txt::log_record_size);
    sys2txt::bench::data_generator source(kind, 1);
    for (std::size_t r = 0; r < record_count; ++r) {
        source.fill_log_record(std::span<unsigned char, sys2txt::log_record_size>(
            records.data() + r * sys2txt::log_record_size, sys2txt::log_record_size));
    }

    discarding_services services;
    sys2txt::use_services(&services);
    sys2txt::text_file out;
    if (!out.create("log.txt")) {
        state.SkipWithError("the text file could not be created");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        sys2txt::write_log_record(out, std::span<const unsigned char, sys2txt::log_record_size>(
                                           records.data() + next * sys2txt::log_record_size, sys2txt::log_record_size));
        next = (next + 1) % record_count;
    }
    static_cast<void>(out.close());
    sys2txt::use_services(nullptr);

    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(services.written));
}

void log_record_text(benchmark::State& state) { list_records(state, sys2txt::bench::flavour::text); }
void log_record_random(benchmark::State& state) { list_records(state, sys2txt::bench::flavour::random); }

BENCHMARK(log_record_text);
BENCHMARK(log_record_random);

}  // namespace

BENCHMARK_MAIN();
