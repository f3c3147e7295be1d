#include "formatter/passes/surface_analysis.h"

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "formatter/passes/drive_writes.h"
#include "formatter/passes/pass_errors.h"
#include "formatter/program/state.h"
#include "formatter/windows/windows.h"

namespace {

constexpr SectorBuffer filled_with(uint8_t byte)
{
    SectorBuffer buffer{};
    for (uint16_t i = 0; i < SECTOR_BYTES; ++i) {
        buffer.bytes[i] = byte;
    }
    return buffer;
}

// A read-back failure that names a bad sector, or one that says the drive is gone.
bool read_back_failure_counts(const DiskResult& result)
{
    return result.failed && (result.status == STATUS_UNCORRECTABLE || drive_silent(result.status));
}

} // namespace

const SectorBuffer analysis_pattern = filled_with(ANALYSIS_BYTE);
SectorBuffer read_back_buffer;

PassResult analyze_drive()
{
    const FarPointer pattern = far_address(&analysis_pattern, sizeof analysis_pattern);
    const FarPointer read_back = far_address(&read_back_buffer, sizeof read_back_buffer);
    const uint8_t drive = formatter.current_drive;
    formatter.pass_error_count = 0;
    for (uint32_t cylinder = 0; cylinder <= formatter.cylinder_count; ++cylinder) {
        show_pass_cylinder((uint16_t)cylinder);
        for (uint8_t head = 0; head < formatter.head_count; ++head) {
            show_pass_head(head);
            for (uint8_t sector = 1; sector <= formatter.sectors_per_track; ++sector) {
                if (escape_pressed()) {
                    return PASS_STOPPED;
                }
                const PackedCylinder place = pack_cylinder((uint16_t)cylinder, sector);
                // A failed write shows up in the read that follows.
                (void)write_drive_sector(drive, head, place, pattern);
                const DiskResult result = disk_read(drive, head, place, 1, read_back);
                if (read_back_failure_counts(result) &&
                    handle_pass_error(result.status, (uint16_t)cylinder, head) == PASS_STOP) {
                    return PASS_STOPPED;
                }
            }
        }
    }
    return PASS_COMPLETED;
}
