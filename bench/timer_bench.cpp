// What one time stamp costs on the emulated PC: the BIOS tick word twice, the
// latch command and two reads of channel 0, on either clock.
#include <benchmark/benchmark.h>

#include "common/timer.h"
#include "host/core.h"

namespace {

void start_machine_with(host::ClockKind clock)
{
    host::options = host::HostOptions{};
    host::options.program_name = "bench";
    host::options.no_disk = true;
    host::options.clock = clock;
    host::start_machine();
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
    host::options = host::HostOptions{};
    host::options.program_name = "bench";
    host::options.no_disk = true;
    host::options.clock = host::ClockKind::virtual_clock;
    host::options.trace_path = "/dev/null";
    host::start_machine();
    for (auto _ : state)
        benchmark::DoNotOptimize(read_timestamp());
    host::trace_finish(0);
}
BENCHMARK(BM_ReadTimestampTraced);

} // namespace

BENCHMARK_MAIN();
