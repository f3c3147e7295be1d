// An image file moved through a shared mapping: what a transfer writes is in the
// file at once, a page the file can no longer give fails the transfer, and what
// a drive held of its file is released when the drive is.
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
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

// Every byte of a file of `sectors` sectors.
std::vector<uint8_t> file_bytes(const std::string& path, uint32_t sectors)
{
    std::vector<uint8_t> bytes((size_t)sectors * 512);
    FILE* file = std::fopen(path.c_str(), "rb");
    size_t got = file ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
    if (file) {
        std::fclose(file);
    }
    bytes.resize(got);
    return bytes;
}

// The first sector of `bytes` from `first` whose bytes are not all `value`, or `end`.
uint32_t first_unlike(const std::vector<uint8_t>& bytes, uint32_t first, uint32_t end, uint8_t value)
{
    for (uint32_t lba = first; lba < end; ++lba) {
        for (uint32_t i = 0; i < 512; ++i) {
            if (bytes[(size_t)lba * 512 + i] != value) {
                return lba;
            }
        }
    }
    return end;
}

// A writer going on through the file, as a surface analysis does (a sector
// written, then read back), crosses several windows; in memory (tmpfs) their
// pages are made ready ahead of it on other threads. On a disk and in memory
// the file holds exactly what it wrote, nothing past where it stopped changes,
// and it goes on to the file's last, shorter window.
class WriterGoingOn : public ::testing::TestWithParam<const char*> {};

TEST_P(WriterGoingOn, ChangesOnlyWhatItWrites)
{
    constexpr uint32_t HEADS = 2, SECTORS = 63, CYLINDERS = 500;
    constexpr uint32_t TOTAL = CYLINDERS * HEADS * SECTORS; // 30.8 MiB: four windows
    constexpr uint32_t STOP = 40000;                        // inside the third
    TempImage image(TOTAL, 0x11, GetParam());
    start_disks({"image:" + image.path + ",geometry=500x2x63"});
    auto analyze = [&](uint32_t from, uint32_t to) {
        for (uint32_t lba = from; lba < to; ++lba) {
            const uint16_t cylinder = (uint16_t)(lba / (HEADS * SECTORS));
            const uint8_t head = (uint8_t)(lba / SECTORS % HEADS);
            const uint8_t sector = (uint8_t)(lba % SECTORS + 1);
            fill_buffer(0x6F, 512);
            ASSERT_FALSE(call(DISK_WRITE, UNIT, cylinder, head, sector, 1).failed()) << lba;
            fill_buffer(0x00, 512);
            ASSERT_FALSE(call(DISK_READ, UNIT, cylinder, head, sector, 1).failed()) << lba;
            ASSERT_TRUE(buffer_all(0x6F, 512)) << lba;
        }
    };
    analyze(0, STOP);
    std::vector<uint8_t> bytes = file_bytes(image.path, TOTAL);
    ASSERT_EQ(bytes.size(), (size_t)TOTAL * 512);
    EXPECT_EQ(first_unlike(bytes, 0, STOP, 0x6F), STOP);
    EXPECT_EQ(first_unlike(bytes, STOP, TOTAL, 0x11), TOTAL);

    analyze(STOP, TOTAL);
    // A sector far behind is reached as before.
    fill_buffer(0x22, 512);
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 1, 0, 1, 1).failed());
    bytes = file_bytes(image.path, TOTAL);
    EXPECT_EQ(first_unlike(bytes, 0, HEADS * SECTORS, 0x6F), HEADS * SECTORS);
    EXPECT_EQ(first_unlike(bytes, HEADS * SECTORS, HEADS * SECTORS + 1, 0x22), HEADS * SECTORS + 1);
    EXPECT_EQ(first_unlike(bytes, HEADS * SECTORS + 1, TOTAL, 0x6F), TOTAL);
}

unsigned open_descriptors()
{
    unsigned count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

bool mapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A raw image attached writable (opened again for writing, locked for this run
// alone) and one attached ro: a new start closes both, with their mappings,
// descriptors and locks.
TEST(MappedImage, TheNextStartReleasesTheFilesTheDrivesHeld)
{
    TempImage written(32 * 2 * 17), read_only(32 * 2 * 17);
    start_disks({});
    const unsigned before = open_descriptors();
    start_disks({"image:" + written.path + ",geometry=32x2x17", "image:" + read_only.path + ",ro"});
    fill_buffer(0x6F, 512);
    // The window is mapped for a transfer that goes on from the last one.
    for (uint8_t sector : {5, 6}) {
        ASSERT_FALSE(call(DISK_WRITE, UNIT, 3, 1, sector, 1).failed());
        ASSERT_FALSE(call(DISK_READ, UNIT + 1, 3, 1, sector, 1).failed());
    }
    EXPECT_TRUE(mapped(written.path));
    EXPECT_TRUE(mapped(read_only.path));
    EXPECT_GT(open_descriptors(), before);

    start_disks({});
    EXPECT_FALSE(mapped(written.path));
    EXPECT_FALSE(mapped(read_only.path));
    EXPECT_EQ(open_descriptors(), before);
    for (const std::string& path : {written.path, read_only.path}) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
        close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(MappedImage, WriterGoingOn, ::testing::Values("/tmp", "/dev/shm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "OnADisk" : "InMemory");
                         });

} // namespace
