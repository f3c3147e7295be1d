#include "formatter/passes/private/format_pass.h"

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "formatter/defects/defects.h"
#include "formatter/passes/private/drive_writes.h"
#include "formatter/passes/private/pass_errors.h"
#include "formatter/passes/private/pass_progress.h"
#include "formatter/passes/private/pass_reports.h"

namespace {

constexpr FormatSectorTable ascending_sectors()
{
    FormatSectorTable table{};
    for (uint8_t slot = 0; slot < TABLE_SLOTS; ++slot) {
        table.slot[slot] = SectorSlot{GOOD_SECTOR, (uint8_t)(slot + 1)};
    }
    return table;
}

FarPointer sector_table; // format_sector_table, for the service

// The listed defect's slot is flagged for this track only.
StepOutcome format_track(uint16_t cylinder, uint8_t head, uint8_t)
{
    const uint8_t slot = listed_defect_slot(cylinder, head);
    if (slot != NO_FLAGGED_SLOT) {
        format_sector_table.slot[slot].flag = BAD_SECTOR;
    }
    // A track that fails to format is found by the verify that follows; a drive
    // that no longer answers is not, and ends the program as in the other passes.
    const DiskResult result = format_drive_track(formatter.current_drive, head, pack_cylinder(cylinder, 1),
                                                 formatter.sectors_per_track, sector_table);
    if (slot != NO_FLAGGED_SLOT) {
        format_sector_table.slot[slot].flag = GOOD_SECTOR;
    }
    if (result.failed && drive_silent(result.status)) {
        end_drive_not_responding();
    }
    return STEP_DONE;
}

} // namespace

FormatSectorTable format_sector_table = ascending_sectors();

uint8_t listed_defect_slot(uint16_t cylinder, uint8_t head)
{
    // An empty cylinder or head (FFFFh) never matches; only the first entry of a track counts.
    for (uint16_t entry = 0; entry < defect_list.format_entry_count; ++entry) {
        if (defect_list.cylinder[entry] != cylinder || defect_list.head[entry] != head) {
            continue;
        }
        const uint16_t slot = bfi_sector_slot(defect_list.bfi[entry]);
        return slot < formatter.sectors_per_track && slot < TABLE_SLOTS ? (uint8_t)slot : NO_FLAGGED_SLOT;
    }
    return NO_FLAGGED_SLOT;
}

PassResult format_drive()
{
    sector_table = far_address(&format_sector_table, sizeof format_sector_table);
    report_pass_start(REPORT_PASS_FORMAT);
    return report_pass_end(REPORT_PASS_FORMAT, walk_drive(1, format_track));
}
