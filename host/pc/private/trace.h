// The trace: one line per platform call, for the tests to read what the
// program did (and did not do).
#pragma once

#include "host/pc/private/settings.h"

namespace host {

void trace_start(const PcSettings& settings);
bool tracing();
// One trace line: the machine time, a blank, then the formatted text.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends `end N`, flushes and completes the trace; safe inside a signal handler.
void trace_finish(int status);

} // namespace host
