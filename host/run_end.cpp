// Every way a run ends: the program's exit, a used-up key script, a wrong
// option or image, a signal. Each writes the run's outputs, runs the parts'
// end hooks, puts the terminal back and leaves the process (end_run in
// host/base/ calls this work, registered at the start).
#include <cstdio>

#include "host/options.h"
#include "host/output_paths.h"
#include "host/outputs/outputs.h"
#include "host/pc/pc.h"
#include "host/run_end.h"
#include "host/start.h"
#include "host/terminal/terminal.h"

namespace host {

namespace {

// The visible text page as it is, 4000 bytes. Plain system calls only: a
// signal handler writes it too.
void write_dump()
{
    OutputFile* file = output_file("--dump");
    if (!machine_started() || !file)
        return;
    output_write(*file, visible_page(), VISIBLE_PAGE_BYTES);
    output_finish(*file);
}

// The visible page as plain text (--text), from a copy of the page, so that
// what is written is one screen even while the renderer reads it.
void write_text()
{
    OutputFile* file = output_file("--text");
    if (!machine_started() || !file)
        return;
    static uint8_t page[VISIBLE_PAGE_BYTES];
    static char text[PAGE_TEXT_BYTES];
    copy_visible_page(page);
    output_write(*file, text, page_text(page, text));
    output_finish(*file);
}

// The status so far: an output that could not be written makes it 74.
int status_now(int status)
{
    return failed_output_count() ? EXIT_OUTPUT_FAILED : status;
}

// What the run leaves behind, written first on every way out (a crash
// included): the screen dump, the picture and the recording, the defect list,
// then the trace's last line and the report, which carry the status with the
// outputs before them. A new output of a run is written here, from the file
// its row in output_paths.cpp opened. What was not written is dropped.
void write_outputs(int status, int signal_number)
{
    write_dump();
    write_text();
    if (machine_started()) {
        outputs_finish(visible_page(), now_clocks());
        save_defect_file();
        save_bad_blocks_file();
    }
    trace_finish(status_now(status));
    if (machine_started())
        write_report(status_now(status), signal_number, now_clocks());
    drop_unfinished_outputs();
}

int stop_signal = 0; // the signal that ends the run, if one does

void finish(int status)
{
    run_end_work(status, stop_signal);
    // A run with neither a terminal nor a key script: its keyboard was an empty
    // script, so the program's first wait for a key ended it. Say so, and what
    // gives the screen without a terminal.
    if (status == EXIT_KEYS_USED_UP && !options.have_keys)
        report_error("%s, so the program had no key to read (status 3); to see its screen as text: %s",
                     options.text_path == "-"     ? "no key script with --text=-"
                     : options.report_path == "-" ? "no key script with --report=-"
                                                  : "no terminal and no key script",
                     headless_command().c_str());
    fflush(stdout);
    fflush(stderr);
}

} // namespace

void install_run_end()
{
    set_run_end_listener(finish);
    set_program_name(options.program_name);
}

void note_stop_signal(int number)
{
    stop_signal = number;
}

void run_end_work(int status, int signal_number)
{
    write_outputs(status, signal_number);
    run_end_hooks();
    terminal_stop();
}

} // namespace host
