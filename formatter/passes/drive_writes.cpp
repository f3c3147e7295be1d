/*
 * Guards the sector-write and format-track calls with one shared permission record.
 * confirm_destroy_warning fills it for the current drive on Enter, both wrappers check their unit
 * against it before they call the disk service, and end_drive_writes clears it.
 */
#include "formatter/passes/private/drive_writes.h"

#include "formatter/defects/defects.h"
#include "formatter/passes/pass_windows.h"
#include "formatter/windows/windows.h"

namespace {

// The gap after "hard drive" in the warning's first line, white on red.
constexpr uint8_t WARNING_DIGIT_COLUMN = 35;
constexpr uint8_t WARNING_DIGIT_ATTR = 0x47;

struct WritePermission {
    uint8_t granted;
    uint8_t unit;
};
WritePermission permission;

constexpr DiskResult REFUSED = {1, STATUS_WRITE_PROTECTED};

} // namespace

bool confirm_destroy_warning()
{
    // Dropped before the question is asked, so that Esc leaves no earlier permission in force.
    end_drive_writes();
    (void)open_window(destroy_warning);
    put_drive_digit(WARNING_DIGIT_COLUMN, WARNING_DIGIT_ATTR);
    if (wait_enter_or_esc()) {
        return false;
    }
    permission = WritePermission{1, formatter.current_drive};
    return true;
}

void end_drive_writes()
{
    permission = WritePermission{};
}

bool drive_writes_permitted(uint8_t unit)
{
    // The unit must match too: a permission granted for 80h still refuses 81h.
    return permission.granted && permission.unit == unit;
}

DiskResult write_drive_sector(uint8_t unit, uint8_t head, PackedCylinder cylinder, FarPointer buffer)
{
    if (!drive_writes_permitted(unit)) {
        return REFUSED;
    }
    return disk_write(unit, head, cylinder, 1, buffer);
}

DiskResult format_drive_track(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t sectors_per_track,
                              FarPointer table)
{
    if (!drive_writes_permitted(unit)) {
        return REFUSED;
    }
    return disk_format_track(unit, head, cylinder, sectors_per_track, table);
}
