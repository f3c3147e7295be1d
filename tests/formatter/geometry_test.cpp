// Drive geometry and the parameter table, on the emulated PC in this process.
#include <gtest/gtest.h>

#include "common/dos.h"
#include "common/fixed_disk.h"
#include "formatter/defects/geometry.h"
#include "formatter/defects/state.h"
#include "tests/formatter/pc_support.h"

using formatter_test::start_pc;

namespace {

// Compares segment and offset as stored. Two pairs that name the same physical address in
// different ways count as different.
bool same(FarPointer a, FarPointer b)
{
    return a.offset == b.offset && a.segment == b.segment;
}

FarPointer table_address()
{
    return far_address(&formatter.parameter_table, sizeof(DriveParameterTable));
}

struct GeometryCase {
    const char* disk;
    uint16_t cylinder_count;
    uint8_t heads;
    uint8_t sectors;
    // True if the drive's vector must point at the program's own parameter table afterwards, false
    // if the BIOS's vector must stay.
    bool installed;
};

// With ext=1025 the vendor query gives 1024 cylinders and the table is installed. With ext=1026 it
// would give 1025, over the limit, so the standard query decides; the geometry comes out the same
// and only the last column tells the two apart. A figure of 1 is accepted and gives 0 cylinders,
// while 0 is refused.
const GeometryCase GEOMETRY_CASES[] = {
    // The vendor query: the figure less one, up to 1024.
    {"sim:ide40,family", 977, 5, 17, true},
    {"sim:ide504,family,ext=1025,16,63", 1024, 16, 63, true},
    {"sim:ide504,family,ext=1026,16,63", 1024, 16, 63, false},
    {"sim:small,family,ext=0,4,17", 32, 2, 17, false},
    {"sim:small,family,ext=1,4,26", 0, 4, 26, true},
    // An answer the BIOS cannot address is no answer: no head, no sector, more than 63.
    {"sim:small,family,ext=33,0,17", 32, 2, 17, false},
    {"sim:small,family,ext=33,2,0", 32, 2, 17, false},
    {"sim:small,family,ext=33,2,64", 32, 2, 17, false},
    {"sim:small,family,ext=33,255,63", 32, 255, 63, true},
    // The standard query: the highest cylinder plus one.
    {"sim:mfm20", 615, 4, 17, false},
    {"sim:small", 32, 2, 17, false},
};

TEST(Geometry, SetUpFromTheQueryThatAnswers)
{
    for (const GeometryCase& c : GEOMETRY_CASES) {
        SCOPED_TRACE(c.disk);
        start_pc({{c.disk}, ""});
        // Read before setup_drive, which may replace the vector; the check for the cases without
        // an installed table needs the old value.
        const FarPointer bios_vector = load_vector(FIRST_DISK_TABLE_VECTOR);
        setup_drive(FIRST_FIXED_DISK);
        EXPECT_EQ(formatter.cylinder_count, c.cylinder_count);
        EXPECT_EQ(formatter.head_count, c.heads);
        EXPECT_EQ(formatter.sectors_per_track, c.sectors);
        EXPECT_EQ(formatter.field_limit[DEFECT_CYLINDER], c.cylinder_count);
        EXPECT_EQ(formatter.field_limit[DEFECT_HEAD], c.heads);
        // For 17 sectors the limit is 10421, for 63 it is 38619, which still fits in 16 unsigned
        // bits.
        EXPECT_EQ(formatter.field_limit[DEFECT_BFI], c.sectors * 613);
        EXPECT_EQ(same(load_vector(FIRST_DISK_TABLE_VECTOR), table_address()), c.installed);
        EXPECT_EQ(formatter.vector_saved[FIRST_DRIVE_VECTOR], c.installed);
        if (!c.installed) {
            EXPECT_TRUE(same(load_vector(FIRST_DISK_TABLE_VECTOR), bios_vector));
        }
    }
}

TEST(Geometry, TableLayout)
{
    start_pc({{"sim:ide504,family,ext=1025,16,63"}, ""});
    setup_drive(FIRST_FIXED_DISK);
    const uint8_t expected[16] = {0x00, 0x04, 16, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x00, 0x04, 63, 0};
    // The bytes are read through the vector, as the BIOS would reach them, and not through the
    // struct's members. Reordered members or padding in DriveParameterTable would therefore show
    // up here.
    const FarPointer table = load_vector(FIRST_DISK_TABLE_VECTOR);
    for (uint16_t offset = 0; offset < 16; ++offset) {
        EXPECT_EQ(far_load8(table.segment, (uint16_t)(table.offset + offset)), expected[offset]) << offset;
    }
    // The BIOS now addresses the drive in the table's geometry.
    const DriveParameters parameters = disk_get_parameters(FIRST_FIXED_DISK);
    // The BIOS reports the highest cylinder and head, counted from 0, hence 1023 and 15 for 1024
    // and 16. Sectors count from 1, so 63 is both the highest number and the count.
    EXPECT_EQ(parameters_max_cylinder(parameters), 1023);
    EXPECT_EQ(parameters.highest_head, 15);
    EXPECT_EQ(parameters_sectors_per_track(parameters), 63);
}

TEST(Geometry, SwitchingDrivesSavesEachVectorOnceAndRestoresBoth)
{
    start_pc({{"sim:ide40,family", "sim:small,family"}, ""});
    const FarPointer first = load_vector(FIRST_DISK_TABLE_VECTOR);
    const FarPointer second = load_vector(SECOND_DISK_TABLE_VECTOR);

    // The second drive goes first to show that setting it up leaves the first drive's vector
    // untouched.
    setup_drive(SECOND_FIXED_DISK);
    EXPECT_EQ(formatter.cylinder_count, 32);
    EXPECT_TRUE(same(load_vector(FIRST_DISK_TABLE_VECTOR), first));
    setup_drive(FIRST_FIXED_DISK);
    EXPECT_EQ(formatter.cylinder_count, 977);
    // By now the second vector already points at the program's table. Saving it again would
    // replace the BIOS's pointer in saved_vector, and restore_vectors would then put back the
    // table's address.
    setup_drive(SECOND_FIXED_DISK);
    EXPECT_EQ(formatter.cylinder_count, 32);
    // One table for both: it holds the drive set up last.
    EXPECT_TRUE(same(load_vector(FIRST_DISK_TABLE_VECTOR), table_address()));
    EXPECT_TRUE(same(load_vector(SECOND_DISK_TABLE_VECTOR), table_address()));
    EXPECT_EQ(formatter.parameter_table.cylinders, 32);
    EXPECT_TRUE(same(formatter.saved_vector[FIRST_DRIVE_VECTOR], first));
    EXPECT_TRUE(same(formatter.saved_vector[SECOND_DRIVE_VECTOR], second));

    restore_vectors();
    EXPECT_TRUE(same(load_vector(FIRST_DISK_TABLE_VECTOR), first));
    EXPECT_TRUE(same(load_vector(SECOND_DISK_TABLE_VECTOR), second));
    // Both drives are back in the BIOS's own geometry.
    EXPECT_EQ(parameters_max_cylinder(disk_get_parameters(FIRST_FIXED_DISK)), 976);
    EXPECT_EQ(parameters_max_cylinder(disk_get_parameters(SECOND_FIXED_DISK)), 31);
}

TEST(Geometry, DriveSize)
{
    // Sizes are in tenths of a million bytes, with the remainder cut off: 1024 × 16 × 63 × 512 is
    // 528,482,304, which gives 5284 and not 5285. Where a disk appears twice, the size must be the
    // same before and after setup_drive.
    struct {
        const char* disk;
        bool set_up;
        uint16_t tenths;
    } const cases[] = {
        {"sim:mfm20", false, 214},        {"sim:mfm20", true, 214},
        {"sim:ide40,family", false, 425}, // 977 × 5 × 17 × 512
        {"sim:ide40,family", true, 425},  {"sim:ide504,family,ext=1025,16,63", true, 5284},
    };
    for (const auto& c : cases) {
        start_pc({{c.disk}, ""});
        if (c.set_up) {
            setup_drive(FIRST_FIXED_DISK);
        }
        EXPECT_EQ(drive_size_tenths(FIRST_FIXED_DISK), c.tenths)
            << c.disk << (c.set_up ? " after set-up" : "");
    }
}

} // namespace
