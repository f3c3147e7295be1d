// Every way a run ends: the program's exit, a used-up key script, a wrong
// option or image, a signal. Each writes the run's outputs, runs the parts'
// end hooks, puts the terminal back and leaves the process (end_run in
// host/base/ calls this work, registered at the start).
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "host/options.h"
#include "host/outputs/outputs.h"
#include "host/pc/pc.h"
#include "host/run_end.h"
#include "host/start.h"
#include "host/terminal/terminal.h"

namespace host {

namespace {

// Writes `size` bytes to the output file `path` ("-": standard output), as
// a whole. Plain system calls only: a signal handler writes it too.
void write_output_file(const std::string& path, const void* bytes, size_t size)
{
    bool to_stdout = path == "-";
    int fd = to_stdout ? STDOUT_FILENO : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    if (!to_stdout)
        ::close(fd);
}

// The visible text page as it is, 4000 bytes.
void write_dump()
{
    if (!machine_started() || options.dump_path.empty())
        return;
    write_output_file(options.dump_path, visible_page(), VISIBLE_PAGE_BYTES);
}

// The visible page as plain text (--text), from a copy of the page, so that
// what is written is one screen even while the renderer reads it.
void write_text()
{
    if (!machine_started() || options.text_path.empty())
        return;
    static uint8_t page[VISIBLE_PAGE_BYTES];
    static char text[PAGE_TEXT_BYTES];
    copy_visible_page(page);
    write_output_file(options.text_path, text, page_text(page, text));
}

// What the run leaves behind, written first on every way out (a crash
// included): the screen dump, then the trace's last line. Every further output
// of a run is written here.
void write_outputs(int status, int signal_number)
{
    write_dump();
    write_text();
    if (machine_started())
        outputs_finish(visible_page(), now_clocks());
    trace_finish(status);
    if (machine_started()) {
        write_report(status, signal_number, now_clocks());
        save_defect_file();
    }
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
