// Running the benchmark headless, and reading its measurement back from the trace and the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace benchmark_scenario {

// Exit statuses.
constexpr int FINISHED = 0;
constexpr int STOPPED = 1;
constexpr int BAD_OPTION = 2;
constexpr int WAITING = 3; // the key script ran out while the program waited for a key
constexpr int NO_MEMORY = 4;
constexpr int DISK_FAILED = 5;

// Any key but Esc starts the measurement at the introduction screen.
inline RunResult run_vloquark(const std::vector<std::string>& host_args,
                              const std::vector<std::string>& dos_args = {}, const std::string& keys = "x")
{
    return run_program("vloquark", host_args, dos_args, keys);
}

inline uint16_t cylinder_of(const TraceRecord& call)
{
    return (uint16_t)(call.arg("ch") | ((call.arg("cl") & 0xC0) << 2));
}
inline uint8_t sector_of(const TraceRecord& call)
{
    return (uint8_t)(call.arg("cl") & 0x3F);
}
inline bool failed(const TraceRecord& call)
{
    return call.result("cf") == 1;
}

// The disk calls of each test, in order: every test starts with its beep's BIOS wait.
inline std::vector<Trace> calls_by_test(const Trace& trace)
{
    std::vector<Trace> tests;
    for (const TraceRecord& record : trace) {
        if (record.kind == "int15" && record.arg("ah") == 0x86)
            tests.emplace_back();
        else if (record.kind == "int13" && !tests.empty())
            tests.back().push_back(record);
    }
    return tests;
}

inline Trace calls_of_function(const Trace& calls, uint8_t function)
{
    Trace found;
    for (const TraceRecord& call : calls)
        if (call.arg("ah") == function)
            found.push_back(call);
    return found;
}

inline uint64_t total_dt(const Trace& calls)
{
    uint64_t total = 0;
    for (const TraceRecord& call : calls)
        total += call.result("dt");
    return total;
}

// What one drive's pass sent: its unit, the block size of its reads, and the
// reads or seeks of each of its six tests.
struct Pass {
    uint32_t unit = 0;
    uint32_t sectors_per_read = 0; // 0 when the reads differ in AL
    int calls[6] = {};             // reads in tests 1 to 3, seeks in tests 4 to 6
};

inline std::vector<Pass> passes_of(const Trace& trace)
{
    std::vector<Pass> passes;
    std::vector<Trace> tests = calls_by_test(trace);
    for (size_t t = 0; t < tests.size(); ++t) {
        if (t % 6 == 0)
            passes.emplace_back();
        Pass& pass = passes.back();
        const uint8_t timed = t % 6 < 3 ? 0x02 : 0x0C;
        for (const TraceRecord& call : calls_of_function(tests[t], timed)) {
            pass.unit = call.arg("dl");
            if (timed == 0x02)
                pass.sectors_per_read = pass.calls[0] + pass.calls[1] + pass.calls[2] == 0 ||
                                                pass.sectors_per_read == call.arg("al")
                                            ? call.arg("al")
                                            : 0;
            ++pass.calls[t % 6];
        }
    }
    return passes;
}

// Rows of the results panel: test n on row 16 + n, the index on row 23.
inline int result_row(int test)
{
    return 16 + test;
}
// Figures start 23 columns into a panel: column 24 for the first drive, 63 for the second.
inline int figure_column(int drive)
{
    return drive == 0 ? 24 : 63;
}

// The text at (row, column) up to the next blank.
inline std::string word_at(const Screen& screen, int row, int column)
{
    std::string word;
    for (int c = column; c < 80 && screen.chars[row][c] != ' '; ++c)
        word += (char)screen.chars[row][c];
    return word;
}

// A figure as shown ("155.2", ".0", "1.0234") back as its scaled integer; -1 when it is not one.
inline long figure_at(const Screen& screen, int row, int column)
{
    std::string word = word_at(screen, row, column);
    std::string digits;
    for (char c : word) {
        if (c == '.')
            continue;
        if (c < '0' || c > '9')
            return -1;
        digits += c;
    }
    return digits.empty() ? -1 : std::stol(digits);
}

// The speaker is off when the last write to port 61h cleared bits 0 and 1.
inline bool speaker_left_off(const Trace& trace)
{
    for (auto it = trace.rbegin(); it != trace.rend(); ++it)
        if (it->kind == "out" && it->arg("port") == 0x61)
            return (it->arg("value") & 0x03) == 0;
    return true; // never switched on
}

} // namespace benchmark_scenario
