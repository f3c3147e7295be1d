// One emulated PC started inside a test (or benchmark) process: options as a
// program run would have them, on the virtual clock, headless, then every part
// started as the host starts it.
#pragma once

#include <cstdint>
#include <string>

#include "common/platform.h"
#include "host/options.h"
#include "host/start.h"

namespace test_machine {

// The options every machine here starts from: the virtual clock, no fixed
// disk, an empty key script (headless: a wait for a key ends the run), no bell.
host::HostOptions test_options();

// Starts a fresh machine from `options`, in place of whatever ran before.
void start(const host::HostOptions& options);

// A machine from test_options(), changed by `configure` first.
template <typename Configure> void start_with(Configure configure)
{
    host::HostOptions options = test_options();
    configure(options);
    start(options);
}

inline void start()
{
    start(test_options());
}

// Text and attributes of `count` cells from (row, column) of the visible page.
std::string cells_text(uint8_t row, uint8_t column, unsigned count);
std::string cells_attrs(uint8_t row, uint8_t column, unsigned count); // two hex digits per cell

// A trace file for one test, read back after the trace is finished.
struct TraceFile {
    std::string path;
    TraceFile();
    ~TraceFile();
    // Ends the trace (its last line is "end 0") and returns its text.
    std::string finish() const;
};

inline Registers call_registers(uint16_t ax)
{
    Registers regs{};
    regs.ax = ax;
    return regs;
}

} // namespace test_machine
