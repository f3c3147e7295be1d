#include "formatter/program/private/program_exit.h"

#include "common/dos.h"
#include "common/report.h"
#include "formatter/defects/defects.h"
#include "formatter/windows/windows.h"

namespace {

ReportEnd end_reason(ExitCode code)
{
    switch (code) {
    case EXIT_MEMORY_ERROR:
        return REPORT_END_NO_MEMORY;
    case EXIT_NO_FIXED_DISK:
        return REPORT_END_NO_FIXED_DISK;
    case EXIT_DRIVE_SILENT:
        return REPORT_END_DRIVE_SILENT;
    case EXIT_LEFT_BY_USER:
    case EXIT_BREAK:
        break;
    }
    return REPORT_END_FINISHED;
}

[[noreturn]] void end_program(ExitCode code)
{
    restore_vectors();
    report_end(end_reason(code));
    dos_exit(code);
}

} // namespace

void leave_program(ExitCode code)
{
    restore_cursor();
    end_program(code);
}

void leave_on_ctrl_break()
{
    close_all_windows_at_once();
    leave_program(EXIT_BREAK);
}

void end_with_memory_error()
{
    // The cursor is parked below the screen; the message must land where it can be read,
    // and the cursor stays below it, where DOS's prompt then starts.
    restore_cursor();
    dos_print("\r\nThere is a memory allocation error.\r\n$");
    end_program(EXIT_MEMORY_ERROR);
}
