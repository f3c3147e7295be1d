// The write and format-track calls of the passes reach a drive only after the
// destroy warning was answered with Enter, and only that drive, until the end.
#include <gtest/gtest.h>

#include <cstring>

#include "common/fixed_disk.h"
#include "common/screen.h"
#include "formatter/defects/defect_list.h"
#include "formatter/defects/defects.h"
#include "formatter/defects/geometry.h"
#include "formatter/defects/state.h"
#include "formatter/passes/passes.h"
#include "formatter/passes/private/drive_writes.h"
#include "formatter/passes/private/format_pass.h"
#include "formatter/passes/private/surface_analysis.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/windows.h"
#include "tests/formatter/pc_support.h"

using formatter_test::start_pc;

namespace {

void start_formatter_on(const std::vector<std::string>& disks, const std::string& keys)
{
    start_pc({disks, keys});
    end_drive_writes();
    init_windows(screen_setup);
    choose_base_attr();
    formatter.current_drive = FIRST_FIXED_DISK;
    setup_drive(FIRST_FIXED_DISK);
}

// The first byte of a sector as the drive now reads it.
uint8_t first_byte(uint8_t unit, uint16_t cylinder, uint8_t head, uint8_t sector)
{
    static SectorBuffer buffer;
    std::memset(buffer.bytes, 0, sizeof buffer.bytes);
    (void)disk_read(unit, head, pack_cylinder(cylinder, sector), 1, far_address(&buffer, sizeof buffer));
    return buffer.bytes[0];
}

bool track_verifies(uint16_t cylinder, uint8_t head)
{
    return !disk_verify(FIRST_FIXED_DISK, head, pack_cylinder(cylinder, 1), formatter.sectors_per_track)
                .failed;
}

const FarPointer pattern()
{
    return far_address(&analysis_pattern, sizeof analysis_pattern);
}

TEST(DriveWrites, RefusedWithoutAConfirmedWarning)
{
    // A refused call is no disk call, so the pass checks the keyboard back to back:
    // a key for every track keeps the run from looking idle.
    start_formatter_on({"sim:small,family"}, std::string(100, 'x'));
    const DiskResult refused = write_drive_sector(FIRST_FIXED_DISK, 0, pack_cylinder(2, 3), pattern());
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.status, STATUS_WRITE_PROTECTED);
    EXPECT_NE(first_byte(FIRST_FIXED_DISK, 2, 0, 3), ANALYSIS_BYTE);

    // A pass run without the warning leaves the drive as it was.
    defect_list.cylinder[0] = 1;
    defect_list.head[0] = 0;
    defect_list.bfi[0] = 1;
    defect_list.entry_count = 1;
    defect_list.format_entry_count = 1;
    EXPECT_EQ(format_drive(), PASS_COMPLETED);
    EXPECT_TRUE(track_verifies(1, 0));
}

TEST(DriveWrites, EscAtTheWarningPermitsNothing)
{
    start_formatter_on({"sim:small,family"}, "x{Esc}");
    EXPECT_FALSE(confirm_destroy_warning());
    EXPECT_FALSE(drive_writes_permitted(FIRST_FIXED_DISK));
    EXPECT_TRUE(write_drive_sector(FIRST_FIXED_DISK, 0, pack_cylinder(2, 3), pattern()).failed);
}

TEST(DriveWrites, EnterPermitsTheNamedDriveUntilTheSequenceEnds)
{
    start_formatter_on({"sim:small,family", "sim:small"}, "{Enter}");
    ASSERT_TRUE(confirm_destroy_warning());
    // The warning stays open for the sequence to close.
    EXPECT_EQ(window_system.stack.count, 2);
    EXPECT_FALSE(write_drive_sector(FIRST_FIXED_DISK, 0, pack_cylinder(2, 3), pattern()).failed);
    EXPECT_EQ(first_byte(FIRST_FIXED_DISK, 2, 0, 3), ANALYSIS_BYTE);
    // Not the other drive.
    EXPECT_TRUE(write_drive_sector(SECOND_FIXED_DISK, 0, pack_cylinder(2, 3), pattern()).failed);
    EXPECT_NE(first_byte(SECOND_FIXED_DISK, 2, 0, 3), ANALYSIS_BYTE);

    end_drive_writes();
    EXPECT_TRUE(write_drive_sector(FIRST_FIXED_DISK, 0, pack_cylinder(2, 4), pattern()).failed);
    EXPECT_NE(first_byte(FIRST_FIXED_DISK, 2, 0, 4), ANALYSIS_BYTE);
}

TEST(DriveWrites, AFormatAfterTheWarningFlagsTheListedSectorAndPutsTheTableBack)
{
    start_formatter_on({"sim:small,family"}, "{Enter}");
    ASSERT_TRUE(confirm_destroy_warning());
    defect_list.cylinder[0] = 1;
    defect_list.head[0] = 0;
    defect_list.bfi[0] = 1300;
    defect_list.entry_count = 1;
    defect_list.format_entry_count = 1;
    EXPECT_EQ(format_drive(), PASS_COMPLETED);
    const DiskResult flagged = disk_verify(FIRST_FIXED_DISK, 0, pack_cylinder(1, 3), 1);
    EXPECT_TRUE(flagged.failed);
    EXPECT_EQ(flagged.status, STATUS_BAD_SECTOR_FLAG);
    EXPECT_TRUE(track_verifies(1, 1));
    EXPECT_TRUE(track_verifies(0, 0));
    for (uint8_t slot = 0; slot < TABLE_SLOTS; ++slot) {
        EXPECT_EQ(format_sector_table.slot[slot].flag, GOOD_SECTOR);
        EXPECT_EQ(format_sector_table.slot[slot].sector, slot + 1);
    }
}

} // namespace
