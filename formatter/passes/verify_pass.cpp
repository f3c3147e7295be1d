#include "formatter/passes/passes.h"

#include "common/fixed_disk.h"
#include "formatter/passes/pass_errors.h"
#include "formatter/program/state.h"
#include "formatter/windows/windows.h"

PassResult verify_drive()
{
    formatter.pass_error_count = 0;
    for (uint32_t cylinder = 0; cylinder <= formatter.cylinder_count; ++cylinder) {
        show_pass_cylinder((uint16_t)cylinder);
        for (uint8_t head = 0; head < formatter.head_count;) {
            show_pass_head(head);
            if (escape_pressed()) {
                return PASS_STOPPED;
            }
            const DiskResult result =
                disk_verify(formatter.current_drive, head, pack_cylinder((uint16_t)cylinder, 1),
                            formatter.sectors_per_track);
            // A seek failure is tried again, as often as it happens; Esc ends the retries.
            if (result.failed && result.status == STATUS_SEEK_FAILED) {
                continue;
            }
            if (result.failed && handle_pass_error(result.status, (uint16_t)cylinder, head) == PASS_STOP) {
                return PASS_STOPPED;
            }
            ++head;
        }
    }
    return PASS_COMPLETED;
}
