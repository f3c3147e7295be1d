// Starting a fresh emulated PC inside a test process.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/core.h"

// A machine on the virtual clock with no disks, changed by `configure` first.
template <typename Configure> void start_test_machine(Configure configure)
{
    host::options = host::HostOptions{};
    host::options.program_name = "test";
    host::options.clock = host::ClockKind::virtual_clock;
    host::options.no_disk = true;
    configure(host::options);
    host::start_machine();
}

inline void start_test_machine()
{
    start_test_machine([](host::HostOptions&) {});
}

// A trace file for one test, read back after the trace is finished.
struct TraceFile {
    std::string path;
    TraceFile()
    {
        char name[] = "/tmp/host_trace.XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path = name;
    }
    ~TraceFile() { unlink(path.c_str()); }
    // Ends the trace (its last line is "end 0") and returns its text.
    std::string finish() const
    {
        host::trace_finish(0);
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

inline Registers call_registers(uint16_t ax)
{
    Registers regs{};
    regs.ax = ax;
    return regs;
}
