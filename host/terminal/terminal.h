// The terminal: shows the PC's visible page in the terminal the run started
// in and hands the keys typed there to the keyboard, as its key source.
// terminal.cpp starts and stops it, display.cpp draws, input.cpp takes keys,
// restore.cpp puts the terminal back; private/colours.h, keys.h and
// screen_text.h say how cells and keys map, code_page.h how glyphs do (the
// outputs draw with it too, through this header).
#pragma once

#include <string>

#include "host/pc/pc.h"
#include "host/terminal/code_page.h"

namespace host {

// What the run gives the terminal at its start.
struct TerminalSettings {
    bool mono = false;       // the monochrome adapter's look
    bool quiet = false;      // no bell for the speaker
    bool no_status = false;  // no status line below the PC's screen
    bool real_clock = false; // machine time is the host's: a stop would count in it
};

// Shows the screen in the terminal and takes keys from it; false when it cannot
// (the run is then headless with an empty key script).
bool terminal_start(const TerminalSettings& settings);
// Before the machine starts: why the terminal's type (TERM) cannot show the
// screen (unknown, dumb, hard-copy), or empty when it can.
std::string terminal_unusable();
// Moves keys typed so far into the keyboard; waits up to `wait_ms` for one when
// there is none yet.
void terminal_pump(int wait_ms);
bool terminal_active();
// Puts the terminal back as it was and prints the last screen; called at the
// end of every run.
void terminal_stop();

// The terminal as the keyboard's key source.
extern const KeySource TERMINAL_KEYS;

} // namespace host
