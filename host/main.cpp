// The entry of every program run on the emulated PC.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "host/options.h"
#include "host/pc/pc.h"
#include "host/signals.h"
#include "host/start.h"
#include "host/terminal/terminal.h"

namespace {

// The programs' libraries may follow the machine's on the link line; naming
// every platform function here links them all whatever that order.
using Entry = const void*;
__attribute__((used)) const Entry PLATFORM_FUNCTIONS[] = {
    (Entry)&bios_video,
    (Entry)&bios_equipment,
    (Entry)&bios_disk,
    (Entry)&bios_system,
    (Entry)&bios_keyboard,
    (Entry)&dos_service,
    (Entry)&far_call,
    (Entry)&far_load8,
    (Entry)&far_load16,
    (Entry)&far_store8,
    (Entry)&far_store16,
    (Entry)&far_address,
    (Entry)&far_code_address,
    (Entry)&port_in,
    (Entry)&port_out,
    (Entry)&io_settle,
    (Entry)&interrupts_off,
    (Entry)&interrupts_on,
    (Entry)&program_segment_prefix,
    (Entry)&program_paragraphs,
    (Entry)&report_event,
    (Entry)&preset_defect,
};

// The terminal's settings from the options, for its start once the machine runs.
host::TerminalSettings terminal_settings()
{
    host::TerminalSettings settings;
    settings.mono = host::options.mono;
    settings.quiet = host::options.quiet;
    settings.no_status = host::options.no_status;
    settings.real_clock = host::options.clock == host::ClockKind::real;
    return settings;
}

// Standard input, output and error that were closed are opened on /dev/null,
// before anything else is opened: otherwise a disk or an output would take
// their numbers, and the host's lines, or a report to standard output, would
// be written into it.
void open_closed_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    open_closed_standard_streams();
    host::parse_options(argc, argv);
    host::install_end_signals();
    // A key script runs headless, and so does a run whose standard output is its
    // report or its screen as text; otherwise the terminal, when there is one,
    // shows the screen and gives the keys. A terminal that cannot show it is
    // said so at once, rather than a run that ends with no keys.
    bool in_terminal = !host::options.have_keys && host::options.report_path != "-" &&
                       host::options.text_path != "-" && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
    if (in_terminal) {
        std::string why = host::terminal_unusable();
        if (!why.empty())
            host::fail_usage("the terminal cannot show the PC's screen: %s; set TERM to the terminal's type, "
                             "or run headless with a key script (--keys=SCRIPT or --keys-file=FILE)",
                             why.c_str());
    }
    host::start_machine();
    if (in_terminal && host::terminal_start(terminal_settings()))
        host::keyboard_use_source(&host::TERMINAL_KEYS);
    program_main();
    host::end_run(0);
}
