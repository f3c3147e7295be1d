/*
 * Ends the program by one of two routes that differ in cursor row and speaker; the _with forms
 * store the status first, because both routes read it from benchmark_state.
 */
#include "benchmark/exits.h"

#include "benchmark/state.h"
#include "common/dos.h"
#include "common/screen.h"
#include "common/timer.h"

void quit_benchmark()
{
    tone_off();
    place_cursor(24, 0);
    dos_exit(benchmark_state.exit_status);
}

void quit_after_text()
{
    place_cursor(16, 0);
    dos_exit(benchmark_state.exit_status);
}

void quit_benchmark_with(ExitStatus status)
{
    benchmark_state.exit_status = status;
    quit_benchmark();
}

void quit_after_text_with(ExitStatus status)
{
    benchmark_state.exit_status = status;
    quit_after_text();
}
