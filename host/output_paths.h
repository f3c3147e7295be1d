// The files a run writes, checked before any is opened.
#pragma once

namespace host {

// Ends the run with 64 (before anything is opened for writing) when an output
// path names an attached disk or the file of another output, or cannot be
// written. The outputs are listed in output_paths.cpp.
void check_output_paths();

} // namespace host
