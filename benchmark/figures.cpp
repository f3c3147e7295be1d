/*
 * Turns the clocks summed over a test into a scaled integer figure, stores it, shows it and
 * reports it. Rates are kept in tenths and times in hundredths, so no floating point is needed.
 * When a drive's six figures are stored, they are weighed against the reference machine to give
 * its index.
 */
#include "benchmark/figures.h"

#include "benchmark/reports.h"
#include "benchmark/screens.h"
#include "benchmark/state.h"
#include "common/timer.h"
#include "common/wide_math.h"

namespace {

uint32_t wide_quotient(WideWords dividend, uint32_t divisor)
{
    load_wide_value(dividend);
    (void)divide_wide_value(divisor);
    return wide_value_low32();
}

// A time figure of 0 would divide by zero; it counts as the smallest time shown.
uint32_t time_term(uint32_t reference, uint16_t figure)
{
    return wide_quotient(widen(reference * 10000), figure == 0 ? 1 : figure);
}

} // namespace

uint32_t elapsed_to_ms()
{
    // The quotient is cut to whole milliseconds. Clearing the total starts the next test from
    // zero, so callers that report the clocks copy them first.
    uint32_t ms = wide_quotient(widen(benchmark_state.times.elapsed_total), CLOCKS_PER_MS);
    benchmark_state.times.elapsed_total = 0;
    return ms;
}

// 400 KB in 1600 ms gives 400 * 10000 / 1600 = 2500, that is 250.0 KB/sec.
uint32_t transfer_figure(uint16_t kilobytes, uint32_t ms)
{
    if (kilobytes == 0)
        return 0;
    // Less than a millisecond in all counts as one.
    return wide_quotient(widen((uint32_t)kilobytes * 10000), ms == 0 ? 1 : ms);
}

// 7500 ms over 500 moves gives 750000 / 500 = 1500, that is 15.00 ms. The product is taken wide
// because ms * 100 can pass 32 bits; moves must not be 0.
uint32_t seek_figure(uint32_t ms, uint16_t moves)
{
    return wide_quotient(multiply_32x32(ms, 100), moves);
}

void finish_transfer_test(uint16_t kilobytes, bool abandoned)
{
    const uint32_t clocks = benchmark_state.times.elapsed_total;
    const uint32_t ms = elapsed_to_ms();
    uint32_t figure = abandoned ? 0 : transfer_figure(kilobytes, ms);
    (void)store_result((uint16_t)figure);
    show_result(figure);
    report_figure(figure, clocks, kilobytes, 0, abandoned);
}

void finish_seek_test(uint16_t moves)
{
    const uint32_t clocks = benchmark_state.times.elapsed_total;
    uint32_t figure = seek_figure(elapsed_to_ms(), moves);
    uint16_t stored = store_result((uint16_t)figure);
    // store_result may have raised the low 16 bits, so they replace the figure's own; the high
    // half, which the slot cannot hold, is kept for display.
    const uint32_t shown = (figure & 0xFFFF0000u) | stored;
    show_result(shown);
    report_figure(shown, clocks, 0, moves, false);
}

uint16_t store_result(uint16_t figure)
{
    BenchmarkState& s = benchmark_state;
    // The maximum seek time is never below the average seek time of the same drive.
    if (s.test_number == 5 && s.results_next > 0 && figure < s.results[s.results_next - 1])
        figure = s.results[s.results_next - 1];
    if (s.results_next < RESULT_SLOTS)
        s.results[s.results_next++] = figure;
    return figure;
}

uint32_t index_of_figures(const uint16_t* r, uint16_t reference_rate_kb)
{
    // Each term is 10000 when the drive equals the reference; seven such terms sum to 70000, and
    // the division by 7 gives 10000, an index of 1.0000.
    uint32_t sum = 0;
    sum += wide_quotient(widen((uint32_t)r[0] * 1000), reference_rate_kb);
    sum += wide_quotient(widen((uint32_t)r[1] * 1000), reference_rate_kb);
    sum += wide_quotient(widen((uint32_t)r[2] * 1000), reference_rate_kb);
    // The sequential rate counts twice.
    sum += wide_quotient(widen((uint32_t)r[1] * 1000), reference_rate_kb);
    sum += time_term(REFERENCE_AVERAGE_SEEK, r[3]);
    sum += time_term(REFERENCE_MAXIMUM_SEEK, r[4]);
    sum += time_term(REFERENCE_TRACK_TO_TRACK, r[5]);
    return wide_quotient(widen(sum), 7);
}

uint32_t performance_index(WhichDrive drive)
{
    const uint16_t* figures = &benchmark_state.results[drive == FIRST_DRIVE ? 0 : RESULTS_PER_DRIVE];
    return index_of_figures(figures, block_row().reference_rate_kb);
}
