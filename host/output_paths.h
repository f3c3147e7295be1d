// The files a run writes: checked, then opened, before the machine starts.
#pragma once

#include "host/base/base.h"

namespace host {

// Checks every output path, then opens each file (a regular one as its
// temporary file, a FIFO without waiting for a reader); ends the run with 64
// and one line, before anything is written, when an output names an attached
// disk, an input (--defects, --keys-file), a block device or another output's
// file, or cannot be opened. The outputs are the table in output_paths.cpp.
void open_outputs();
// The file opened for `option` ("--dump"); null when the option is not given.
OutputFile* output_file(const char* option);
// At the end of a run: drops every output not completed (a run that ended
// before writing it leaves the old file as it was).
void drop_unfinished_outputs();

} // namespace host
