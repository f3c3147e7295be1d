// The register conventions of the disk and DOS calls, against the emulated PC.
#include "common/dos.h"
#include "common/fixed_disk.h"

#include "host/pc/pc.h"
#include "tests/unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FixedDisk, StandardParametersOfTheSecondBuiltInDrive)
{
    // The second field of the setup asks for the fixed disks; left out, unit::start sets no_disk
    // and the machine has none.
    unit::start({false, true});
    const DriveParameters p = disk_get_parameters(0x81);
    EXPECT_FALSE(p.result.failed);
    EXPECT_EQ(parameters_max_cylinder(p), 614);
    // Heads are reported as the highest number, not a count: 3 means heads 0 to 3, which is why
    // head 4 fails in the transfer test.
    EXPECT_EQ(p.highest_head, 3);
    EXPECT_EQ(parameters_sectors_per_track(p), 17);
    EXPECT_EQ(p.drive_count, 2);
    EXPECT_EQ(bda_fixed_disk_count(), 2);
}

TEST(FixedDisk, TheMakersCalls)
{
    unit::start({false, true});
    const VendorIdentify identify = vendor_identify();
    // The entry used next has a meaning only if the call was answered, so the test stops here
    // otherwise.
    ASSERT_TRUE(identify.answered);
    EXPECT_EQ(vendor_drive_count(identify.entry), 2);

    const VendorGeometry family = vendor_geometry(0x80);
    EXPECT_FALSE(family.result.failed);
    EXPECT_EQ(family.cylinder_figure, 977 + 1);
    EXPECT_EQ(family.heads, 5);
    EXPECT_EQ(family.sectors_per_track, 17);
    // Both drives are counted, yet only the first one answers the geometry call.
    EXPECT_TRUE(vendor_geometry(0x81).result.failed);
}

TEST(FixedDisk, TransfersReachTheSectorAsked)
{
    unit::start({false, true});
    static uint8_t written[512], read_back[512];
    for (unsigned i = 0; i < 512; ++i) {
        // The first byte is 1 and read_back starts zeroed, so a read that reports success but
        // stores nothing fails the comparison.
        written[i] = (uint8_t)(i * 13 + 1);
    }
    // Cylinder 600 is 258h, more than eight bits hold, so the upper cylinder bits must survive the
    // packing; 17 is the last sector of a track.
    const PackedCylinder cylinder = pack_cylinder(600, 17);
    EXPECT_FALSE(disk_write(0x81, 3, cylinder, 1, far_address(written, 512)).failed);
    EXPECT_FALSE(disk_read(0x81, 3, cylinder, 1, far_address(read_back, 512)).failed);
    EXPECT_EQ(0, std::memcmp(written, read_back, 512));
    EXPECT_FALSE(disk_verify(0x81, 3, cylinder, 1).failed);
    EXPECT_FALSE(disk_seek(0x81, 0, pack_cylinder(614, 1)).failed);
    // Beyond the drive: the call fails with a status.
    const DiskResult beyond = disk_verify(0x81, 4, cylinder, 1);
    EXPECT_TRUE(beyond.failed);
    EXPECT_NE(beyond.status, STATUS_OK);
}

TEST(Dos, VectorsAreOffsetThenSegment)
{
    unit::start();
    store_vector(FIRST_DISK_TABLE_VECTOR, FarPointer{0x0010, 0x1234});
    // A vector takes four bytes at four times its number: 104h is 4 * 41h, with the offset there
    // and the segment two bytes on.
    EXPECT_EQ(host::peek16(0x0104), 0x0010);
    EXPECT_EQ(host::peek16(0x0106), 0x1234);
    const FarPointer back = load_vector(FIRST_DISK_TABLE_VECTOR);
    EXPECT_EQ(back.offset, 0x0010);
    EXPECT_EQ(back.segment, 0x1234);
}

TEST(Dos, MemoryBlocks)
{
    unit::start();
    // DOS has memory to give only once the program has shrunk its own block.
    ASSERT_TRUE(dos_resize_program(0x0123));
    // FFFFh paragraphs is nearly the whole megabyte, so DOS must refuse and report the largest
    // block it could give.
    const DosAllocation refused = dos_allocate(0xFFFF);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, 0x0008);
    EXPECT_GT(refused.largest, 0);

    const DosAllocation block = dos_allocate(0x1000);
    ASSERT_TRUE(block.ok);
    EXPECT_GE(block.segment, host::POOL_SEGMENT);
    EXPECT_TRUE(dos_free(block.segment));
}

TEST(Dos, CommandTailEndsWithACarriageReturn)
{
    unit::start({false, false, nullptr, " /d:1"});
    const char expected[] = " /d:1\r";
    // The bound leaves out the literal's own NUL: five characters and the carriage return are
    // compared.
    for (uint8_t i = 0; i < sizeof expected - 1; ++i) {
        EXPECT_EQ(command_tail_char(i), (uint8_t)expected[i]) << "index " << int(i);
    }
}

} // namespace
