// The signals that end a run.
#pragma once

namespace host {

// Ends the run on SIGTERM, SIGHUP, SIGINT, and writes what it can on a crash.
void install_end_signals();

} // namespace host
