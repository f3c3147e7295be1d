// The shared part of the block-device and NBD back ends, over a disk in memory:
// the geometry a translating BIOS gives a disk's size, whole-block transfers
// that leave the rest of a block as it was, the diagnostic cylinder kept in
// memory, and the I/O a seek and a verify do. The devices themselves are
// tested on loop devices and NBD servers (tests/real_disks/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/disks/real/real.h"

namespace {

using host::Drive;
using host::Geometry;
using host::MediaAccess;
using host::MediaFailure;
using host::MediaOp;
using host::MemoryPieces;
using host::RealDisk;

TEST(TranslatedGeometry, SixtyThreeSectorsAndTheFewestHeadsThatFitIn1024Cylinders)
{
    struct Case {
        uint64_t sectors;
        bool fits;
        Geometry geometry;
    };
    const Case cases[] = {
        {1007, false, {}},                              // not one cylinder of 16 heads
        {1008, true, {1, 16, 63}},                      //
        {16384, true, {16, 16, 63}},                    // an 8 MB disk: 256 sectors are not addressed
        {1024u * 16 * 63, true, {1024, 16, 63}},        // 504 MiB, the largest without translation
        {1024u * 16 * 63 + 1007, true, {1024, 16, 63}}, // less than a cylinder more
        {1025u * 16 * 63, true, {512, 32, 63}},
        {4194304, true, {520, 128, 63}},           // 2 GiB
        {1024u * 255 * 63, true, {1024, 255, 63}}, // the most a BIOS call can reach
        {209715200, true, {1024, 255, 63}},        // 100 GiB: the rest is not addressed
    };
    for (const Case& c : cases) {
        Geometry g{};
        ASSERT_EQ(host::translated_geometry(c.sectors, g), c.fits) << c.sectors;
        if (c.fits) {
            EXPECT_EQ(g.cylinders, c.geometry.cylinders) << c.sectors;
            EXPECT_EQ(g.heads, c.geometry.heads) << c.sectors;
            EXPECT_EQ(g.sectors, c.geometry.sectors) << c.sectors;
        }
    }
}

// A disk of 4096-byte blocks in memory that counts what is asked of it.
struct MemoryDisk {
    std::vector<uint8_t> bytes;
    unsigned reads = 0, writes = 0;
    bool fail = false;
};
MemoryDisk memory_disk;

host::MoveEnd memory_move(RealDisk& disk, bool writing, uint64_t offset, uint8_t* buffer, uint32_t bytes,
                          uint64_t)
{
    EXPECT_EQ(offset % disk.block_bytes, 0u);
    EXPECT_EQ(bytes % disk.block_bytes, 0u);
    EXPECT_LE(offset + bytes, memory_disk.bytes.size());
    if (memory_disk.fail) {
        return host::MoveEnd::failed;
    }
    if (writing) {
        ++memory_disk.writes;
        std::memcpy(memory_disk.bytes.data() + offset, buffer, bytes);
    } else {
        ++memory_disk.reads;
        std::memcpy(buffer, memory_disk.bytes.data() + offset, bytes);
    }
    return host::MoveEnd::moved;
}

// 4 cylinders of 2 heads of 16 sectors on the disk (64 KB), the fifth cylinder in memory.
struct RealDrive {
    Drive drive;
    RealDisk disk;
    RealDrive()
    {
        memory_disk = MemoryDisk{};
        memory_disk.bytes.resize(64 * 1024);
        for (size_t i = 0; i < memory_disk.bytes.size(); ++i) {
            memory_disk.bytes[i] = (uint8_t)(i / 512 + 1);
        }
        drive.backend = &host::DEVICE_DRIVE;
        drive.native = drive.bios = Geometry{4, 2, 16};
        drive.medium = host::medium_sectors(drive.native);
        drive.state = &disk;
        disk.move = memory_move;
        disk.block_bytes = 4096;
        disk.sectors = 128;
        disk.reachable = 128;
        void* buffer = nullptr;
        EXPECT_EQ(posix_memalign(&buffer, 4096, 256 * 512 + 8192), 0);
        disk.buffer = static_cast<uint8_t*>(buffer);
        host::store_reset(disk.cylinder, 32);
    }
    ~RealDrive() { std::free(disk.buffer); }
};

MemoryPieces pieces_of(std::vector<uint8_t>& bytes)
{
    return MemoryPieces{{bytes.data()}, {(uint32_t)bytes.size()}, 1};
}

TEST(RealDisk, AWriteWithinBlocksLeavesTheRestOfThemAsTheyWere)
{
    RealDrive real;
    std::vector<uint8_t> written(3 * 512, 0xEE);
    std::vector<uint8_t> before = memory_disk.bytes;
    // Sectors 6 to 8 end block 0 and begin block 1: both are read, changed and written back.
    ASSERT_TRUE(host::real_write(real.drive, 6, 3, pieces_of(written)));
    EXPECT_EQ(memory_disk.reads, 1u);
    EXPECT_EQ(memory_disk.writes, 1u);
    for (size_t i = 0; i < before.size(); ++i) {
        uint8_t expected = i >= 6 * 512 && i < 9 * 512 ? 0xEE : before[i];
        ASSERT_EQ(memory_disk.bytes[i], expected) << "byte " << i;
    }
    std::vector<uint8_t> read(4 * 512);
    ASSERT_TRUE(host::real_read(real.drive, 5, 4, pieces_of(read)));
    EXPECT_EQ(read[0], 6);
    EXPECT_EQ(read[512], 0xEE);
    EXPECT_EQ(read[4 * 512 - 1], 0xEE);
    EXPECT_TRUE(real.disk.written);

    // Whole blocks need no reading first; a format's erase writes zeros.
    memory_disk.reads = memory_disk.writes = 0;
    ASSERT_TRUE(host::real_erase(real.drive, 16, 16));
    EXPECT_EQ(memory_disk.reads, 0u);
    EXPECT_EQ(memory_disk.writes, 1u);
    EXPECT_EQ(memory_disk.bytes[16 * 512], 0);
    EXPECT_EQ(memory_disk.bytes[32 * 512 - 1], 0);
    EXPECT_EQ(memory_disk.bytes[32 * 512], 33);
}

TEST(RealDisk, TheDiagnosticCylinderIsKeptInMemory)
{
    RealDrive real;
    std::vector<uint8_t> before = memory_disk.bytes;
    // The last two sectors of the disk and the first two of the diagnostic cylinder.
    std::vector<uint8_t> written(4 * 512, 0x6F);
    ASSERT_TRUE(host::real_write(real.drive, 126, 4, pieces_of(written)));
    EXPECT_EQ(memory_disk.bytes[126 * 512], 0x6F);
    EXPECT_EQ(std::vector<uint8_t>(before.begin(), before.begin() + 126 * 512),
              std::vector<uint8_t>(memory_disk.bytes.begin(), memory_disk.bytes.begin() + 126 * 512));
    std::vector<uint8_t> read(4 * 512);
    ASSERT_TRUE(host::real_read(real.drive, 127, 3, MemoryPieces{{read.data()}, {3 * 512}, 1}));
    EXPECT_EQ(read[0], 0x6F);
    EXPECT_EQ(read[3 * 512 - 1], 0x6F);

    // Nothing of a seek or a verify there reaches the disk.
    memory_disk.reads = 0;
    host::real_serve(real.drive, MediaAccess{MediaOp::seek, 4 * 32, 1, MediaFailure::none}, 0);
    host::real_serve(real.drive, MediaAccess{MediaOp::verify, 4 * 32, 16, MediaFailure::none}, 0);
    EXPECT_EQ(memory_disk.reads, 0u);
}

TEST(RealDisk, ASeekAndAVerifyReadTheDiskAndAFailureIsReported)
{
    RealDrive real;
    host::real_serve(real.drive, MediaAccess{MediaOp::seek, 40, 1, MediaFailure::none}, 0);
    EXPECT_EQ(memory_disk.reads, 1u);
    host::real_serve(real.drive, MediaAccess{MediaOp::verify, 32, 16, MediaFailure::none}, 0);
    EXPECT_EQ(memory_disk.reads, 2u);
    // Reads and writes do their I/O in the data operations, not in serve.
    host::real_serve(real.drive, MediaAccess{MediaOp::read, 32, 16, MediaFailure::none}, 0);
    host::real_serve(real.drive, MediaAccess{MediaOp::write, 32, 16, MediaFailure::none}, 0);
    host::real_serve(real.drive, MediaAccess{MediaOp::format, 32, 16, MediaFailure::none}, 0);
    EXPECT_EQ(memory_disk.reads, 2u);
    EXPECT_EQ(memory_disk.writes, 0u);
    EXPECT_FALSE(real.drive.io_failed);

    memory_disk.fail = true;
    host::real_serve(real.drive, MediaAccess{MediaOp::verify, 32, 16, MediaFailure::none}, 0);
    EXPECT_TRUE(real.drive.io_failed);
    std::vector<uint8_t> read(512);
    EXPECT_FALSE(host::real_read(real.drive, 0, 1, pieces_of(read)));
}

} // namespace
