// What the programs reported during the run (report_event in common/platform.h),
// kept for the report, the defect list file and the terminal's status line.
// Every table has a fixed size and is filled in place: nothing is allocated
// after the start, so any way out of the run, a signal included, can read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/platform.h"

namespace host {

constexpr unsigned BENCHMARK_TESTS = 6;
constexpr unsigned MOST_MEASURED_DRIVES = 2;
constexpr size_t MOST_FAILED_READS = 4096;
constexpr size_t MOST_PASSES = 256;
constexpr size_t MOST_DEFECTS = 4096;
constexpr size_t MOST_FAILED_CALLS = 4096;
// A test makes at most 400 timed calls: every one is kept.
constexpr size_t MOST_TIMED_CALLS = 512;
constexpr size_t VERSION_TEXT_BYTES = 32;

// The timed calls of one test on a disk whose calls take real time: what each
// took in nanoseconds (the first MOST_TIMED_CALLS), with totals over all.
struct CallTimes {
    uint32_t count;
    uint64_t total_ns;
    uint32_t least_ns;
    uint32_t most_ns;
    uint32_t ns[MOST_TIMED_CALLS];
};

struct MeasuredDrive {
    ReportDrive drive;
    bool shown[BENCHMARK_TESTS];
    ReportFigure figures[BENCHMARK_TESTS]; // by test, from 1
    CallTimes calls[BENCHMARK_TESTS];      // by test, from 1
    bool index_shown;
    uint32_t index;
    uint32_t failed_reads; // all of them, listed or not
};

struct FailedRead {
    uint8_t drive; // index into measured
    ReportRead read;
};

struct PassRecord {
    ReportPass pass;       // the result as it ended: running while it has not
    uint32_t defects;      // all of them, listed or not
    uint32_t failed_calls; // all of them, listed or not
};

struct DefectRecord {
    uint32_t pass;
    ReportDefect defect;
    uint32_t lba;
};

struct CallRecord {
    uint32_t pass;
    ReportCall call;
    uint32_t lba;
};

struct RunRecord {
    bool program_ended; // the program said why it ends (end_reason)
    uint8_t end_reason; // ReportEnd

    uint8_t family_units; // bit n: unit 80h + n answered the maker's geometry query
    unsigned measured_count;
    MeasuredDrive measured[MOST_MEASURED_DRIVES];
    size_t failed_read_count;
    FailedRead failed_reads[MOST_FAILED_READS];

    size_t pass_total; // all of them, listed or not
    size_t pass_count;
    PassRecord passes[MOST_PASSES];
    size_t defect_count;
    DefectRecord defects[MOST_DEFECTS];
    size_t call_count;
    CallRecord calls[MOST_FAILED_CALLS];

    bool have_list;
    bool presets_taken; // the program took every entry of --defects (none refused)
    ReportDefectList list;

    char program_version[VERSION_TEXT_BYTES]; // as the program names itself; empty: not told
};

extern RunRecord run_record;

// Empties the record for a new run.
void run_record_start();
// A call that a disk whose calls take real time served: the benchmark's timed
// reads and seeks go to the test they belong to (the disks' listener).
void note_disk_call(uint8_t unit, uint8_t function, double ns);

// The benchmark's and the format utility's events; the rest of the record's
// readers only look.
bool benchmark_reported();
bool formatter_reported();

} // namespace host
