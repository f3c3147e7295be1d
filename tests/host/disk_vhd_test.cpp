// VHD images made by qemu-img: what the BIOS calls write (with rw) is what
// qemu-img reads back, the file stays a sound VHD, the geometry comes from the
// footer, without rw nothing is written, and an image that cannot be used ends
// the run with 66.
#include <algorithm>
#include <cstring>

#include "tests/harness/harness.h"
#include "tests/harness/image_files.h"
#include "tests/host/disk_support.h"

using namespace disk_test;
using namespace image_files;

namespace {

constexpr uint8_t UNIT = 0x80;
// qemu-img makes a 10 MiB VHD 302 x 4 x 17 (its size rounded up to whole cylinders).
constexpr uint32_t SMALL_SECTORS = 302 * 4 * 17;
constexpr uint32_t BLOCK_BYTES = 2 << 20;
constexpr uint64_t EMPTY_DYNAMIC_BYTES = 512 + 1024 + 512 + 512; // footer copy, header, BAT, footer

struct Place {
    uint16_t cylinder;
    uint8_t head;
    uint8_t sector;
};

Place place_of(uint32_t lba, uint32_t heads, uint32_t sectors)
{
    return Place{(uint16_t)(lba / (heads * sectors)), (uint8_t)(lba / sectors % heads),
                 (uint8_t)(lba % sectors + 1)};
}

Call transfer(uint8_t function, uint32_t lba, uint8_t count, uint32_t heads = 4, uint32_t sectors = 17)
{
    Place p = place_of(lba, heads, sectors);
    return call(function, UNIT, p.cylinder, p.head, p.sector, count);
}

std::string scratch(const std::string& name)
{
    return scratch_directory() + "/" + name;
}

// A run of disk_probe on the image; its status and its one line on stderr.
RunResult probe(const std::string& spec, const std::vector<std::string>& words = {"p:80"})
{
    return run_program("disk_probe", {"--disk=image:" + spec}, words);
}

TEST(VhdImage, WhatTheCallsWriteIsWhatQemuImgReads)
{
    struct Write {
        uint32_t lba;
        uint8_t count;
    } const writes[] = {
        {0, 3},
        {4090, 12},   // across the end of the first block
        {10000, 128}, // inside the third
        {SMALL_SECTORS - 1, 1},
    };
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "dynamic");
        const std::string path = scratch(fixed ? "written-fixed.vhd" : "written-dynamic.vhd");
        ASSERT_EQ(make_vhd(path, "10M", fixed), "");
        start_disks({"image:" + path + ",rw"});
        const Call parameters = call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0);
        EXPECT_EQ(parameters.regs.cx, 0x2D51) << "301 is the last cylinder, 17 sectors";
        EXPECT_EQ(high_byte(parameters.regs.dx), 3);

        std::string expected(SMALL_SECTORS * 512, '\0');
        uint8_t seed = 1;
        for (const Write& w : writes) {
            mark_buffer(w.count, seed++);
            ASSERT_FALSE(transfer(DISK_WRITE, w.lba, w.count).failed()) << w.lba;
            std::memcpy(&expected[w.lba * 512], buffer(w.count * 512), w.count * 512);
        }
        for (const Write& w : writes) {
            fill_buffer(0xEE, w.count * 512);
            ASSERT_FALSE(transfer(DISK_READ, w.lba, w.count).failed()) << w.lba;
            EXPECT_EQ(std::memcmp(buffer(w.count * 512), &expected[w.lba * 512], w.count * 512), 0) << w.lba;
            EXPECT_FALSE(transfer(DISK_VERIFY, w.lba, w.count).failed()) << w.lba;
        }
        // A block never written reads as zeros and verifies.
        fill_buffer(0xEE, 17 * 512);
        ASSERT_FALSE(transfer(DISK_READ, 14000, 17).failed());
        EXPECT_TRUE(buffer_all(0x00, 17 * 512));
        EXPECT_FALSE(transfer(DISK_VERIFY, 14000, 17).failed());
        start_disks({}, true); // lets the image go

        std::string why;
        EXPECT_TRUE(qemu_raw(path, &why) == expected) << why;
        const std::string file = read_bytes(path);
        EXPECT_EQ(vhd_problems(file), "");
        if (!fixed) {
            // Blocks 0, 1, 2 and 5, each a bitmap sector and 2 MiB, where the footer was.
            EXPECT_EQ(file.size(), EMPTY_DYNAMIC_BYTES + 4 * (512 + BLOCK_BYTES));
            const DynamicLayout layout = dynamic_layout(file);
            EXPECT_EQ(layout.table[3], 0xFFFFFFFFu);
            EXPECT_EQ(layout.table[0] * 512ull, EMPTY_DYNAMIC_BYTES - 512)
                << "the first block went where the footer was";
        }
    }
}

TEST(VhdImage, GeometryComesFromTheFooterUpTo1024Cylinders)
{
    struct {
        const char* size;
        const char* option;
        uint16_t cylinders;
        uint16_t heads;
        uint8_t sectors;
    } const cases[] = {
        {"10M", "", 302, 4, 17},
        {"10M", ",geometry=100x4x17", 100, 4, 17},
        {"2G", "", 1024, 16, 63}, // the footer says 4161 cylinders
        {"40G", ",geometry=1024x255x63", 1024, 255,
         63}, // the footer's 255 sectors are more than the BIOS has
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + c.option);
        const std::string path = scratch(std::string("geometry-") + c.size + ".vhd");
        ASSERT_EQ(make_vhd(path, c.size), "");
        start_disks({"image:" + path + c.option + ",rw"});
        const Call parameters = call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0);
        const uint16_t highest = (uint16_t)(c.cylinders - 1);
        EXPECT_EQ(parameters.regs.cx, (uint16_t)((highest & 0xFF) << 8 | (highest >> 8) << 6 | c.sectors));
        EXPECT_EQ(high_byte(parameters.regs.dx), c.heads - 1);
        // The last sector the BIOS reaches is on the disk.
        fill_buffer(0x5A, 512);
        EXPECT_FALSE(call(DISK_WRITE, UNIT, highest, (uint8_t)(c.heads - 1), c.sectors, 1).failed());
        fill_buffer(0x00, 512);
        EXPECT_FALSE(call(DISK_READ, UNIT, highest, (uint8_t)(c.heads - 1), c.sectors, 1).failed());
        EXPECT_TRUE(buffer_all(0x5A, 512));
        start_disks({}, true);
        EXPECT_EQ(vhd_problems(read_bytes(path)), "");
    }
}

TEST(VhdImage, ASectorWhoseBitmapBitIsClearReadsAsZerosUntilWritten)
{
    const std::string path = scratch("bitmap.vhd");
    ASSERT_EQ(make_vhd(path, "10M"), "");
    start_disks({"image:" + path + ",rw"});
    fill_buffer(0x11, 8 * 512);
    ASSERT_FALSE(transfer(DISK_WRITE, 0, 8).failed());
    start_disks({}, true);

    // Another program's block: sector 2 is not in it, whatever its place holds.
    std::string file = read_bytes(path);
    const uint64_t bitmap_at = dynamic_layout(file).table[0] * 512ull;
    file[bitmap_at] = (char)0xDF;
    write_bytes(path, file);

    start_disks({"image:" + path + ",rw"});
    ASSERT_FALSE(transfer(DISK_READ, 0, 4).failed());
    EXPECT_TRUE(buffer_all(0x11, 2 * 512));
    EXPECT_TRUE(buffer_all(0x00, 512, 2 * 512));
    EXPECT_TRUE(buffer_all(0x11, 512, 3 * 512));
    fill_buffer(0x22, 512);
    ASSERT_FALSE(transfer(DISK_WRITE, 2, 1).failed());
    fill_buffer(0x00, 512);
    ASSERT_FALSE(transfer(DISK_READ, 2, 1).failed());
    EXPECT_TRUE(buffer_all(0x22, 512));
    start_disks({}, true);
    EXPECT_EQ((uint8_t)read_bytes(path)[bitmap_at], 0xFF) << "its bit is set once it is written";
}

// Without rw a VHD is attached read-only, as a device is: writes and formats fail
// with 03h, reads work, and not a byte of the file changes.
TEST(VhdImage, WithoutRwNothingIsWritten)
{
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "dynamic");
        const std::string path = scratch(fixed ? "kept-fixed.vhd" : "kept-dynamic.vhd");
        ASSERT_EQ(make_vhd(path, "10M", fixed), "");
        const std::string before = read_bytes(path);
        start_disks({"image:" + path});
        fill_buffer(0x6F, 17 * 512);
        const Call write = transfer(DISK_WRITE, 0, 17);
        EXPECT_TRUE(write.failed());
        EXPECT_EQ(write.status(), STATUS_WRITE_PROTECTED);
        EXPECT_EQ(write.count(), 0);
        const Call format = call(DISK_FORMAT_TRACK, UNIT, 0, 0, 1, 17);
        EXPECT_TRUE(format.failed());
        EXPECT_EQ(format.status(), STATUS_WRITE_PROTECTED);
        ASSERT_FALSE(transfer(DISK_READ, 0, 17).failed());
        EXPECT_TRUE(buffer_all(0x00, 17 * 512));
        start_disks({}, true);
        EXPECT_TRUE(read_bytes(path) == before) << "the file changed";
    }
}

TEST(VhdImage, AVhdThatCannotBeUsedEndsTheRunWith66)
{
    // A dynamic disk with its first block written, and what can go wrong with it.
    const std::string base = scratch("base.vhd");
    ASSERT_EQ(make_vhd(base, "10M"), "");
    ASSERT_EQ(probe(base + ",rw", {"w:80:0:0:1:1:6F"}).status, 0);
    const std::string sound = read_bytes(base);
    const DynamicLayout layout = dynamic_layout(sound);
    const uint64_t footer_at = layout.footer_at;
    auto set_type = [](std::string& bytes, uint64_t at, uint32_t type) {
        put_big_endian(bytes, at + 60, 4, type);
        fix_checksum(bytes, at, 512, FOOTER_CHECKSUM);
    };

    struct {
        const char* name;
        const char* says;
        std::string bytes;
    } cases[] = {
        {"footer-checksum", "footer's checksum is wrong", sound},
        {"header-checksum", "header's checksum is wrong", sound},
        {"differencing", "differencing VHD (disk type 4)", sound},
        {"unknown-type", "neither fixed (2) nor dynamic (3)", sound},
        {"copies-differ", "differs from the one at the end", sound},
        {"table-short", "BAT has 1 entries for the 6 blocks", sound},
        {"no-footer", "without its footer at the end", sound.substr(0, sound.size() - 512)},
        {"cut-block", "block 0 of its 6 lies past the end of the file (truncated)",
         sound.substr(0, footer_at - 4096) + sound.substr(footer_at)},
    };
    cases[0].bytes[footer_at + 100] ^= 1;
    cases[1].bytes[layout.header_at + 800] ^= 1;
    set_type(cases[2].bytes, 0, 4);
    set_type(cases[2].bytes, footer_at, 4);
    set_type(cases[3].bytes, 0, 5);
    set_type(cases[3].bytes, footer_at, 5);
    cases[4].bytes[100] ^= 1;
    fix_checksum(cases[4].bytes, 0, 512, FOOTER_CHECKSUM);
    put_big_endian(cases[5].bytes, layout.header_at + 28, 4, 1);
    fix_checksum(cases[5].bytes, layout.header_at, 1024, HEADER_CHECKSUM);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(std::string(c.name) + ".vhd");
        write_bytes(path, c.bytes);
        const RunResult run = probe(path);
        EXPECT_EQ(run.status, 66) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(c.says), std::string::npos) << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
    }

    // A fixed disk whose footer claims more than the file holds, and a disk
    // whose footer geometry has more sectors per track than the BIOS.
    const std::string fixed = scratch("short-fixed.vhd");
    ASSERT_EQ(make_vhd(fixed, "10M", true), "");
    std::string bytes = read_bytes(fixed);
    put_big_endian(bytes, bytes.size() - 512 + 48, 8, (uint64_t)SMALL_SECTORS * 512 + (1 << 20));
    fix_checksum(bytes, bytes.size() - 512, 512, FOOTER_CHECKSUM);
    write_bytes(fixed, bytes);
    const std::string large = scratch("large.vhd");
    ASSERT_EQ(make_vhd(large, "40G"), "");
    struct {
        std::string path;
        const char* says;
    } const others[] = {{fixed, "holds 10514432 of its 11563008 bytes (truncated)"},
                        {large, "20561x16x255 has more than 63 sectors per track"}};
    for (const auto& other : others) {
        const RunResult run = probe(other.path);
        EXPECT_EQ(run.status, 66) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(other.says), std::string::npos) << run.stderr_text;
    }
}

} // namespace
