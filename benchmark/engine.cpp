/*
 * Runs the six timed tests on a drive, then on a second one when it is due. A pass builds the
 * cylinder schedules and hands them to the read or seek loop, which adds the time of each BIOS
 * call to the shared benchmark_state.times. The figure code turns that total into a result and
 * clears it for the next test. Results are appended, so test order decides their slots.
 */
#include "benchmark/engine.h"

#include "benchmark/dialogs.h"
#include "benchmark/drives.h"
#include "benchmark/figures.h"
#include "benchmark/progress.h"
#include "benchmark/reports.h"
#include "benchmark/schedules.h"
#include "benchmark/screens.h"
#include "benchmark/state.h"
#include "common/keyboard.h"
#include "common/timer.h"

namespace {

constexpr uint8_t HEAD_0 = 0;

uint8_t current_unit;

void run_pass(uint8_t unit, WhichDrive drive)
{
    BenchmarkState& s = benchmark_state;
    current_unit = unit;
    report_drive(unit, drive);
    const uint16_t max_cylinder = s.geometry[drive].max_cylinder;
    show_cylinder_figure(max_cylinder);
    s.map_max_cylinder = max_cylinder;
    build_schedules(max_cylinder);

    // The number must be set before its test runs: store_result treats test 5 specially, and
    // report_figure picks the decimal places by it.
    s.test_number = 1;
    run_read_test(s.random_schedule);
    erase_kb_read();
    s.kb_read = 0;
    s.test_number = 2;
    run_read_test(s.sequential_schedule);
    erase_kb_read();
    s.kb_read = 0;
    s.test_number = 3;
    run_read_test(s.single_cylinder_schedule);
    s.test_number = 4;
    run_seek_test(s.random_schedule);
    s.test_number = 5;
    run_seek_test(s.end_to_end_schedule);
    s.test_number = 6;
    run_seek_test(s.sequential_schedule);
    s.kb_read = 0;
    const uint32_t index = performance_index(drive);
    show_index(index);
    report_index(index);
}

} // namespace

// Skipping the first drive moves results_next to 6, so the second drive's figures still land in
// slots 6 to 11, where performance_index reads them.
void run_benchmark()
{
    BenchmarkState& s = benchmark_state;
    // The time stamps assume channel 0 counts down by one per clock once per tick.
    set_rate_generator();
    // A drive of one cylinder is shown but not measured: its schedules would divide by zero.
    if (s.geometry[0].max_cylinder != 0)
        run_pass(s.first_bios_drive, FIRST_DRIVE);
    else
        s.results_next = RESULTS_PER_DRIVE;
    if (!second_drive_due())
        return;
    // Equal indices make second_drive_current() true, which moves panel_column() to 40;
    // report_drive also sends this index, so it is set before the pass.
    s.first_drive_index = s.second_drive_index;
    run_pass(s.second_bios_drive, SECOND_DRIVE);
}

void run_read_test(const PackedCylinder* schedule)
{
    BenchmarkState& s = benchmark_state;
    const FarPointer buffer{0, s.buffer_segment};
    mark_test_start();
    for (uint16_t i = 0; i < s.reads_per_test; i++) {
        const PackedCylinder entry = schedule[i];
        show_head_marker(entry);
        // Brings the heads over the cylinder before the clock starts; its outcome does not matter.
        (void)disk_verify(current_unit, HEAD_0, entry, 1);
        Registers regs{};
        set_disk_request(regs, DISK_READ, current_unit, HEAD_0, entry, s.sectors_per_block, buffer);
        // Only the BIOS call lies between start and stop, which keeps the marker, the verify and
        // the error handling out of the total.
        start_interval(s.times);
        bios_disk(regs);
        stop_interval(s.times);
        const DiskResult result = disk_result(regs);
        if (result.failed) {
            report_failed_read(result.status, entry, s.sectors_per_block);
            check_fatal_status(result.status);
            if (count_read_error() == TEST_ABANDONED)
                return;
        }
        add_kb_read();
        clear_head_marker();
        poll_escape();
    }
    // Two sectors make a kilobyte: 2 sectors per block and 400 reads give 2 / 2 * 400 = 400 KB.
    finish_transfer_test((uint16_t)(s.sectors_per_block / 2 * s.reads_per_test), false);
}

void run_seek_test(const PackedCylinder* schedule)
{
    BenchmarkState& s = benchmark_state;
    mark_test_start();
    for (uint16_t i = 0; i < SEEKS_PER_TEST; i++) {
        const PackedCylinder entry = schedule[i];
        show_head_marker(entry);
        Registers regs{};
        set_disk_request(regs, DISK_SEEK, current_unit, HEAD_0, entry, 0, FarPointer{0, 0});
        start_interval(s.times);
        bios_disk(regs);
        stop_interval(s.times);
        const DiskResult result = disk_result(regs);
        // A failed seek is not counted; its time stays in the total.
        if (result.failed)
            check_fatal_status(result.status);
        poll_escape();
        clear_head_marker();
    }
    clear_head_marker();
    finish_seek_test(SEEK_MOVES);
}

// With a limit of 3, three failures are counted and the fourth opens the dialog; if that returns,
// the test is abandoned. The count is not cleared between tests.
ReadErrorOutcome count_read_error()
{
    BenchmarkState& s = benchmark_state;
    if (s.read_error_count < block_row().read_error_limit) {
        s.read_error_count++;
        return TEST_GOES_ON;
    }
    read_error_dialog();
    s.read_error_count = 0;
    clear_head_marker();
    // Its figure is 0; the kilobytes are those the counter on the screen shows.
    finish_transfer_test(s.kb_read, true);
    return TEST_ABANDONED;
}
