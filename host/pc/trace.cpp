// The trace: one line per platform call, buffered, written with plain write(2)
// so that the end of a run can flush it from a signal handler too.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "host/base/base.h"
#include "host/pc/private/clock.h"
#include "host/pc/private/trace.h"

namespace host {

namespace {

constexpr size_t BUFFER_BYTES = 1 << 16;
char buffer[BUFFER_BYTES];
size_t used = 0;
int trace_fd = -1;

void write_all(const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(trace_fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        length -= (size_t)n;
    }
}

void flush()
{
    if (trace_fd >= 0 && used > 0)
        write_all(buffer, used);
    used = 0;
}

void append(const char* data, size_t length)
{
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
    if (trace_fd >= 0) {
        flush();
        ::close(trace_fd);
        trace_fd = -1;
    }
    used = 0;
    if (settings.trace_path.empty())
        return;
    trace_fd = ::open(settings.trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (trace_fd < 0)
        fail_usage("--trace=%s: %s", settings.trace_path.c_str(), strerror(errno));
}

bool tracing()
{
    return trace_fd >= 0;
}

void trace(const char* format, ...)
{
    if (trace_fd < 0)
        return;
    char line[512];
    int prefix = snprintf(line, sizeof line, "%llu ", (unsigned long long)now_clocks());
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int body = vsnprintf(line + prefix, sizeof line - (size_t)prefix, format, args);
    va_end(args);
    if (body < 0) {
        va_end(again);
        return;
    }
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
    if (trace_fd < 0)
        return;
    char line[64];
    int n = snprintf(line, sizeof line, "%llu end %d\n", (unsigned long long)now_clocks(), status);
    append(line, (size_t)n);
    flush();
    ::close(trace_fd);
    trace_fd = -1;
}

} // namespace host
