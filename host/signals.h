// The signals that end a run.
#pragma once

namespace host {

// Ends the run on every signal that would end the process (add_stop_signals in
// host/base/), and writes what it can on a crash.
void install_end_signals();

} // namespace host
