// Running the format utility headless, and what its screens have in common.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace formatter_scenario {

// Status when the key script is used up while the program waits for a key.
constexpr int WAITING = 3;
constexpr int LEFT_BY_USER = 0;
constexpr int MEMORY_ERROR = 1;
constexpr int NO_FIXED_DISK = 2;
constexpr int STOPPED_BY_BREAK = 5;

// One drive of the maker's family; the built-in machine has two, of which only the first is.
const std::vector<std::string> ONE_DRIVE = {"--disk=sim:ide40,family"};
const std::vector<std::string> BUILT_IN = {};

// The window animations latch the timer by the hundred thousand; no test of the
// format utility looks at those lines.
inline RunResult run_formatter(const std::vector<std::string>& host_args, const std::string& keys)
{
    RunOptions options;
    options.host_args = host_args;
    options.keys = keys;
    options.timer_latches = false;
    return run_program("formatter", options);
}

// The main menu's item under the bar (its rows are 11 to 14), or 0 when there is
// not exactly one bar.
inline int bar_item(const Screen& screen, uint8_t bar_attr = 0x75)
{
    int item = 0;
    for (int candidate = 1; candidate <= 4; ++candidate) {
        if (screen.attrs[10 + candidate][24] == bar_attr) {
            if (item != 0) {
                return 0;
            }
            item = candidate;
        }
    }
    return item;
}

// The records of the trace from `first` (inclusive) to `last` (exclusive).
inline Trace slice(const Trace& trace, size_t first, size_t last)
{
    return Trace(trace.begin() + (long)first, trace.begin() + (long)last);
}

// Positions in the trace of the records of one kind and function.
inline std::vector<size_t> positions_of(const Trace& trace, const std::string& kind, int function = -1)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].kind == kind && (function < 0 || trace[i].arg("ah") == (uint32_t)function)) {
            found.push_back(i);
        }
    }
    return found;
}

// Animation steps: each pause starts by putting timer channel 0 in the rate-generator mode.
inline std::vector<uint64_t> step_times(const Trace& trace)
{
    std::vector<uint64_t> times;
    for (const TraceRecord& record : trace) {
        if (record.kind == "out" && record.arg("port") == 0x43 && record.arg("value") == 0x34) {
            times.push_back(record.time);
        }
    }
    return times;
}

} // namespace formatter_scenario
