/*
 * Runs the emulated PC inside the test process and reads back what it shows and traces. Options go
 * into the host's global before the machine starts, so there is one machine at a time, and the
 * cell readers look at whichever page it currently shows.
 */
#include "tests/support/test_machine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "host/pc/pc.h"

namespace test_machine {

host::HostOptions test_options()
{
    host::HostOptions options;
    options.program_name = "test";
    options.clock = host::ClockKind::virtual_clock;
    options.no_disk = true;
    options.have_keys = true;
    options.quiet = true;
    return options;
}

void start(const host::HostOptions& options)
{
    host::options = options;
    host::start_machine();
}

std::string cells_text(uint8_t row, uint8_t column, unsigned count)
{
    const uint8_t* page = host::visible_page();
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        // A cell is two bytes, character then attribute; a count that passes column 79 runs on
        // into the next row.
        text += (char)page[(row * 80u + column + i) * 2];
    }
    return text;
}

std::string cells_attrs(uint8_t row, uint8_t column, unsigned count)
{
    const uint8_t* page = host::visible_page();
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", page[(row * 80u + column + i) * 2 + 1]);
        text += hex;
    }
    return text;
}

TraceFile::TraceFile()
{
    // mkstemp() writes the final name over the X's, so this must be a writable array.
    char name[] = "/tmp/host_trace.XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    path = name;
}

TraceFile::~TraceFile()
{
    unlink(path.c_str());
}

std::string TraceFile::finish() const
{
    // The trace has to be ended before the file is read, or its last line would be missing.
    host::trace_finish(0);
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace test_machine
