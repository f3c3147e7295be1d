// The run's report (--report=FILE, "-" for standard output): one JSON document
// written at every end of a run, from what the programs reported (run_record.h)
// and the disks attached. Its schema is docs/report.schema.json.
#pragma once

#include <cstdint>

#include "host/outputs/private/settings.h"

namespace host {

constexpr unsigned REPORT_SCHEMA_VERSION = 2;
// A test whose timed total is under this many timer clocks (100 ms) has a figure
// on the screen that the whole milliseconds it is reckoned from bound.
constexpr uint32_t FLOOR_CLOCKS = 119318;

// A new run: the record emptied, the run's settings kept for the report, the
// defect list file and the programs' preset defects.
void report_start(const OutputSettings& settings);
extern OutputSettings report_settings;
// The disks are attached: their descriptions for the report.
void report_disks_attached();
// Why a part of the host ends the run, for the report; before end_run.
void report_end_reason(const char* reason);
// The report of a run ending with `status` at `machine_clocks`; `signal_number`
// when a signal ends it.
void write_report(int status, int signal_number, uint64_t machine_clocks);
// True when standard output carries the report and nothing else.
bool report_to_stdout();

// Where an entry of the format utility's list lies: the sector its BFI
// designates and that sector's LBA, in the geometry of the last pass over the
// list's drive (else the drive's own). False when the entry has no such place
// (an empty field, a BFI past the track).
struct DefectPlace {
    uint8_t sector;
    uint32_t lba;
};
bool defect_list_entry_place(unsigned slot, DefectPlace& place);

} // namespace host
