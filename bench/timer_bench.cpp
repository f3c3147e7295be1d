// What one time stamp costs on the emulated PC: the BIOS tick word twice, the
// latch command and two reads of channel 0, on either clock.
#include <benchmark/benchmark.h>

#include "common/timer.h"
#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

void start_machine_with(host::ClockKind clock)
{
    test_machine::start_with([&](host::HostOptions& options) {
        options.program_name = "bench";
        options.clock = clock;
    });
    set_rate_generator();
}

void BM_ReadTimestampRealClock(benchmark::State& state)
{
    start_machine_with(host::ClockKind::real);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_timestamp());
}
BENCHMARK(BM_ReadTimestampRealClock);

void BM_ReadTimestampVirtualClock(benchmark::State& state)
{
    start_machine_with(host::ClockKind::virtual_clock);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_timestamp());
}
BENCHMARK(BM_ReadTimestampVirtualClock);

// With a trace being written: the port writes and data-area reads are lines.
void BM_ReadTimestampTraced(benchmark::State& state)
{
    test_machine::start_with([](host::HostOptions& options) {
        options.program_name = "bench";
        options.trace_path = "/dev/null";
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(read_timestamp());
    host::trace_finish(0);
}
BENCHMARK(BM_ReadTimestampTraced);

} // namespace

BENCHMARK_MAIN();
