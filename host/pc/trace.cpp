// The trace: one line per platform call, buffered, written with plain write(2)
// (output_write) so that the end of a run can flush it from a signal handler
// too.
#include <cstdarg>
#include <cstring>
#include <string>

#include "host/base/base.h"
#include "host/pc/private/clock.h"
#include "host/pc/private/trace.h"

namespace host {

namespace {

// Trace lines gather in one static buffer, which goes to the trace file when the next line would
// not fit and when the run ends. trace_start chooses the file; before that, after trace_finish, or
// once a write has failed, trace does nothing. Machine time is put in front of each line as it is
// formatted.
constexpr size_t BUFFER_BYTES = 1 << 16;
char buffer[BUFFER_BYTES];
size_t used = 0;
OutputFile* trace_file = nullptr; // written as the run goes; complete at its end

void write_all(const char* data, size_t length)
{
    output_write(*trace_file, data, length);
}

void flush()
{
    if (trace_file && used > 0)
        write_all(buffer, used);
    used = 0;
}

void append(const char* data, size_t length)
{
    // Emptied before the copy, so bytes stay in order: with 65,500 used, a 40-byte line would end
    // at 65,540, past the 65,536 available.
    if (used + length > BUFFER_BYTES)
        flush();
    if (length > BUFFER_BYTES) {
        write_all(data, length);
        return;
    }
    memcpy(buffer + used, data, length);
    used += length;
}

} // namespace

void trace_start(const PcSettings& settings)
{
    used = 0;
    trace_file = settings.trace && output_is_open(*settings.trace) ? settings.trace : nullptr;
}

bool tracing()
{
    return trace_file != nullptr && trace_file->error == 0;
}

void trace(const char* format, ...)
{
    if (!tracing())
        return;
    char line[512];
    int prefix = snprintf(line, sizeof line, "%llu ", (unsigned long long)now_clocks());
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a line too long for the array needs a second list to
    // format again.
    va_copy(again, args);
    int body = vsnprintf(line + prefix, sizeof line - (size_t)prefix, format, args);
    va_end(args);
    if (body < 0) {
        va_end(again);
        return;
    }
    // body is the length the text needs, even when it was cut short. The newline replaces the
    // terminator, so prefix and body may total 510 at most here.
    if ((size_t)(prefix + body) < sizeof line - 1) {
        line[prefix + body] = '\n';
        append(line, (size_t)(prefix + body + 1));
    } else {
        std::string long_line((size_t)(prefix + body + 1), '\0');
        memcpy(&long_line[0], line, (size_t)prefix);
        vsnprintf(&long_line[(size_t)prefix], (size_t)body + 1, format, again);
        long_line[(size_t)(prefix + body)] = '\n';
        append(long_line.data(), long_line.size());
    }
    va_end(again);
}

void trace_finish(int status)
{
    if (!trace_file)
        return;
    char line[64];
    int n = snprintf(line, sizeof line, "%llu end %d\n", (unsigned long long)now_clocks(), status);
    append(line, (size_t)n);
    flush();
    output_finish(*trace_file);
    // From here tracing() is false and a second trace_finish returns at once.
    trace_file = nullptr;
}

} // namespace host
