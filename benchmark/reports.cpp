/*
 * Packs drives, figures and failed reads into ReportEvent records and passes each to report_event.
 * The kind is set beside the one member that is filled, and values travel as integers with their
 * number of decimal places.
 */
#include "benchmark/reports.h"

#include "benchmark/state.h"

namespace {

// A rate of 2500 with one place reads 250.0; a time of 1500 with two reads 15.00.
constexpr uint8_t RATE_PLACES = 1;
constexpr uint8_t TIME_PLACES = 2;
constexpr uint8_t INDEX_PLACES = 4;

void send_figure(uint8_t test, uint8_t places, uint32_t value, uint32_t clocks, uint16_t kilobytes,
                 uint16_t moves, bool abandoned)
{
    ReportEvent event;
    event.kind = REPORT_FIGURE;
    event.figure = ReportFigure{test, places, value, clocks, kilobytes, moves, (uint8_t)(abandoned ? 1 : 0)};
    report_event(event);
}

} // namespace

void report_drive(uint8_t unit, uint8_t which)
{
    const BenchmarkState& s = benchmark_state;
    const DriveGeometry& g = s.geometry[which];
    ReportEvent event;
    event.kind = REPORT_DRIVE;
    // first_drive_index serves both passes, since run_benchmark overwrites it with the second
    // drive's index before the second pass.
    event.drive = ReportDrive{unit,
                              (uint8_t)(s.first_drive_index + 1),
                              g.max_cylinder,
                              g.heads,
                              g.sectors_per_track,
                              s.sectors_per_block};
    report_event(event);
}

void report_family(uint8_t unit)
{
    ReportEvent event;
    event.kind = REPORT_FAMILY;
    event.drive.unit = unit;
    report_event(event);
}

void report_figure(uint32_t value, uint32_t clocks, uint16_t kilobytes, uint16_t moves, bool abandoned)
{
    const uint8_t test = benchmark_state.test_number;
    // Tests 1 to 3 are transfer rates, 4 to 6 seek times.
    send_figure(test, test <= 3 ? RATE_PLACES : TIME_PLACES, value, clocks, kilobytes, moves, abandoned);
}

void report_index(uint32_t value)
{
    // Test number 0 sets the index apart from the six tests; it has no clocks, kilobytes or moves
    // of its own.
    send_figure(0, INDEX_PLACES, value, 0, 0, 0, false);
}

void report_failed_read(uint8_t status, PackedCylinder entry, uint8_t count)
{
    ReportEvent event;
    event.kind = REPORT_FAILED_READ;
    event.read = ReportRead{benchmark_state.test_number, status, packed_cylinder_number(entry), 0,
                            packed_sector_number(entry), count};
    report_event(event);
}
