// The report's JSON, member by member as docs/report.schema.json describes it.
// Written with system calls (output_write) and a fixed buffer from what was gathered before
// the end, so that a run ended by a signal still leaves its report.
#include "host/outputs/private/report.h"

#include <cstring>
#include <vector>

#include "common/fixed_disk.h"
#include "host/base/base.h"
#include "host/disks/disks.h"
#include "host/outputs/private/json_writer.h"
#include "host/outputs/private/run_record.h"
#include "host/pc/pc.h"

namespace host {

namespace {

std::vector<DiskSummary> disks;
const char* host_reason = nullptr;
JsonOut out;

const char* const PROGRAM_ENDS[] = {"finished",      "escape",     "drive-not-responding",
                                    "no-fixed-disk", "bad-option", "no-memory"};
const char* const TEST_NAMES[BENCHMARK_TESTS] = {"random-read",  "sequential-read", "buffered-read",
                                                 "average-seek", "maximum-seek",    "track-to-track"};
const char* const PASS_KINDS[] = {"format", "verify", "analysis"};
const char* const PASS_RESULTS[] = {"interrupted", "completed", "stopped"};

const char* end_reason(int status, int signal_number)
{
    if (host_reason)
        return host_reason;
    if (signal_number)
        return "signal";
    if (keyboard_breaking())
        return "ctrl-break";
    if (run_record.program_ended && run_record.end_reason < sizeof PROGRAM_ENDS / sizeof PROGRAM_ENDS[0])
        return PROGRAM_ENDS[run_record.end_reason];
    switch (status) {
    case EXIT_KEYS_USED_UP:
        return "keys-used-up";
    case EXIT_USAGE:
        return "usage-error";
    case EXIT_NO_INPUT:
        return "image-error";
    case EXIT_HOST_FAULT:
        return "host-fault";
    }
    return "exit";
}

const char* clock_name(ClockKind clock)
{
    switch (clock) {
    case ClockKind::real:
        return "real";
    case ClockKind::virtual_clock:
        return "virtual";
    case ClockKind::paced:
        return "paced";
    }
    return "real";
}

const char* function_name(uint8_t function)
{
    const char* name = disk_function_name(function);
    return name ? name : "other";
}

void write_geometry(uint32_t cylinders, uint32_t heads, uint32_t sectors)
{
    json_begin_object(out, "geometry");
    json_number(out, "cylinders", cylinders);
    json_number(out, "heads", heads);
    json_number(out, "sectors_per_track", sectors);
    json_end_object(out);
}

void write_disks()
{
    json_begin_array(out, "disks");
    for (const DiskSummary& disk : disks) {
        json_begin_object(out);
        json_number(out, "unit", disk.unit);
        json_string(out, "kind", disk.kind.c_str());
        json_string(out, "model", disk.model.empty() ? nullptr : disk.model.c_str());
        json_string(out, "path", disk.path.empty() ? nullptr : disk.path.c_str());
        write_geometry(disk.cylinders, disk.heads, disk.sectors);
        json_bool(out, "family", disk.family);
        json_bool(out, "read_only", disk.read_only);
        json_bool(out, "host_cache_bypassed", disk.bypasses_host_cache);
        const DiskEnd end = disk_end(disk.unit);
        json_number(out, "refused_writes", end.refused_writes);
        json_string(out, "lost", end.lost);
        json_end_object(out);
    }
    json_end_array(out);
}

void write_test(const ReportFigure& figure)
{
    const bool transfer = figure.test <= 3;
    json_begin_object(out);
    json_number(out, "test", figure.test);
    json_string(out, "name", TEST_NAMES[figure.test - 1]);
    json_decimal(out, "figure", figure.value, figure.places);
    json_string(out, "unit", transfer ? "KB/s" : "ms");
    json_number(out, "clocks", figure.clocks);
    if (transfer) {
        json_number(out, "bytes", (uint64_t)figure.kilobytes * 1024);
        // The read-error dialog ended the test: no kilobytes stand behind its figure.
        json_bool(out, "abandoned", figure.kilobytes == 0);
    } else {
        json_number(out, "moves", figure.moves);
    }
    json_end_object(out);
}

void write_measured_drive(unsigned index)
{
    const MeasuredDrive& measured = run_record.measured[index];
    const ReportDrive& drive = measured.drive;
    json_begin_object(out);
    json_number(out, "unit", drive.unit);
    json_number(out, "number", drive.number);
    write_geometry((uint32_t)drive.max_cylinder + 1, drive.heads, drive.sectors_per_track);
    json_number(out, "block_sectors", drive.sectors_per_block);
    json_number(out, "block_kilobytes", drive.sectors_per_block / 2);
    const bool family =
        drive.unit >= 0x80 && drive.unit < 0x88 && (run_record.family_units >> (drive.unit - 0x80)) & 1;
    json_bool(out, "family", family);
    json_begin_array(out, "tests");
    for (unsigned test = 0; test < BENCHMARK_TESTS; ++test)
        if (measured.shown[test])
            write_test(measured.figures[test]);
    json_end_array(out);
    if (measured.index_shown)
        json_decimal(out, "performance_index", measured.index, 4);
    else
        json_null(out, "performance_index");
    json_begin_array(out, "failed_reads");
    for (size_t i = 0; i < run_record.failed_read_count; ++i) {
        const FailedRead& failed = run_record.failed_reads[i];
        if (failed.drive != index)
            continue;
        json_begin_object(out);
        json_number(out, "test", failed.read.test);
        json_number(out, "cylinder", failed.read.cylinder);
        json_number(out, "head", failed.read.head);
        json_number(out, "sector", failed.read.sector);
        json_number(out, "sectors", failed.read.count);
        json_number(out, "status", failed.read.status);
        json_end_object(out);
    }
    json_end_array(out);
    json_number(out, "failed_reads_total", measured.failed_reads);
    json_end_object(out);
}

void write_benchmark()
{
    json_begin_object(out, "benchmark");
    json_begin_array(out, "family_units");
    for (unsigned unit = 0; unit < 8; ++unit)
        if ((run_record.family_units >> unit) & 1)
            json_number(out, nullptr, 0x80 + unit);
    json_end_array(out);
    json_begin_array(out, "drives");
    for (unsigned i = 0; i < run_record.measured_count; ++i)
        write_measured_drive(i);
    json_end_array(out);
    json_end_object(out);
}

void write_pass(size_t index)
{
    const PassRecord& record = run_record.passes[index];
    const ReportPass& pass = record.pass;
    json_begin_object(out);
    json_string(out, "kind", pass.kind < 3 ? PASS_KINDS[pass.kind] : "other");
    json_number(out, "unit", pass.unit);
    json_begin_object(out, "geometry");
    json_number(out, "last_cylinder", pass.last_cylinder);
    json_number(out, "heads", pass.heads);
    json_number(out, "sectors_per_track", pass.sectors_per_track);
    json_end_object(out);
    json_string(out, "result", pass.result < 3 ? PASS_RESULTS[pass.result] : "other");
    json_begin_array(out, "defects_found");
    for (size_t i = 0; i < run_record.defect_count; ++i) {
        const DefectRecord& defect = run_record.defects[i];
        if (defect.pass != index)
            continue;
        json_begin_object(out);
        json_number(out, "cylinder", defect.defect.cylinder);
        json_number(out, "head", defect.defect.head);
        json_number(out, "bfi", defect.defect.bfi);
        json_number(out, "sector", defect.defect.sector);
        json_number(out, "lba", defect.lba);
        json_end_object(out);
    }
    json_end_array(out);
    json_number(out, "defects_found_total", record.defects);
    json_begin_array(out, "failed_calls");
    for (size_t i = 0; i < run_record.call_count; ++i) {
        const CallRecord& call = run_record.calls[i];
        if (call.pass != index)
            continue;
        json_begin_object(out);
        json_string(out, "function", function_name(call.call.function));
        json_number(out, "ah", call.call.function);
        json_number(out, "status", call.call.status);
        json_number(out, "cylinder", packed_cylinder_number(call.call.place));
        json_number(out, "head", call.call.head);
        json_number(out, "sector", packed_sector_number(call.call.place));
        json_number(out, "sectors", call.call.count);
        json_number(out, "lba", call.lba);
        json_end_object(out);
    }
    json_end_array(out);
    json_number(out, "failed_calls_total", record.failed_calls);
    json_end_object(out);
}

void write_list_field(const char* key, uint16_t value)
{
    if (value == 0xFFFF)
        json_null(out, key);
    else
        json_number(out, key, value);
}

void write_formatter()
{
    json_begin_object(out, "formatter");
    json_begin_array(out, "passes");
    for (size_t i = 0; i < run_record.pass_count; ++i)
        write_pass(i);
    json_end_array(out);
    json_number(out, "passes_total", run_record.pass_total);
    if (!run_record.have_list) {
        json_null(out, "defect_list");
    } else {
        const ReportDefectList& list = run_record.list;
        json_begin_object(out, "defect_list");
        json_number(out, "unit", *list.unit);
        json_begin_array(out, "entries");
        for (unsigned slot = 0; slot < *list.entry_count && slot < list.slots; ++slot) {
            json_begin_object(out);
            write_list_field("cylinder", list.cylinder[slot]);
            write_list_field("head", list.head[slot]);
            write_list_field("bfi", list.bfi[slot]);
            json_end_object(out);
        }
        json_end_array(out);
        json_end_object(out);
    }
    json_end_object(out);
}

} // namespace

OutputSettings report_settings;

void report_start(const OutputSettings& settings)
{
    report_settings = settings;
    run_record_start();
    host_reason = nullptr;
    disks.clear();
}

void report_disks_attached()
{
    disks = disk_summaries();
}

void report_end_reason(const char* reason)
{
    host_reason = reason;
}

bool report_to_stdout()
{
    return report_settings.report_path == "-";
}

void write_report(int status, int signal_number, uint64_t machine_clocks)
{
    OutputFile* file = report_settings.report;
    if (!file || !output_is_open(*file))
        return;
    out.file = file;
    out.failed = false;
    out.depth = 0;
    out.used = 0;
    json_begin_object(out);
    json_number(out, "schema_version", REPORT_SCHEMA_VERSION);
    json_string(out, "program", report_settings.program_name.c_str());
    json_string(out, "command_tail", report_settings.command_tail.c_str());
    json_string(out, "clock", clock_name(report_settings.clock));
    json_begin_object(out, "end");
    json_string(out, "reason", end_reason(status, signal_number));
    json_number(out, "status", (unsigned)status & 0xFF);
    if (signal_number)
        json_number(out, "signal", (unsigned)signal_number);
    json_number(out, "machine_clocks", machine_clocks);
    // The outputs written before the report that could not be written.
    if (failed_output_count()) {
        json_begin_array(out, "outputs_not_written");
        for (size_t i = 0; i < failed_output_count(); ++i)
            json_string(out, nullptr, failed_output(i));
        json_end_array(out);
    }
    json_end_object(out);
    write_disks();
    if (report_settings.program_name == "vloquark" || benchmark_reported())
        write_benchmark();
    if (report_settings.program_name == "formatter" || formatter_reported())
        write_formatter();
    json_end_object(out);
    json_finish(out);
    output_finish(*file);
}

} // namespace host
