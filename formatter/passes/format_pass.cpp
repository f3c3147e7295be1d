#include "formatter/passes/format_pass.h"

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "formatter/defects/defect_list.h"
#include "formatter/passes/drive_writes.h"
#include "formatter/program/state.h"
#include "formatter/windows/windows.h"

namespace {

constexpr FormatSectorTable ascending_sectors()
{
    FormatSectorTable table{};
    for (uint8_t slot = 0; slot < TABLE_SLOTS; ++slot) {
        table.slot[slot] = SectorSlot{GOOD_SECTOR, (uint8_t)(slot + 1)};
    }
    return table;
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
        return slot < formatter.sectors_per_track ? (uint8_t)slot : NO_FLAGGED_SLOT;
    }
    return NO_FLAGGED_SLOT;
}

PassResult format_drive()
{
    const FarPointer table = far_address(&format_sector_table, sizeof format_sector_table);
    for (uint32_t cylinder = 0; cylinder <= formatter.cylinder_count; ++cylinder) {
        show_pass_cylinder((uint16_t)cylinder);
        for (uint8_t head = 0; head < formatter.head_count; ++head) {
            show_pass_head(head);
            if (escape_pressed()) {
                return PASS_STOPPED;
            }
            const uint8_t slot = listed_defect_slot((uint16_t)cylinder, head);
            if (slot != NO_FLAGGED_SLOT) {
                format_sector_table.slot[slot].flag = BAD_SECTOR;
            }
            // A track that fails to format is found by the verify that follows.
            (void)format_drive_track(formatter.current_drive, head, pack_cylinder((uint16_t)cylinder, 1),
                                     formatter.sectors_per_track, table);
            if (slot != NO_FLAGGED_SLOT) {
                format_sector_table.slot[slot].flag = GOOD_SECTOR;
            }
        }
    }
    return PASS_COMPLETED;
}
