// An image file moved through a shared mapping: what a transfer writes is in the
// file at once, and a page the file can no longer give fails the transfer.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/host/disk_support.h"

using namespace disk_test;

namespace {

constexpr uint8_t UNIT = 0x80;

TEST(MappedImage, AWriteIsInTheFileAtOnce)
{
    TempImage image(32 * 2 * 17);
    start_disks({"image:" + image.path + ",geometry=32x2x17"});
    fill_buffer(0x6F, 2 * 512);
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 3, 1, 5, 2).failed());
    const uint32_t lba = (3 * 2 + 1) * 17 + 4;
    EXPECT_EQ(image.sector(lba), std::vector<uint8_t>(512, 0x6F));
    EXPECT_EQ(image.sector(lba + 1), std::vector<uint8_t>(512, 0x6F));
    EXPECT_EQ(image.sector(lba + 2), std::vector<uint8_t>(512, 0x00));

    // A format-track call zeroes the track in the file.
    Registers regs{};
    set_disk_request(regs, DISK_FORMAT_TRACK, UNIT, 1, pack_cylinder(3, 1), 17,
                     FarPointer{0, BUFFER_SEGMENT});
    fill_buffer(0x00, 512);
    ASSERT_FALSE(call(regs).failed());
    EXPECT_EQ(image.sector(lba), std::vector<uint8_t>(512, 0x00));
}

TEST(MappedImage, AFileCutShortFailsTheTransferInsteadOfTheRun)
{
    TempImage image(32 * 2 * 17, 0x11);
    start_disks({"image:" + image.path + ",geometry=32x2x17"});
    // Another program cuts the file to its first 100 sectors while the run has it.
    ASSERT_EQ(truncate(image.path.c_str(), 100 * 512), 0);

    const Call read = call(DISK_READ, UNIT, 20, 0, 1, 1);
    EXPECT_TRUE(read.failed());
    EXPECT_EQ(read.status(), STATUS_CONTROLLER_FAILED);
    const Call write = call(DISK_WRITE, UNIT, 20, 0, 1, 1);
    EXPECT_TRUE(write.failed());
    EXPECT_EQ(write.status(), STATUS_CONTROLLER_FAILED);

    // What the file still holds reads as before.
    fill_buffer(0x00, 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 1, 0, 1, 1).failed());
    EXPECT_TRUE(buffer_all(0x11, 512));

    // Once the file is whole again, the sector that failed is the file's: a write
    // that follows a read there (through the window) reaches the file.
    ASSERT_EQ(truncate(image.path.c_str(), 32 * 2 * 17 * 512), 0);
    ASSERT_FALSE(call(DISK_READ, UNIT, 20, 0, 1, 1).failed());
    fill_buffer(0x22, 512);
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 20, 0, 1, 1).failed());
    EXPECT_EQ(image.sector(20 * 2 * 17), std::vector<uint8_t>(512, 0x22));
}

} // namespace
