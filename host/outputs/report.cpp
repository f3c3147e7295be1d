// The report's JSON, member by member as docs/report.schema.json describes it.
// Written with system calls (output_write) and a fixed buffer from what was gathered before
// the end, so that a run ended by a signal still leaves its report.
#include "host/outputs/private/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/fixed_disk.h"
#include "host/base/base.h"
#include "host/disks/disks.h"
#include "host/outputs/private/json_writer.h"
#include "host/outputs/private/run_facts.h"
#include "host/outputs/private/run_record.h"
#include "host/pc/pc.h"

namespace host {

namespace {

// Builds the run's closing JSON report, and on standard error a one-line caution about very short
// timings. State gathers here in order: report_start copies the settings and empties the record,
// report_disks_attached fills the disk tables, the programs' events fill run_record, and
// report_end_reason may name a cause. write_report then walks all of it through one shared
// JsonOut, with a helper for each section of the document. The same tables let
// defect_list_entry_place turn a defect entry into a sector and LBA. The lookups that allocate are
// done by the first two calls, which leaves the end with reading and writing.
std::vector<DiskSummary> disks;
// Runs parallel to disks: entry i describes disks[i]. Both are refilled together in
// report_disks_attached, and write_disks indexes them with the same i.
std::vector<DiskFacts> disk_facts;
RunFacts run_facts;
// Holds the caller's pointer, not a copy of the text, so the string must still exist when
// write_report runs. Null means no part of the host gave a reason.
const char* host_reason = nullptr;
// Static because it carries a 16 KB buffer and must need neither the heap nor much stack when a
// signal ends the run. The write_ helpers all append to this one object, so their call order is
// the member order in the file.
JsonOut out;

// Static for the same reason as out: 512 values of 4 bytes are 2 KB that a signal's stack need not
// hold.
uint32_t sorted_ns[MOST_TIMED_CALLS]; // one test's call times, sorted to write them
char floor_line[1024];

// Indexed by run_record.end_reason, so the order must follow the values of ReportEnd. A value past
// the end of the table is not looked up; end_reason falls through to the exit status.
const char* const PROGRAM_ENDS[] = {"finished",      "escape",     "drive-not-responding",
                                    "no-fixed-disk", "bad-option", "no-memory"};
// Indexed by test number less one. The three transfer tests come first, which is what write_test
// relies on when it takes tests 1 to 3 as KB/s and the rest as ms.
const char* const TEST_NAMES[BENCHMARK_TESTS] = {"random-read",  "sequential-read", "buffered-read",
                                                 "average-seek", "maximum-seek",    "track-to-track"};
// Indexed by the kind and result numbers of ReportPass; write_pass checks for values under 3
// before using either table, so a new name needs that bound changed too.
const char* const PASS_KINDS[] = {"format", "verify", "analysis"};
const char* const PASS_RESULTS[] = {"interrupted", "completed", "stopped"};

// The checks run from the most specific cause to the least, and the first that holds wins. A run
// that the host stopped with a reason keeps that reason even if a signal number or a program's own
// end is also present. The exit status is consulted last, because it is all that remains when
// nobody said why the run ended.
const char* end_reason(int status, int signal_number)
{
    if (host_reason)
        return host_reason;
    if (signal_number)
        return "signal";
    if (keyboard_breaking())
        return "ctrl-break";
    // Both conditions are needed: an emptied record has an end reason of 0, which would otherwise
    // read as "finished" for a program that never reported its end.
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
    case EXIT_MAX_TIME:
        return "time-limit";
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
    // Reached only by a value that is none of the enumerators; it keeps the function returning a
    // usable string.
    return "real";
}

// The BIOS function's name, or "other" when disk_function_name has none. write_pass writes the raw
// number beside it as "ah", so an unnamed function can still be told apart.
const char* function_name(uint8_t function)
{
    const char* name = disk_function_name(function);
    return name ? name : "other";
}

// Passes the length explicitly, so text with zero bytes inside is written whole, and text that is
// not UTF-8 gains its hexadecimal companion member.
void write_text(const char* key, const std::string& text)
{
    json_text(out, key, text.data(), text.size());
}

// For fields where an empty string means "none": the member is still present, as null, so a reader
// needs no test for a missing key.
void write_text_or_null(const char* key, const std::string& text)
{
    if (text.empty())
        json_null(out, key);
    else
        write_text(key, text);
}

// Strings that may hold any bytes; when one is not UTF-8, `KEY_bytes` beside
// the array gives every item's bytes in hexadecimal.
void write_texts(const char* key, const std::vector<std::string>& texts)
{
    json_begin_array(out, key);
    // One item that is not UTF-8 is enough to call for the second array. That array then repeats
    // every item, valid ones included, so that item i in both arrays is the same string.
    bool all_utf8 = true;
    for (const std::string& text : texts) {
        json_text(out, nullptr, text.data(), text.size());
        all_utf8 = all_utf8 && json_valid_utf8(text.data(), text.size());
    }
    json_end_array(out);
    if (all_utf8)
        return;
    char bytes_key[64];
    snprintf(bytes_key, sizeof bytes_key, "%s_bytes", key);
    json_begin_array(out, bytes_key);
    for (const std::string& text : texts)
        json_hex(out, nullptr, text.data(), text.size());
    json_end_array(out);
}

void write_time(const char* key, const timespec& when)
{
    char text[UTC_TEXT_BYTES];
    utc_text(when, text);
    json_string(out, key, text);
}

// States the scale of the figures in the document itself: KB is binary here but MB is decimal, so
// 1 MB is not 1024 KB.
void write_units()
{
    json_begin_object(out, "units");
    json_number(out, "KB", 1024);
    json_number(out, "MB", 1000000);
    json_number(out, "timer_clocks_per_second", TIMER_HZ);
    json_end_object(out);
}

void write_description(size_t index, const DiskFacts& facts)
{
    // Also protects the index below: facts_of gets a description only for disks that have an entry
    // in report_settings.disks, so a described disk's index lies within that vector.
    if (!facts.described) {
        json_null(out, "description");
        return;
    }
    json_begin_object(out, "description");
    write_text("text", report_settings.disks[index]);
    write_text("kind", facts.kind);
    write_text("target", facts.target);
    write_texts("options", facts.options);
    json_end_object(out);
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
    for (size_t i = 0; i < disks.size(); ++i) {
        const DiskSummary& disk = disks[i];
        const DiskFacts& facts = disk_facts[i];
        json_begin_object(out);
        json_number(out, "unit", disk.unit);
        json_string(out, "kind", disk.kind.c_str());
        write_text_or_null("model", disk.model);
        write_text_or_null("path", disk.path);
        write_geometry(disk.cylinders, disk.heads, disk.sectors);
        json_bool(out, "family", disk.family);
        json_bool(out, "read_only", disk.read_only);
        json_bool(out, "host_cache_bypassed", disk.bypasses_host_cache);
        // Asked for at the end rather than kept with the attached disks' facts, since refused
        // writes and a lost disk come about during the run.
        const DiskEnd end = disk_end(disk.unit);
        json_number(out, "refused_writes", end.refused_writes);
        json_string(out, "lost", end.lost);
        write_description(i, facts);
        write_text_or_null("absolute_path", facts.absolute_path);
        // An unknown size is written as null, which keeps it apart from a file whose size really
        // is 0.
        if (facts.have_size)
            json_number(out, "size_bytes", facts.size_bytes);
        else
            json_null(out, "size_bytes");
        json_number(out, "medium_bytes", disk.medium_bytes);
        if (!facts.device) {
            json_null(out, "device");
        } else {
            json_begin_object(out, "device");
            write_text_or_null("model", facts.model);
            write_text_or_null("serial", facts.serial);
            write_text_or_null("wwn", facts.wwn);
            json_end_object(out);
        }
        json_end_object(out);
    }
    json_end_array(out);
}

// The figure from the totals at full precision: the bytes or moves over the
// timer clocks, where the program reckons with whole milliseconds.
void write_precise_figure(const ReportFigure& figure, bool transfer)
{
    // Rules out both divisions by zero below, by the clocks for a transfer and by the moves for a
    // seek. An abandoned test gets null as well, since it did not run to its end.
    if (figure.abandoned || figure.clocks == 0 || (!transfer && figure.moves == 0)) {
        json_null(out, "precise_figure");
        return;
    }
    // 119318 clocks are 0.1 s, so 400 KB moved in that time give about 4000 KB/s, and 10 seeks in
    // that time give about 10 ms each.
    const double seconds = (double)figure.clocks / TIMER_HZ;
    if (transfer)
        json_real(out, "precise_figure", (double)figure.kilobytes / seconds, 3);
    else
        json_real(out, "precise_figure", seconds * 1000 / figure.moves, 6);
}

// The timed calls' times in microseconds: count, least, mean, median, 99th
// percentile (nearest rank) and most.
void write_call_times(const CallTimes& times)
{
    // Without recorded calls the "calls_us" member is left out altogether, not written as null;
    // this also keeps the mean from dividing by zero.
    if (times.count == 0)
        return;
    // The count covers all calls but only the first MOST_TIMED_CALLS have their own times. Median
    // and 99th percentile therefore come from the kept ones, while count, least, mean and most
    // cover every call.
    const size_t kept = times.count < MOST_TIMED_CALLS ? times.count : MOST_TIMED_CALLS;
    // Sorted in a copy, so the record keeps the calls in the order they were made.
    memcpy(sorted_ns, times.ns, kept * sizeof sorted_ns[0]);
    std::sort(sorted_ns, sorted_ns + kept);
    // Rounds kept * 0.99 up in whole numbers: 400 calls give 39699 / 100 = 396, read at index 395;
    // a single call gives 198 / 100 = 1, index 0. The rank never falls below 1 or exceeds kept.
    const size_t p99 = (kept * 99 + 99) / 100; // the rank, from 1
    // An even number of calls takes the mean of the middle two: with 4 calls, those at indexes 1
    // and 2. The cast makes the sum a double, so two large 32-bit times cannot wrap.
    const double median_ns =
        kept % 2 ? sorted_ns[kept / 2] : (sorted_ns[kept / 2 - 1] + (double)sorted_ns[kept / 2]) / 2;
    json_begin_object(out, "calls_us");
    json_number(out, "count", times.count);
    json_real(out, "min", times.least_ns / 1000.0, 3);
    json_real(out, "mean", (double)times.total_ns / times.count / 1000.0, 3);
    json_real(out, "median", median_ns / 1000.0, 3);
    json_real(out, "p99", sorted_ns[p99 - 1] / 1000.0, 3);
    json_real(out, "max", times.most_ns / 1000.0, 3);
    json_end_object(out);
}

// Needs a figure whose test is from 1 to 6, as the name is taken at test - 1. Transfers carry
// "bytes" and "abandoned", seeks carry "moves"; the remaining members are common to both.
void write_test(const ReportFigure& figure, const CallTimes& times)
{
    const bool transfer = figure.test <= 3;
    json_begin_object(out);
    json_number(out, "test", figure.test);
    json_string(out, "name", TEST_NAMES[figure.test - 1]);
    // The program's own figure, rounded as on its screen; the precise figure after it is reckoned
    // afresh from the totals.
    json_decimal(out, "figure", figure.value, figure.places);
    json_string(out, "unit", transfer ? "KB/s" : "ms");
    write_precise_figure(figure, transfer);
    json_number(out, "clocks", figure.clocks);
    if (transfer) {
        // An abandoned test's bytes are those its counter on the screen shows.
        json_number(out, "bytes", (uint64_t)figure.kilobytes * 1024);
        json_bool(out, "abandoned", figure.abandoned != 0);
    } else {
        json_number(out, "moves", figure.moves);
    }
    write_call_times(times);
    json_end_object(out);
}

void write_measured_drive(unsigned index)
{
    const MeasuredDrive& measured = run_record.measured[index];
    const ReportDrive& drive = measured.drive;
    json_begin_object(out);
    json_number(out, "unit", drive.unit);
    json_number(out, "number", drive.number);
    // The drive reports its highest cylinder number, counted from 0, so 1023 means 1024 cylinders.
    // Widening before the addition keeps the largest value from wrapping.
    write_geometry((uint32_t)drive.max_cylinder + 1, drive.heads, drive.sectors_per_track);
    json_number(out, "block_sectors", drive.sectors_per_block);
    // Two 512-byte sectors make a kilobyte: a block of 64 sectors is 32 KB.
    json_number(out, "block_kilobytes", drive.sectors_per_block / 2);
    // The range check comes first because family_units has bits for units 80h to 87h only; any
    // other unit would give a shift outside that byte.
    const bool family =
        drive.unit >= 0x80 && drive.unit < 0x88 && (run_record.family_units >> (drive.unit - 0x80)) & 1;
    json_bool(out, "family", family);
    json_begin_array(out, "tests");
    // Only tests whose figure was shown are written, so the array can be shorter than six and
    // readers must go by "test", not by position.
    for (unsigned test = 0; test < BENCHMARK_TESTS; ++test)
        if (measured.shown[test])
            write_test(measured.figures[test], measured.calls[test]);
    json_end_array(out);
    if (measured.index_shown)
        json_decimal(out, "performance_index", measured.index, 4);
    else
        json_null(out, "performance_index");
    json_begin_array(out, "failed_reads");
    // Failed reads of all drives share one table in order of arrival, so each drive picks out its
    // own by index. The table is bounded; the total written after the array also counts reads that
    // found no room.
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
    // Turns set bits back into unit numbers: bits 0 and 1 set give 128 and 129.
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

// Writes one pass with the defects and failed calls that belong to it. Both lie in tables shared
// by all passes and are matched by the pass's index in run_record.passes, so that index must not
// change once events refer to it.
void write_pass(size_t index)
{
    const PassRecord& record = run_record.passes[index];
    const ReportPass& pass = record.pass;
    json_begin_object(out);
    json_string(out, "kind", pass.kind < 3 ? PASS_KINDS[pass.kind] : "other");
    json_number(out, "unit", pass.unit);
    // Not write_geometry, because a pass is given by its last cylinder's number rather than by a
    // count of cylinders.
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
        // The cylinder and sector come packed together in one value, as the BIOS call passes them,
        // and are taken apart by the two packed_ functions.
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

// FFFFh marks an empty field in the defect list, so it becomes null and cannot be mistaken for
// cylinder, head or BFI 65535.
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
    // The list holds pointers that are valid only once the program has reported it, so this test
    // must come before any of them is followed.
    if (!run_record.have_list) {
        json_null(out, "defect_list");
    } else {
        const ReportDefectList& list = run_record.list;
        json_begin_object(out, "defect_list");
        // Unit and entry count are read through pointers, so the report shows their values at the
        // end of the run, not those at the time the list was reported.
        json_number(out, "unit", *list.unit);
        json_begin_array(out, "entries");
        // The count is the program's own and can change, so the number of slots bounds it too and
        // keeps the loop inside the arrays.
        for (unsigned slot = 0; slot < *list.entry_count && slot < list.slots; ++slot) {
            json_begin_object(out);
            write_list_field("cylinder", list.cylinder[slot]);
            write_list_field("head", list.head[slot]);
            write_list_field("bfi", list.bfi[slot]);
            DefectPlace place;
            // An entry without a place on the drive is still listed with its fields; only sector
            // and LBA become null.
            if (defect_list_entry_place(slot, place)) {
                json_number(out, "sector", place.sector);
                json_number(out, "lba", place.lba);
            } else {
                json_null(out, "sector");
                json_null(out, "lba");
            }
            json_end_object(out);
        }
        json_end_array(out);
        json_end_object(out);
    }
    json_end_object(out);
}

// Declared ahead because its body stands further down, in the second unnamed namespace; both are
// the same namespace within this file.
void say(const char* text);

// One line on standard error when a test's timed total was under 100 ms: its
// figure on the screen rests on a few whole milliseconds (a test under one
// counts as one), which bound it rather than measure it.
void note_timing_floors()
{
    // snprintf returns the length it wanted, not what it wrote, so used can pass the end of the
    // buffer. Each later append is guarded by used < sizeof floor_line, which also keeps the
    // remaining size from wrapping below zero.
    size_t used = (size_t)snprintf(floor_line, sizeof floor_line,
                                   "%s: figures timed under 100 ms in all rest on whole milliseconds, bounds "
                                   "rather than measurements:",
                                   report_settings.program_name.c_str());
    bool any = false;
    for (unsigned d = 0; d < run_record.measured_count; ++d) {
        const MeasuredDrive& measured = run_record.measured[d];
        bool drive_named = false;
        for (unsigned test = 0; test < BENCHMARK_TESTS && used < sizeof floor_line; ++test) {
            const ReportFigure& figure = measured.figures[test];
            if (!measured.shown[test] || figure.abandoned || figure.clocks >= FLOOR_CLOCKS)
                continue;
            // The drive is named once, before its first short test, giving " drive 1 random-read,
            // average-seek; drive 2 maximum-seek".
            if (!drive_named)
                used += (size_t)snprintf(floor_line + used, sizeof floor_line - used, "%s drive %u",
                                         any ? ";" : "", (unsigned)measured.drive.number);
            if (used < sizeof floor_line)
                used += (size_t)snprintf(floor_line + used, sizeof floor_line - used, "%s %s",
                                         drive_named ? "," : "", TEST_NAMES[test]);
            drive_named = any = true;
        }
    }
    // Nothing is said when no test was short, nor when the list did not fit: a cut-off list would
    // leave out tests without a sign of it.
    if (!any || used >= sizeof floor_line)
        return;
    snprintf(floor_line + used, sizeof floor_line - used, "; the precise figures are %s\n",
             report_settings.report_path.empty() ? "precise_figure in the report (--report=FILE)"
                                                 : "precise_figure in the report");
    say(floor_line);
}

} // namespace

bool defect_list_entry_place(unsigned slot, DefectPlace& place)
{
    if (!run_record.have_list || slot >= run_record.list.slots)
        return false;
    const ReportDefectList& list = run_record.list;
    const uint16_t cylinder = list.cylinder[slot], head = list.head[slot], bfi = list.bfi[slot];
    // All three fields must be filled in; one empty field leaves no place to reckon.
    if (cylinder == 0xFFFF || head == 0xFFFF || bfi == 0xFFFF)
        return false;
    uint32_t heads = 0, sectors = 0;
    // Goes backwards so that the latest pass over the list's unit decides, since the geometry used
    // may differ between passes. A pass with no heads does not end the search.
    for (size_t i = run_record.pass_count; i > 0 && heads == 0; --i) {
        const ReportPass& pass = run_record.passes[i - 1].pass;
        if (pass.unit == *list.unit) {
            heads = pass.heads;
            sectors = pass.sectors_per_track;
        }
    }
    // Skipped when a pass supplied the geometry; otherwise the attached disk with the same unit
    // does. With neither, heads stays 0 and the entry has no place.
    for (size_t i = 0; i < disks.size() && heads == 0; ++i) {
        if (disks[i].unit == *list.unit) {
            heads = disks[i].heads;
            sectors = disks[i].sectors;
        }
    }
    // The BFI designates the sector slot BFI div 612, the sector numbered one more.
    const uint32_t sector = bfi / 612u + 1;
    if (heads == 0 || sector > sectors || head >= heads)
        return false;
    place.sector = (uint8_t)sector;
    // With 4 heads and 17 sectors, cylinder 10, head 2, BFI 1300 is sector 1300 / 612 + 1 = 3 and
    // LBA (10 * 4 + 2) * 17 + 3 - 1 = 716. The 1 is taken off because sectors count from 1 and
    // LBAs from 0.
    place.lba = ((uint32_t)cylinder * heads + head) * sectors + sector - 1;
    return true;
}

namespace {

// Uses write directly instead of stdio, whose locks and buffers may be in any state when a signal
// ends the run. Carries on after a partial or interrupted write, and gives up quietly on any other
// failure, as there is nowhere left to report it.
void say(const char* text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= (size_t)n;
    }
}

} // namespace

OutputSettings report_settings;

// Must come before report_disks_attached, which reads the descriptions from the settings copied
// here. The copy includes the OutputFile pointers, so the files themselves must last until
// write_report. The listener is set last, when the record it writes to is already empty.
void report_start(const OutputSettings& settings)
{
    report_settings = settings;
    run_record_start();
    host_reason = nullptr;
    disks.clear();
    disk_facts.clear();
    run_facts = run_facts_now();
    set_disk_call_listener(note_disk_call);
}

void report_disks_attached()
{
    disks = disk_summaries();
    disk_facts.clear();
    // Disks and descriptions are matched by position. A disk beyond the descriptions given, such
    // as one of the built-in pair, gets nullptr.
    for (size_t i = 0; i < disks.size(); ++i) {
        disk_facts.push_back(
            facts_of(disks[i], i < report_settings.disks.size() ? &report_settings.disks[i] : nullptr));
    }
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
    // Both clocks are read before anything is written, so the time spent on the note and the
    // report is not counted. The wall clock gives the date, the monotonic one the duration, which
    // a clock adjustment during the run cannot distort.
    timespec ended_wall, ended_steady;
    clock_gettime(CLOCK_REALTIME, &ended_wall);
    clock_gettime(CLOCK_MONOTONIC, &ended_steady);
    // Comes before the test for a report file, because the note is due on standard error even when
    // no report was asked for.
    note_timing_floors();
    OutputFile* file = report_settings.report;
    if (!file || !output_is_open(*file))
        return;
    out.file = file;
    // The writer is static, so its state is set afresh here before the first member goes out.
    out.failed = false;
    out.depth = 0;
    out.used = 0;
    json_begin_object(out);
    json_number(out, "schema_version", REPORT_SCHEMA_VERSION);
    write_text("program", report_settings.program_name);
    if (run_record.program_version[0])
        json_string(out, "program_version", run_record.program_version);
    else
        json_null(out, "program_version");
    json_string(out, "host_version", report_settings.host_version.c_str());
    write_text("command_tail", report_settings.command_tail);
    write_texts("command_line", report_settings.command_line);
    json_string(out, "clock", clock_name(report_settings.clock));
    write_time("started", run_facts.started_wall);
    write_time("ended", ended_wall);
    // The nanosecond difference may be negative and corrects the seconds: from 10.9 to 12.1 is 2 +
    // (-0.8) = 1.2.
    json_real(out, "wall_seconds",
              (double)(ended_steady.tv_sec - run_facts.started_steady.tv_sec) +
                  (ended_steady.tv_nsec - run_facts.started_steady.tv_nsec) / 1e9,
              6);
    write_text_or_null("hostname", run_facts.hostname);
    // An empty run_id means none could be made; passing nullptr writes null instead of an empty
    // string.
    json_string(out, "run_id", run_facts.run_id[0] ? run_facts.run_id : nullptr);
    if (report_settings.max_time_clocks == 0) {
        json_null(out, "max_time");
    } else {
        json_begin_object(out, "max_time");
        write_text("given", report_settings.max_time_text);
        json_number(out, "clocks", report_settings.max_time_clocks);
        json_end_object(out);
    }
    if (report_settings.have_keys)
        write_text("keys", report_settings.keys);
    else
        json_null(out, "keys");
    write_units();
    json_begin_object(out, "end");
    json_string(out, "reason", end_reason(status, signal_number));
    // Only the low eight bits, which are what a parent process sees of an exit status: 256 would
    // show as 0.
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
    // The program's section appears if it is the named program, even when it ended before
    // reporting anything, or if its events arrived under another name. A report can thus hold
    // either section, both or neither.
    if (report_settings.program_name == "vloquark" || benchmark_reported())
        write_benchmark();
    if (report_settings.program_name == "formatter" || formatter_reported())
        write_formatter();
    json_end_object(out);
    // Flushes what is still in the buffer, so it must come before output_finish closes off the
    // file.
    json_finish(out);
    output_finish(*file);
}

} // namespace host
