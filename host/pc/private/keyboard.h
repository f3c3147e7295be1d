// The BIOS keyboard (int 16h) and its 15-key buffer: keys come from the key
// script, or from a key source the run hands over (the terminal).
#pragma once

#include <cstdint>

#include "host/pc/private/settings.h"

namespace host {

// Keys typed by a user. The source presses them into the keyboard with
// keyboard_press and keyboard_press_ctrl_break from inside `pump`.
struct KeySource {
    // Moves keys typed so far into the keyboard; waits up to `wait_ms` for one
    // when there is none yet.
    void (*pump)(int wait_ms);
    // False once the source takes no more keys; the key script then rules.
    bool (*active)();
};

void keyboard_start(const PcSettings& settings);
// From now on keys come from `source` (nullptr: the key script). Each start of
// the machine goes back to the key script.
void keyboard_use_source(const KeySource* source);

// The disk services tell the keyboard about every fixed-disk call ({disk:N},
// and the "no disk call between two checks" of {idle}).
void keyboard_note_disk_call();
// A key as the BIOS would store it (scan code high).
void keyboard_press(uint16_t key);
void keyboard_press_ctrl_break();
// A Ctrl-Break is being handled: its int 23h handler runs, or DOS ends the run.
bool keyboard_breaking();

} // namespace host
