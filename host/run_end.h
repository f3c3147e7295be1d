// The run's end-of-run work: the outputs it leaves (the dump, the pictures and
// the recording, the trace's last line, the report, the defect list), the
// parts' end hooks, the terminal put back.
#pragma once

namespace host {

// Registers the end-of-run work with end_run (host/base/) and the program's
// name for the error lines; at the options and again at every machine start.
void install_run_end();
// The signal that ends the run, for the report (a stop signal before the end).
void note_stop_signal(int number);
// The end's work without leaving the process; a crash's end does it, then
// hands the signal on.
void run_end_work(int status, int signal_number);

} // namespace host
