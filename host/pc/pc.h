// The emulated PC: memory, clock, trace, timer, keyboard, video and DOS. The
// platform functions of common/platform.h are defined across host/pc/ (and
// int 13h in host/disks/); this header is what the PC's parts, the disks, the
// terminal, the outputs and the run see of it (it includes the headers of
// private/ that they need). Nothing in it reaches the terminal: keys come in
// through a KeySource; the settings come from the run (PcSettings).
#pragma once

#include <cstdint>

#include "common/platform.h"
#include "host/pc/private/clock.h"
#include "host/pc/private/key_script.h"
#include "host/pc/private/keyboard.h"
#include "host/pc/private/memory.h"
#include "host/pc/private/palette.h"
#include "host/pc/private/settings.h"
#include "host/pc/private/trace.h"

namespace host {

// ---- platform calls ------------------------------------------------------

// Every platform call counts, so that the keyboard can tell a program that
// only waits for a key from one that is busy.
extern uint64_t platform_calls;
inline void note_platform_call()
{
    ++platform_calls;
}

// ---- the timer and the speaker ---------------------------------------------

void timer_start();
// The BIOS tick count as channel 0 has produced it so far.
uint32_t timer_tick_count();
void timer_set_tick_count(uint32_t ticks);

// The speaker: port 61h bits 0 and 1 both set, at the channel 2 divisor.
bool speaker_on();
uint16_t speaker_divisor();
// How many times the speaker has been switched on since the machine started;
// the terminal rings once per start, however short the tone.
uint32_t speaker_starts();

// ---- video -----------------------------------------------------------------

constexpr uint16_t VIDEO_PAGE_BYTES = 0x1000;
constexpr uint32_t VISIBLE_PAGE_BYTES = 4000;

void video_start(const PcSettings& settings);
// The 4000 bytes of the visible page of the adapter in use.
const uint8_t* visible_page();
// The same copied out while the program may be storing into it (the
// terminal's renderer, on its own thread); safe in a signal handler.
void copy_visible_page(uint8_t* out);
uint16_t video_segment_in_use();
// The adapter's text memory: where it starts and how much there is.
uint32_t adapter_base();
uint32_t adapter_bytes();
// BIOS cursor of the active page (row, column); the terminal shows it.
void bios_cursor(uint8_t& row, uint8_t& column);
// DOS console output at the cursor of the active page.
void teletype(uint8_t character);
uint8_t active_page();

// ---- DOS -------------------------------------------------------------------

void dos_start(const PcSettings& settings);

} // namespace host
