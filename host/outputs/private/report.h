// The run's report (--report=FILE, "-" for standard output): one JSON document
// written at every end of a run, from what the programs reported (run_record.h)
// and the disks attached. Its schema is docs/report.schema.json.
#pragma once

#include <cstdint>

#include "host/outputs/private/settings.h"

namespace host {

constexpr unsigned REPORT_SCHEMA_VERSION = 1;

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

} // namespace host
