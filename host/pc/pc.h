// What the machine's core parts (clock, trace, memory, timer, keyboard, video,
// DOS) share among themselves beyond machine.h.
#pragma once

#include <cstdint>

#include "machine.h"

namespace host {

// Status of a run that a Ctrl-Break ends when the program has no handler of its
// own (DOS's default handler), and of one that the host is told to stop.
constexpr int EXIT_CTRL_BREAK = 130;
// The host itself cannot go on (the program's image has no room left).
constexpr int EXIT_HOST_FAULT = 70;

// Options from the command line; on a wrong option this ends the process (64).
void parse_options(int argc, char** argv);
// The help text of every option, one per line.
void print_help(std::FILE* out);

void clock_start();
void trace_start();
// Appends `end N`, flushes and closes the trace; safe inside a signal handler.
void trace_finish(int status);
void write_dump();

// Ends the run on SIGTERM, SIGHUP, SIGINT, and writes what it can on a crash.
void install_end_signals();
bool machine_started();

// Every platform call counts, so that the keyboard can tell a program that
// only waits for a key from one that is busy.
extern uint64_t platform_calls;
inline void note_platform_call()
{
    ++platform_calls;
}

// The BIOS tick count as channel 0 has produced it so far.
uint32_t timer_tick_count();
void timer_set_tick_count(uint32_t ticks);

// DOS console output at the cursor of the active page.
void teletype(uint8_t character);
uint8_t active_page();

// BIOS data area layout used by the video and keyboard parts.
constexpr uint32_t BDA = 0x400;
constexpr uint32_t BDA_EQUIPMENT = BDA + 0x10;
constexpr uint32_t BDA_MEMORY_KB = BDA + 0x13;
constexpr uint32_t BDA_KEY_HEAD = BDA + 0x1A;
constexpr uint32_t BDA_KEY_TAIL = BDA + 0x1C;
constexpr uint32_t BDA_KEY_BUFFER = BDA + 0x1E;
constexpr uint32_t BDA_VIDEO_MODE = BDA + 0x49;
constexpr uint32_t BDA_COLUMNS = BDA + 0x4A;
constexpr uint32_t BDA_PAGE_SIZE = BDA + 0x4C;
constexpr uint32_t BDA_PAGE_START = BDA + 0x4E;
constexpr uint32_t BDA_CURSORS = BDA + 0x50;
constexpr uint32_t BDA_CURSOR_SHAPE = BDA + 0x60;
constexpr uint32_t BDA_ACTIVE_PAGE = BDA + 0x62;
constexpr uint32_t BDA_CRT_PORT = BDA + 0x63;
constexpr uint32_t BDA_TICKS = BDA + 0x6C;
constexpr uint32_t BDA_MIDNIGHT = BDA + 0x70;
constexpr uint32_t BDA_DISK_COUNT = BDA + 0x75;
constexpr uint32_t BDA_ROWS = BDA + 0x84;

constexpr uint16_t VIDEO_PAGE_BYTES = 0x1000;
constexpr uint32_t VISIBLE_PAGE_BYTES = 4000;

// The adapter's text memory: where it starts and how much there is.
uint32_t adapter_base();
uint32_t adapter_bytes();

} // namespace host
