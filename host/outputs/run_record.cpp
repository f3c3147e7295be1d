// report_event and preset_defect on the host: the programs' events into the
// run's record, a pass's progress to the status line, and the user's defect
// list handed to the format utility.
#include "host/outputs/private/run_record.h"

#include <cstring>

#include "common/fixed_disk.h"
#include "host/base/base.h"
#include "host/disks/disks.h"
#include "host/outputs/private/report.h"

namespace host {

// run_record_start clears this with memset, so its members must stay plain data without
// constructors or owned memory.
RunRecord run_record;

namespace {

// Indexed by the field number of a refused preset. refuse_preset checks against 3, so a new name
// needs that bound raised too.
const char* const FIELD_NAMES[] = {"cylinder", "head", "BFI"};

// Sectors count from 1, cylinders and heads from 0. With 4 heads and 17 sectors per track,
// cylinder 2, head 1, sector 5 is (2 * 4 + 1) * 17 + 5 - 1 = 157.
uint32_t lba_of(const ReportPass& pass, uint32_t cylinder, uint32_t head, uint32_t sector)
{
    return (cylinder * pass.heads + head) * pass.sectors_per_track + sector - 1;
}

// The pass stored last, whether or not it has ended; null before the first. Callers must check for
// null.
PassRecord* current_pass()
{
    return run_record.pass_count > 0 ? &run_record.passes[run_record.pass_count - 1] : nullptr;
}

void measure_drive(const ReportDrive& drive)
{
    RunRecord& r = run_record;
    if (r.measured_count == MOST_MEASURED_DRIVES)
        return;
    MeasuredDrive& measured = r.measured[r.measured_count++];
    measured = MeasuredDrive{};
    measured.drive = drive;
}

// Figures and failed reads carry no drive of their own here: they go to the drive measured last,
// so its REPORT_DRIVE must come before them.
MeasuredDrive* current_drive()
{
    return run_record.measured_count > 0 ? &run_record.measured[run_record.measured_count - 1] : nullptr;
}

void note_figure(const ReportFigure& figure)
{
    MeasuredDrive* drive = current_drive();
    if (!drive)
        return;
    // Test 0 is the overall index; the tests proper count from 1 and are stored one lower. Setting
    // shown also moves note_disk_call on to the next test of that kind.
    if (figure.test == 0) {
        drive->index_shown = true;
        drive->index = figure.value;
    } else if (figure.test <= BENCHMARK_TESTS) {
        drive->shown[figure.test - 1] = true;
        drive->figures[figure.test - 1] = figure;
    }
}

void note_failed_read(const ReportRead& read)
{
    RunRecord& r = run_record;
    MeasuredDrive* drive = current_drive();
    if (!drive)
        return;
    // The drive's count goes on after the shared table of details is full, so it can exceed the
    // entries kept.
    ++drive->failed_reads;
    if (r.failed_read_count < MOST_FAILED_READS)
        r.failed_reads[r.failed_read_count++] = FailedRead{(uint8_t)(r.measured_count - 1), read};
}

void start_pass(const ReportPass& pass)
{
    RunRecord& r = run_record;
    // Counted even when the table has no room, so that the total stays right.
    ++r.pass_total;
    if (r.pass_count < MOST_PASSES)
        r.passes[r.pass_count++] = PassRecord{pass, 0, 0};
    // The kind goes in one higher so that kind 0 is not packed as 0, the value end_pass stores
    // when no pass runs.
    disk_activity.sweep.store(pack_sweep((uint8_t)(pass.kind + 1), pass.unit, pass.last_cylinder),
                              std::memory_order_relaxed);
}

void end_pass(const ReportPass& pass)
{
    PassRecord* record = current_pass();
    // Only a pass still running and of the same kind takes the result, so a stray end cannot
    // overwrite one already recorded.
    if (record && record->pass.result == REPORT_PASS_RUNNING && record->pass.kind == pass.kind)
        record->pass.result = pass.result;
    disk_activity.sweep.store(0, std::memory_order_relaxed);
}

void note_defect(const ReportDefect& defect)
{
    RunRecord& r = run_record;
    PassRecord* pass = current_pass();
    if (!pass)
        return;
    // The pass counts each defect, while the details stop at MOST_DEFECTS for the whole run. The
    // block address is worked out now, with the geometry of this pass.
    ++pass->defects;
    if (r.defect_count < MOST_DEFECTS)
        r.defects[r.defect_count++] =
            DefectRecord{(uint32_t)(r.pass_count - 1), defect,
                         lba_of(pass->pass, defect.cylinder, defect.head, defect.sector)};
}

void note_failed_call(const ReportCall& call)
{
    RunRecord& r = run_record;
    PassRecord* pass = current_pass();
    if (!pass)
        return;
    // As with defects, the count outlives the table. The call's place holds cylinder and sector
    // packed together, so they are separated before the address is computed.
    ++pass->failed_calls;
    if (r.call_count < MOST_FAILED_CALLS)
        r.calls[r.call_count++] = CallRecord{(uint32_t)(r.pass_count - 1), call,
                                             lba_of(pass->pass, packed_cylinder_number(call.place), call.head,
                                                    packed_sector_number(call.place))};
}

// An entry of the user's list beyond what the drive allows: the run ends as a
// wrong option does, naming the line.
[[noreturn]] void refuse_preset(const ReportPreset& preset)
{
    const char* field = preset.field < 3 ? FIELD_NAMES[preset.field] : "field";
    unsigned line = preset.index < report_settings.preset_defects.size()
                        ? report_settings.preset_defects[preset.index].line
                        : 0;
    // The reason must be recorded first, because fail_usage does not return.
    report_end_reason("bad-defect-list");
    fail_usage("--defects=%s: line %u: %s %u is above %u, the highest this drive allows",
               report_settings.defects_path.c_str(), line, field, (unsigned)preset.value,
               (unsigned)preset.limit);
}

// The version text with its runs of blanks made one ("Version  1.3": "Version 1.3").
void note_version(const char* text)
{
    char* to = run_record.program_version;
    size_t length = 0;
    bool blank = true; // no blank at the start
    // The bound keeps one byte for the closing zero, and a null text gives an empty version.
    for (const char* c = text; c && *c && length + 1 < VERSION_TEXT_BYTES; ++c) {
        if (*c == ' ' && blank)
            continue;
        blank = *c == ' ';
        to[length++] = *c;
    }
    while (length > 0 && to[length - 1] == ' ')
        --length;
    to[length] = 0;
}

void add_call_time(CallTimes& times, double ns)
{
    // Clamped before the cast, since a double outside the range of uint32_t has no defined
    // conversion: 5e9 ns is stored as 4000000000, and a negative time as 0.
    const uint32_t whole = ns <= 0 ? 0 : ns >= 4e9 ? 4000000000u : (uint32_t)ns;
    if (times.count < MOST_TIMED_CALLS)
        times.ns[times.count] = whole;
    // least_ns starts at 0, which no time is below, so the first call has to set it. For this test
    // and the array index, count must be raised last.
    if (times.count == 0 || whole < times.least_ns)
        times.least_ns = whole;
    if (whole > times.most_ns)
        times.most_ns = whole;
    times.total_ns += whole;
    ++times.count;
}

} // namespace

void note_disk_call(uint8_t unit, uint8_t function, double ns)
{
    MeasuredDrive* drive = current_drive();
    if (!drive || drive->drive.unit != unit)
        return;
    // The transfer tests time reads, the seek tests seeks; the figures come in
    // order, so the call belongs to the first of its kind not shown yet.
    const unsigned first = function == DISK_READ ? 0 : function == DISK_SEEK ? 3 : BENCHMARK_TESTS;
    // Reads try tests 0 to 2 and seeks 3 to 5; other functions start at the bound and match
    // nothing. Once the figure of test 0 is in, the next read is timed under test 1.
    for (unsigned test = first; test < first + 3 && test < BENCHMARK_TESTS; ++test) {
        if (!drive->shown[test]) {
            add_call_time(drive->calls[test], ns);
            return;
        }
    }
}

void run_record_start()
{
    memset(&run_record, 0, sizeof run_record);
    // The sweep lives outside the record, so the memset does not reach it.
    disk_activity.sweep.store(0, std::memory_order_relaxed);
}

bool benchmark_reported()
{
    return run_record.measured_count > 0 || run_record.family_units != 0;
}

bool formatter_reported()
{
    return run_record.have_list || run_record.pass_total > 0;
}

} // namespace host

void report_event(const ReportEvent& event)
{
    using namespace host;
    RunRecord& r = run_record;
    switch (event.kind) {
    case REPORT_END:
        r.program_ended = true;
        r.end_reason = event.end;
        break;
    case REPORT_DRIVE:
        measure_drive(event.drive);
        break;
    case REPORT_FAMILY:
        // One bit for each of the units 80h to 87h: unit 82h sets bit 2, the value 04h.
        if (event.drive.unit >= 0x80 && event.drive.unit < 0x88)
            r.family_units = (uint8_t)(r.family_units | 1u << (event.drive.unit - 0x80));
        break;
    case REPORT_FIGURE:
        note_figure(event.figure);
        break;
    case REPORT_FAILED_READ:
        note_failed_read(event.read);
        break;
    case REPORT_PASS_START:
        start_pass(event.pass);
        break;
    case REPORT_PASS_END:
        end_pass(event.pass);
        break;
    case REPORT_DEFECT:
        note_defect(event.defect);
        break;
    case REPORT_FAILED_CALL:
        note_failed_call(event.call);
        break;
    case REPORT_DEFECT_LIST:
        r.have_list = true;
        r.list = event.list;
        break;
    case REPORT_PRESET_REFUSED:
        // No break is needed, as refuse_preset never returns.
        refuse_preset(event.preset);
    case REPORT_VERSION:
        note_version(event.version);
        break;
    }
}

bool preset_defect(uint16_t index, PresetDefect& entry)
{
    using namespace host;
    // Asking past the end is how the caller learns that the list is finished, and only then does
    // it count as taken. An empty list is taken at index 0; entry is left untouched.
    if (index >= report_settings.preset_defects.size()) {
        run_record.presets_taken = true;
        return false;
    }
    const PresetEntry& preset = report_settings.preset_defects[index];
    entry = PresetDefect{preset.cylinder, preset.head, preset.bfi};
    return true;
}
