#include "formatter/program/program_exit.h"

#include "common/dos.h"
#include "common/report.h"
#include "formatter/program/geometry.h"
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
        break;
    }
    return REPORT_END_FINISHED;
}

} // namespace

void leave_program(ExitCode code)
{
    restore_cursor();
    restore_vectors();
    report_end(end_reason(code));
    dos_exit(code);
}

void end_with_memory_error()
{
    // The cursor is parked below the screen; the message must land where it can be read.
    restore_cursor();
    dos_print("\r\nThere is a memory allocation error.\r\n$");
    leave_program(EXIT_MEMORY_ERROR);
}
