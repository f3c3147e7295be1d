// Every int 13h failure status on the first call of each kind and in the middle
// of a pass, in both programs: the benchmark's whole run, and the format
// utility's Verify Disk, Low Level Format and Surface Analysis. Each run must end
// as the program documents it (exit status and what the screen says), none may
// hang, and none may show a result after a failure it did not report.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "tests/scenario/benchmark_support.h"
#include "tests/scenario/formatter_passes_support.h"

namespace {

const uint8_t STATUSES[] = {0x01, 0x02, 0x04, 0x05, 0x07, 0x0A, 0x0B, 0x10,
                            0x11, 0x20, 0x40, 0x80, 0xAA, 0xBB, 0xCC, 0xFF};

// A hang is caught by the harness well before ctest's limit.
constexpr int RUN_SECONDS = 60;

std::string hex(uint8_t status)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", status);
    return text;
}

// `ST` in a description is the status of the cell's run.
std::string with_status(std::string text, uint8_t status)
{
    for (size_t at = text.find("ST"); at != std::string::npos; at = text.find("ST", at))
        text.replace(at, 2, hex(status));
    return text;
}

// What one run got wrong, as readable lines; a known fault inverts the verdict.
struct Findings {
    std::vector<std::string> lines;
    void check(bool good, const std::string& what)
    {
        if (!good)
            lines.push_back(what);
    }
};

// `cell` names the run in a known fault's one line; `run` adds its command line.
void report(const Findings& findings, const std::string& cell, const std::string& run, const char* known)
{
    std::ostringstream text;
    for (const std::string& line : findings.lines)
        text << "\n  " << line;
    if (!known) {
        EXPECT_TRUE(findings.lines.empty()) << run << text.str();
    } else if (findings.lines.empty()) {
        ADD_FAILURE() << run << "\n  now ends as it should: drop the known fault (" << known << ")";
    } else {
        std::printf("known fault: %s: %s\n", cell.c_str(), known);
    }
}

Trace int13_of(const Trace& trace, uint8_t function, int unit = -1)
{
    Trace calls;
    for (const TraceRecord& call : records_of(trace, "int13", function))
        if (unit < 0 || call.arg("dl") == (uint32_t)unit)
            calls.push_back(call);
    return calls;
}

bool failed_with(const TraceRecord& call, uint8_t status)
{
    return call.result("cf") == 1 && call.result("ah") == status;
}

// The fault fired: some call failed with the status, and on a first-call cell the first call did.
void check_fault_fired(Findings& f, const Trace& trace, uint8_t function, int unit, bool first_call,
                       uint8_t status)
{
    const Trace calls = int13_of(trace, function, unit);
    bool fired = false;
    for (const TraceRecord& call : calls)
        fired = fired || failed_with(call, status);
    f.check(fired, "no int 13h " + hex(function) + " call failed with " + hex(status));
    if (first_call)
        f.check(!calls.empty() && failed_with(calls.front(), status),
                "the first int 13h " + hex(function) + " call did not fail");
}

// ---- the benchmark ---------------------------------------------------------------

namespace bench = benchmark_scenario;

enum class BenchmarkEnd {
    measured,       // every figure, with the read errors counted and the dialog at the limit
    not_responding, // the box, status 5, nothing after the failed call
    no_drive,       // the no-drive message, status 5
    one_drive,      // the second drive is not measured
};

struct BenchmarkCell {
    const char* name;
    std::vector<std::string> disks;
    uint8_t function;
    uint8_t unit;
    bool first_call;
    BenchmarkEnd (*end)(uint8_t status);
};

BenchmarkEnd fatal_only_for_aa(uint8_t status)
{
    return status == 0xAA ? BenchmarkEnd::not_responding : BenchmarkEnd::measured;
}

const BenchmarkCell BENCHMARK_CELLS[] = {
    {"every read", {"--disk=sim:ide40,family,fault=read:*/*/*:ST"}, 0x02, 0x80, true, fatal_only_for_aa},
    {"the first read only",
     {"--disk=sim:ide40,family,fault=read:*/*/*:ST:1"},
     0x02,
     0x80,
     true,
     fatal_only_for_aa},
    // Cylinder 12 is read in the sequential test only.
    {"a read mid-pass",
     {"--disk=sim:ide40,family,fault=read:12/*/*:ST"},
     0x02,
     0x80,
     false,
     fatal_only_for_aa},
    {"every seek", {"--disk=sim:ide40,family,fault=seek:*/*/*:ST"}, 0x0C, 0x80, true, fatal_only_for_aa},
    // Cylinder 64 is sought in the track-to-track test only.
    {"a seek mid-pass",
     {"--disk=sim:ide40,family,fault=seek:64/*/*:ST"},
     0x0C,
     0x80,
     false,
     fatal_only_for_aa},
    // The verify before each read only brings the heads over the cylinder.
    {"every verify",
     {"--disk=sim:ide40,family,fault=verify:*/*/*:ST"},
     0x04,
     0x80,
     true,
     [](uint8_t) { return BenchmarkEnd::measured; }},
    {"the first drive's parameters",
     {"--disk=sim:ide40,family,fault=params:*/*/*:ST"},
     0x08,
     0x80,
     true,
     [](uint8_t) { return BenchmarkEnd::no_drive; }},
    {"the second drive's parameters",
     {"--disk=sim:ide40,family", "--disk=sim:mfm20,fault=params:*/*/*:ST"},
     0x08,
     0x81,
     true,
     [](uint8_t status) { return status == 0xAA ? BenchmarkEnd::not_responding : BenchmarkEnd::one_drive; }},
};

// Keys: any key at the introduction, then one for each read-error dialog of the three transfer tests.
const char* BENCHMARK_KEYS = "x{idle}y{idle}y{idle}y";
constexpr uint8_t READ_ERROR_LIMIT = 5; // 64 KB blocks: the sixth failure brings the dialog
constexpr int TESTS_PER_DRIVE = 6;

bool transfer_test(int test)
{
    return test % TESTS_PER_DRIVE < 3;
}

int figure_column_of(int test)
{
    return bench::figure_column(test / TESTS_PER_DRIVE);
}

int figure_row_of(int test)
{
    return bench::result_row(test % TESTS_PER_DRIVE + 1);
}

struct TestSeen {
    int reads = 0;
    int failed_reads = 0;
    bool dialog = false;
};

// The run's tests replayed from the trace: the reads of each, and where the
// read-error dialog came (the first sight of a dialog key, which the dialog
// leaves waiting for the next Esc poll to take). Checks that the dialog came
// exactly at each failure past the limit.
std::vector<TestSeen> replay_tests(Findings& f, const Trace& trace)
{
    std::vector<TestSeen> tests;
    unsigned counted = 0;
    bool dialog_due = false;
    bool key_waiting = false;
    for (const TraceRecord& record : trace) {
        if (record.kind == "int15" && record.arg("ah") == 0x86) {
            f.check(!dialog_due, "no dialog after the failure past the limit");
            tests.emplace_back();
            continue;
        }
        if (tests.empty())
            continue;
        if (record.kind == "int13" && record.arg("ah") == 0x02) {
            f.check(!dialog_due, "a read after the failure past the limit, with no dialog");
            ++tests.back().reads;
            if (record.result("cf") == 1) {
                ++tests.back().failed_reads;
                if (counted < READ_ERROR_LIMIT)
                    ++counted;
                else
                    dialog_due = true;
            }
        }
        if (record.kind == "int16" && (record.result("ax", 0) & 0xFF) == 'y') {
            if (!key_waiting) {
                f.check(dialog_due, "a dialog in test " + std::to_string(tests.size()) + " before the limit");
                tests.back().dialog = true;
                dialog_due = false;
                counted = 0;
            }
            key_waiting = record.arg("ah") != 0x00;
        }
    }
    f.check(!dialog_due, "the run ended without the dialog due");
    return tests;
}

void check_measured(Findings& f, const RunResult& run, int drives)
{
    f.check(run.status == bench::FINISHED, "status " + std::to_string(run.status) + ", not 0");
    f.check(!run.screen.contains("Your disk has not responded"), "the not-responding box");
    const std::vector<TestSeen> tests = replay_tests(f, run.trace);
    f.check(tests.size() == (size_t)(TESTS_PER_DRIVE * drives), std::to_string(tests.size()) + " tests ran");
    for (size_t t = 0; t < tests.size(); ++t) {
        const std::string test = "test " + std::to_string(t + 1);
        const std::string shown = bench::word_at(run.screen, figure_row_of((int)t), figure_column_of((int)t));
        if (tests[t].dialog) {
            f.check(shown == ".0", test + " abandoned at the dialog shows " + shown);
            continue;
        }
        f.check(bench::figure_at(run.screen, figure_row_of((int)t), figure_column_of((int)t)) > 0,
                test + " shows no figure: '" + shown + "'");
        if (transfer_test((int)t))
            f.check(tests[t].failed_reads < tests[t].reads, test + " shows a rate though every read failed");
    }
    for (int drive = 0; drive < drives; ++drive)
        f.check(bench::figure_at(run.screen, 23, bench::figure_column(drive)) > 0, "no index");
}

void check_not_responding(Findings& f, const RunResult& run)
{
    f.check(run.status == bench::DISK_FAILED, "status " + std::to_string(run.status) + ", not 5");
    f.check(run.screen.find_row("Your disk has not responded to any command") == 9, "no not-responding box");
    const Trace calls = disk_calls(run.trace);
    f.check(!calls.empty() && failed_with(calls.back(), 0xAA), "a disk call after the failed one");
    // The tests before the failed call show their figures; the rest show none.
    const std::vector<Trace> tests = bench::calls_by_test(run.trace);
    for (size_t t = 0; t < (size_t)TESTS_PER_DRIVE; ++t) {
        const bool done = t + 1 < tests.size();
        const long figure = bench::figure_at(run.screen, figure_row_of((int)t), figure_column_of((int)t));
        f.check(done ? figure > 0 : figure < 0,
                "test " + std::to_string(t + 1) + (done ? " shows no figure" : " shows a figure"));
    }
    f.check(bench::speaker_left_off(run.trace), "the speaker is left on");
}

void PrintTo(const BenchmarkCell& cell, std::ostream* out)
{
    *out << cell.name;
}

class BenchmarkFaults : public testing::TestWithParam<BenchmarkCell> {};

TEST_P(BenchmarkFaults, EveryStatusEndsAsDocumented)
{
    const BenchmarkCell& cell = GetParam();
    for (uint8_t status : STATUSES) {
        RunOptions options;
        for (const std::string& disk : cell.disks)
            options.host_args.push_back(with_status(disk, status));
        options.keys = BENCHMARK_KEYS;
        options.timeout_seconds = RUN_SECONDS;
        const RunResult run = run_program("vloquark", options);
        Findings f;
        f.check(!run.timed_out, "the run hangs");
        check_fault_fired(f, run.trace, cell.function, cell.unit, cell.first_call, status);
        f.check(count_of(run.trace, "int13", 0x03) + count_of(run.trace, "int13", 0x05) == 0, "a write");
        switch (cell.end(status)) {
        case BenchmarkEnd::measured:
            check_measured(f, run, (int)cell.disks.size());
            break;
        case BenchmarkEnd::not_responding:
            check_not_responding(f, run);
            break;
        case BenchmarkEnd::no_drive:
            f.check(run.status == bench::DISK_FAILED, "status " + std::to_string(run.status) + ", not 5");
            f.check(run.screen.contains("  There is no hard drive on this system  "), "no no-drive message");
            f.check(count_of(run.trace, "int13", 0x02) == 0, "a read");
            break;
        case BenchmarkEnd::one_drive:
            check_measured(f, run, 1);
            f.check(int13_of(run.trace, 0x02, 0x81).empty() && int13_of(run.trace, 0x0C, 0x81).empty(),
                    "the second drive is measured");
            f.check(bench::figure_at(run.screen, bench::result_row(1), bench::figure_column(1)) < 0,
                    "the second panel shows a figure");
            break;
        }
        const std::string name = std::string(cell.name) + ", status " + hex(status);
        report(f, name, name + ": " + run.command_line, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, BenchmarkFaults, testing::ValuesIn(BENCHMARK_CELLS),
                         [](const testing::TestParamInfo<BenchmarkCell>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += isalnum((unsigned char)*c) ? *c : '_';
                             return name;
                         });

// ---- the format utility ----------------------------------------------------------

namespace fmt = formatter_passes;

enum class FormatterEnd {
    browse,      // the pass went over the whole drive; the browse shows what it recorded
    analysed,    // the analysis went over the whole drive; the menu is back
    no_response, // the no-response window; Enter ends the program with status 4
    stopped,     // the pass stopped early: it must say so
};

struct FormatterCell {
    const char* name;
    std::string disk;
    const char* keys;
    uint8_t function;
    bool first_call;
    const char* defect; // the row a status that blames a sector records ("" none)
    FormatterEnd (*end)(uint8_t status);
    // A status for which the cell shows a fault being mended elsewhere, and what it is.
    const char* (*known)(uint8_t status);
    unsigned cylinders = fmt::SMALL_CYLINDERS; // the cylinders a whole pass goes over
};

bool silent(uint8_t status)
{
    return status == 0xAA || status == 0x80 || status == 0x20;
}

// Verify: a silent drive ends the program, a corrected error, a seek failure and
// an address refused as not on the drive (01h) pass, any other status is pinned
// to the sector the track's own verifies blame.
FormatterEnd verify_end(uint8_t status)
{
    return silent(status) ? FormatterEnd::no_response : FormatterEnd::browse;
}

const char* none(uint8_t)
{
    return nullptr;
}

// A track fails once and its sectors all verify: the pass stops there and says so.
bool unpinned(uint8_t status)
{
    return !(silent(status) || status == 0x01 || status == 0x11 || status == 0x40);
}

FormatterEnd verify_once_end(uint8_t status)
{
    return unpinned(status) ? FormatterEnd::stopped : verify_end(status);
}

// Analysis: a failed write is left to the read that follows; a drive that stops answering is not.
FormatterEnd write_end(uint8_t status)
{
    return silent(status) ? FormatterEnd::no_response : FormatterEnd::analysed;
}

// Analysis: only an uncorrectable read-back (10h) is pinned; here the sector then
// verifies, so nothing is blamed.
FormatterEnd read_back_end(uint8_t status)
{
    return silent(status)   ? FormatterEnd::no_response
           : status == 0x10 ? FormatterEnd::stopped
                            : FormatterEnd::analysed;
}

const char* const VERIFY_DISK = "2";
const char* const LOW_LEVEL_FORMAT = "1{Enter}{F10}"; // the size box, the warning confirmed, an empty list
const char* const SURFACE_ANALYSIS = "3{Enter}";      // the warning confirmed

const FormatterCell FORMATTER_CELLS[] = {
    {"Verify Disk, the first track", "sim:small,family,fault=verify:0/0/*:ST", VERIFY_DISK, 0x04, true,
     "0 0 1", verify_end, none},
    {"Verify Disk, a track mid-pass", "sim:small,family,fault=verify:16/1/*:ST", VERIFY_DISK, 0x04, false,
     "16 1 1", verify_end, none},
    {"Verify Disk, one failure mid-pass", "sim:small,family,fault=verify:16/1/*:ST:1", VERIFY_DISK, 0x04,
     false, "", verify_once_end, none},
    // Without the maker's query the geometry is what the failed standard query leaves: no sectors, and
    // the drive is refused with a message.
    {"Verify Disk, the standard query at start-up", "sim:small,fault=params:*/*/*:ST", VERIFY_DISK, 0x08,
     true, "", [](uint8_t) { return FormatterEnd::stopped; }, none},
    // A failed format is left to the verify that follows; a drive that stops answering is not.
    {"Low Level Format, the first track", "sim:small,family,fault=format:0/0/*:ST", LOW_LEVEL_FORMAT, 0x05,
     true, "", verify_end, none},
    {"Low Level Format, a track mid-pass", "sim:small,family,fault=format:16/1/*:ST", LOW_LEVEL_FORMAT, 0x05,
     false, "", verify_end, none},
    {"Low Level Format, every track", "sim:small,family,fault=format:*/*/*:ST", LOW_LEVEL_FORMAT, 0x05, true,
     "", verify_end, none},
    {"Low Level Format, its verify mid-pass", "sim:small,family,fault=verify:16/1/*:ST", LOW_LEVEL_FORMAT,
     0x04, false, "16 1 1", verify_end, none},
    {"Surface Analysis, the first write", "sim:small,family,fault=write:0/0/1:ST", SURFACE_ANALYSIS, 0x03,
     true, "", write_end, none},
    {"Surface Analysis, every write", "sim:small,family,fault=write:*/*/*:ST", SURFACE_ANALYSIS, 0x03, true,
     "", write_end, none},
    {"Surface Analysis, the first read-back", "sim:small,family,fault=read:0/0/1:ST", SURFACE_ANALYSIS, 0x02,
     true, "", read_back_end, none},
    {"Surface Analysis, a read-back mid-pass", "sim:small,family,fault=read:16/1/9:ST", SURFACE_ANALYSIS,
     0x02, false, "", read_back_end, none},
    // A BIOS that reports every cylinder refuses the pass's cylinder past them with 01h: no defect there.
    {"Verify Disk, a BIOS that reports every cylinder",
     "sim:small,family,every-cylinder,fault=verify:16/1/*:ST", VERIFY_DISK, 0x04, false, "16 1 1", verify_end,
     none},
    {"Low Level Format, a BIOS that reports every cylinder",
     "sim:small,family,every-cylinder,fault=verify:16/1/*:ST", LOW_LEVEL_FORMAT, 0x04, false, "16 1 1",
     verify_end, none},
    {"Surface Analysis, a BIOS that reports every cylinder",
     "sim:small,family,every-cylinder,fault=read:16/1/9:ST", SURFACE_ANALYSIS, 0x02, false, "", read_back_end,
     none},
    // 1024 cylinders reported: the passes end with cylinder 1023, the last that ten bits carry.
    {"Verify Disk, the last cylinder of 1024", "sim:1024x2x17,family,fault=verify:1023/1/*:ST", VERIFY_DISK,
     0x04, false, "1023 1 1", verify_end, none, 1024},
    {"Low Level Format, the last cylinder of 1024", "sim:1024x2x17,family,fault=format:1023/1/*:ST",
     LOW_LEVEL_FORMAT, 0x05, false, "", verify_end, none, 1024},
};

unsigned tracks_of(const FormatterCell& cell)
{
    return cell.cylinders * fmt::SMALL_HEADS;
}

RunResult run_formatter_with(const std::string& disk, const std::string& keys)
{
    RunOptions options;
    options.host_args = {"--disk=" + disk};
    options.keys = keys;
    options.timer_latches = false;
    options.timeout_seconds = RUN_SECONDS;
    return run_program("formatter", options);
}

// The screen the cell's keys leave on its drive without the fault.
const Screen& clean_screen(const FormatterCell& cell)
{
    static std::map<std::string, Screen> screens;
    const std::string disk = cell.disk.substr(0, cell.disk.find(",fault="));
    const std::string key = disk + " " + cell.keys;
    auto found = screens.find(key);
    if (found == screens.end())
        found = screens.emplace(key, run_formatter_with(disk, cell.keys).screen).first;
    return found->second;
}

bool same_screen(const Screen& a, const Screen& b)
{
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row)
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column)
            if (a.cell(row, column) != b.cell(row, column))
                return false;
    return true;
}

// Whole-track verifies of distinct tracks, in the order made.
size_t tracks_verified(const Trace& trace)
{
    size_t tracks = 0;
    long last = -1;
    for (const TraceRecord& call : records_of(trace, "int13", 0x04)) {
        if (call.arg("al") != fmt::SMALL_SECTORS)
            continue;
        const fmt::DiskPlace place = fmt::place_of(call);
        const long track = (long)(place.cylinder * fmt::SMALL_HEADS + place.head);
        tracks += track != last;
        last = track;
    }
    return tracks;
}

void check_browse(Findings& f, const RunResult& run, const FormatterCell& cell, uint8_t status)
{
    f.check(run.status == fmt::WAITING, "status " + std::to_string(run.status) + ", not at the browse");
    f.check(run.screen.contains("Press ESC to Exit"), "no browse");
    f.check(!run.screen.contains("WARNING"), "a warning");
    f.check(tracks_verified(run.trace) == tracks_of(cell),
            "the verify went over " + std::to_string(tracks_verified(run.trace)) + " tracks");
    if (cell.keys == LOW_LEVEL_FORMAT)
        f.check(count_of(run.trace, "int13", 0x05) == tracks_of(cell), "not every track formatted once");
    // A corrected error, a seek failure and a refused address blame nothing; a
    // format failure is left to the verify.
    const bool blamed = cell.function == 0x04 && status != 0x01 && status != 0x11 && status != 0x40;
    const std::string expected = blamed ? cell.defect : "";
    f.check(fmt::list_row(run.screen, 3) == expected,
            "the browse shows '" + fmt::list_row(run.screen, 3) + "', not '" + expected + "'");
    f.check(fmt::list_row(run.screen, 2) == "", "more than one defect recorded");
}

void check_no_response(Findings& f, const RunResult& run, const FormatterCell& cell, uint8_t status)
{
    f.check(run.status == fmt::WAITING, "status " + std::to_string(run.status) + ", not at the message");
    f.check(run.screen.contains("The drive has not responded to"), "no no-response window");
    const Trace calls = disk_calls(run.trace);
    f.check(!calls.empty() && failed_with(calls.back(), status), "a disk call after the failed one");
    // Enter ends the program on a cleared screen, the vectors put back.
    const RunResult ended =
        run_formatter_with(with_status(cell.disk, status), std::string(cell.keys) + "{idle}{Enter}");
    f.check(ended.status == fmt::DRIVE_SILENT,
            "status " + std::to_string(ended.status) + " after Enter, not 4");
    f.check(ended.screen.cursor_row == 14 && ended.screen.cursor_column == 22, "the cursor is not at 14, 22");
    f.check(ended.screen.trimmed_row(14) == "", "the screen is not cleared");
}

void check_analysed(Findings& f, const RunResult& run, const FormatterCell& cell)
{
    f.check(run.status == fmt::WAITING, "status " + std::to_string(run.status) + ", not at the menu");
    f.check(fmt::bar_item(run.screen) == 3, "the menu is not back on Surface Analysis");
    const unsigned sectors = tracks_of(cell) * fmt::SMALL_SECTORS;
    f.check(count_of(run.trace, "int13", 0x03) == sectors, "not every sector written");
    f.check(count_of(run.trace, "int13", 0x02) == sectors, "not every sector read back");
}

// A pass that stopped before the end of the drive must not leave the screen a
// whole pass leaves.
void check_stopped(Findings& f, const RunResult& run, const FormatterCell& cell)
{
    f.check(run.status == fmt::WAITING, "status " + std::to_string(run.status));
    f.check(!same_screen(run.screen, clean_screen(cell)),
            "the pass stopped early and the screen is the one a whole pass leaves");
}

void PrintTo(const FormatterCell& cell, std::ostream* out)
{
    *out << cell.name;
}

class FormatterFaults : public testing::TestWithParam<FormatterCell> {};

TEST_P(FormatterFaults, EveryStatusEndsAsDocumented)
{
    const FormatterCell& cell = GetParam();
    for (uint8_t status : STATUSES) {
        std::string disk = with_status(cell.disk, status);
        // A seek failure is retried for as long as it lasts (Esc ends that): here the drive answers at the
        // fourth try.
        const bool endless_retry =
            cell.function == 0x04 && status == 0x40 && cell.disk.find(":ST:") == std::string::npos;
        if (endless_retry)
            disk += ":3";
        const RunResult run = run_formatter_with(disk, cell.keys);
        Findings f;
        f.check(!run.timed_out, "the run hangs");
        check_fault_fired(f, run.trace, cell.function, -1, cell.first_call, status);
        if (cell.keys == VERIFY_DISK)
            f.check(count_of(run.trace, "int13", 0x03) + count_of(run.trace, "int13", 0x05) == 0, "a write");
        switch (cell.end(status)) {
        case FormatterEnd::browse:
            check_browse(f, run, cell, status);
            break;
        case FormatterEnd::analysed:
            check_analysed(f, run, cell);
            break;
        case FormatterEnd::no_response:
            check_no_response(f, run, cell, status);
            break;
        case FormatterEnd::stopped:
            check_stopped(f, run, cell);
            break;
        }
        const std::string name = std::string(cell.name) + ", status " + hex(status);
        report(f, name, name + ": " + run.command_line, cell.known(status));
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, FormatterFaults, testing::ValuesIn(FORMATTER_CELLS),
                         [](const testing::TestParamInfo<FormatterCell>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += isalnum((unsigned char)*c) ? *c : '_';
                             return name;
                         });

} // namespace
