// Starting the machine, part by part, from the options.
#pragma once

namespace host {

// Sets the whole machine up from `options` (every part's *_start in order,
// each with its settings). Tests call it again to start a fresh machine in the
// same process.
void start_machine();
// From the video's start on: a run that ends has a screen to dump.
bool machine_started();

} // namespace host
