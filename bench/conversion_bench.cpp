// Throughput of each conversion beside a plain copy of one whole image: the
// copy is the physical limit for moving 143,360 bytes once. Reading a whole
// WOZ into sectors, of bits or of flux, and writing one are measured
// against the same copy.
#include "forms/forms.h"
#include "image_conversion/image_conversion.h"
#include "test_flux.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

disk_image source;
disk_image_40 dest;
disk_image scratch;
unsigned char woz[MOST_WRITTEN_BYTES];
form_report woz_report;

void fill_source()
{
    for (std::size_t i = 0; i < TOTAL_BYTES; ++i) {
        (&source[0][0][0])[i] = static_cast<unsigned char>(i * 31 + 7);
    }
}

void report(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(TOTAL_BYTES));
}

void BM_memcpy(benchmark::State &state)
{
    fill_source();
    for (auto _ : state) {
        std::memcpy(dest, source, TOTAL_BYTES);
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_convert(benchmark::State &state, void (*convert)(const track_data *, track_data *, const std::int32_t *))
{
    fill_source();
    for (auto _ : state) {
        convert(source, dest, APPLE_INTERLEAVE_VALUES);
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_decode_woz(benchmark::State &state)
{
    fill_source();
    const std::size_t size = write_form(form_woz, source, {TRACKS, "skewdisk bench", nullptr}, scratch, woz);
    for (auto _ : state) {
        if (read_form(form_woz, {woz, size}, true, dest, woz_report) == nullptr) {
            state.SkipWithError("the WOZ did not read back");
            break;
        }
        benchmark::ClobberMemory();
    }
    report(state);
}

// Every track kept only as flux, from a drive 1 % slow with a little jitter.
void BM_decode_flux_woz(benchmark::State &state)
{
    fill_source();
    DOS_to_physical(source, scratch);
    flux_woz_plan plan;
    plan.drive.cell = 31.25;
    plan.drive.speed_error = 0.01;
    plan.drive.jitter = 2;
    const std::vector<unsigned char> file = flux_woz(scratch, plan);
    for (auto _ : state) {
        if (read_form(form_woz, file, true, dest, woz_report) == nullptr) {
            state.SkipWithError("the flux WOZ did not read back");
            break;
        }
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_encode_woz(benchmark::State &state)
{
    fill_source();
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_form(form_woz, source, {TRACKS, "skewdisk bench", nullptr}, scratch, woz));
        benchmark::ClobberMemory();
    }
    report(state);
}

} // namespace

BENCHMARK(BM_memcpy);
BENCHMARK_CAPTURE(BM_convert, to_OS9, convert_to_OS9);
BENCHMARK_CAPTURE(BM_convert, to_apple, convert_to_apple);
BENCHMARK(BM_decode_woz);
BENCHMARK(BM_decode_flux_woz);
BENCHMARK(BM_encode_woz);
