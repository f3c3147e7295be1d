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

// The visible text page as it is, 4000 bytes. Plain system calls only: a
// signal handler writes it too.
void write_dump()
{
    if (!machine_started() || options.dump_path.empty())
        return;
    int fd = ::open(options.dump_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const uint8_t* page = visible_page();
    size_t done = 0;
    while (done < VISIBLE_PAGE_BYTES) {
        ssize_t n = ::write(fd, page + done, VISIBLE_PAGE_BYTES - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    ::close(fd);
}

// What the run leaves behind, written first on every way out (a crash
// included): the screen dump, then the trace's last line. Every further output
// of a run is written here.
void write_outputs(int status, int signal_number)
{
    write_dump();
    if (machine_started())
        outputs_finish(visible_page(), now_clocks());
    trace_finish(status);
    if (machine_started()) {
        write_report(status, signal_number, now_clocks());
        save_defect_file();
        save_bad_blocks_file();
    }
}

int stop_signal = 0; // the signal that ends the run, if one does

void finish(int status)
{
    run_end_work(status, stop_signal);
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
