// VHD images made by qemu-img: what the BIOS calls write (with rw) is what
// qemu-img reads back, the file stays a sound VHD, the geometry comes from the
// footer, without rw nothing is written, and an image that cannot be used ends
// the run with 66.
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <utility>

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

// A dynamic VHD made here byte by byte, to be spoiled: the footer copy, the
// header, the BAT and blocks wherever they are put, then the footer. Its footer
// gives 2 x 4 x 16 as its geometry, all of its size.
struct Dynamic {
    uint64_t disk_bytes = 64 * 1024;
    uint32_t block_bytes = 4096;
    uint64_t header_at = 512;
    uint64_t table_at = 1536;
    uint32_t entries = 16;
    std::vector<std::pair<uint32_t, uint32_t>> blocks = {{0, 4}}; // BAT entry, its first sector
    uint64_t data_bytes = 64 * 1024;                              // the file before its footer
};

std::string dynamic_bytes(const Dynamic& d)
{
    std::string bytes(d.data_bytes, '\0');
    auto put = [&](uint64_t at, unsigned width, uint64_t value) {
        if (at + width <= bytes.size()) {
            put_big_endian(bytes, at, width, value);
        }
    };
    for (const auto& block : d.blocks) {
        const uint64_t bitmap_at = (uint64_t)block.second * 512;
        for (uint64_t i = bitmap_at; i < bitmap_at + 512 && i < bytes.size(); ++i) {
            bytes[i] = (char)0xFF;
        }
    }
    bytes.replace(0, 8, "conectix");
    put(8, 4, 2);
    put(12, 4, 0x10000);
    put(16, 8, d.header_at);
    put(40, 8, d.disk_bytes);
    put(48, 8, d.disk_bytes);
    put(56, 2, 2);
    put(58, 1, 4);
    put(59, 1, 16);
    put(60, 4, 3);
    bytes.replace(d.header_at, 8, "cxsparse");
    put(d.header_at + 8, 8, ~0ull);
    put(d.header_at + 16, 8, d.table_at);
    put(d.header_at + 24, 4, 0x10000);
    put(d.header_at + 28, 4, d.entries);
    put(d.header_at + 32, 4, d.block_bytes);
    for (uint64_t entry = 0; entry < d.entries && d.table_at + 4 * entry + 4 <= bytes.size(); ++entry) {
        put(d.table_at + 4 * entry, 4, 0xFFFFFFFF);
    }
    for (const auto& block : d.blocks) {
        put(d.table_at + 4ull * block.first, 4, block.second);
    }
    fix_checksum(bytes, d.header_at, 1024, HEADER_CHECKSUM);
    fix_checksum(bytes, 0, 512, FOOTER_CHECKSUM);
    return bytes + bytes.substr(0, 512);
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

// Hand-made dynamic disks whose parts overlap, or whose header asks for what
// no disk needs: each is refused with its one line and 66, even with rw, and
// not a byte of it changes. Without these checks a write through one block
// would land on the footer copy, the header, the BAT or another block.
TEST(VhdImage, AHostileDynamicVhdIsRefusedAndLeftAsItWas)
{
    struct {
        const char* name;
        const char* says;
        void (*spoil)(Dynamic&);
    } const cases[] = {
        {"block-on-footer-copy", "block 0 overlaps the copy of its VHD footer at the start of the file",
         [](Dynamic& d) {
             d.blocks = {{0, 0}};
         }},
        {"block-on-header", "block 0 overlaps its dynamic disk header",
         [](Dynamic& d) {
             d.blocks = {{0, 1}};
         }},
        {"block-on-table", "block 1 overlaps its BAT",
         [](Dynamic& d) {
             d.blocks = {{0, 20}, {1, 3}};
         }},
        {"table-in-header", "its BAT overlaps its dynamic disk header",
         [](Dynamic& d) { d.table_at = 512 + 768; }},
        {"table-in-footer-copy", "its BAT overlaps the copy of its VHD footer at the start of the file",
         [](Dynamic& d) { d.table_at = 128; }},
        {"table-past-end", "its BAT lies past the end of the file",
         [](Dynamic& d) { d.table_at = 65536 - 32; }},
        {"two-entries-one-place", "blocks 0 and 1 overlap",
         [](Dynamic& d) {
             d.blocks = {{1, 4}, {0, 4}};
         }},
        {"overlapping-blocks", "blocks 1 and 2 overlap",
         [](Dynamic& d) {
             d.blocks = {{0, 4}, {1, 20}, {2, 13}};
         }},
        {"block-past-end", "block 0 of its 16 lies past the end of the file",
         [](Dynamic& d) {
             d.blocks = {{0, 120}};
         }},
        {"block-size-3072", "3072 bytes, is not a power of two from 512 bytes to 256 MB",
         [](Dynamic& d) { d.block_bytes = 3072; }},
        {"block-size-256", "256 bytes, is not a power of two from 512 bytes to 256 MB",
         [](Dynamic& d) { d.block_bytes = 256; }},
        {"block-size-512M", "536870912 bytes, is not a power of two from 512 bytes to 256 MB",
         [](Dynamic& d) { d.block_bytes = 512u << 20; }},
        {"table-one-too-long", "its BAT has 17 entries, more than the 16 blocks of the disk",
         [](Dynamic& d) { d.entries = 17; }},
        // Taken at its word, a table of 2^28 entries is a gigabyte of memory.
        {"table-of-2^28", "its BAT has 268435456 entries, more than the 16 blocks of the disk",
         [](Dynamic& d) { d.entries = 1u << 28; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dynamic d;
        c.spoil(d);
        const std::string path = scratch(std::string("hostile-") + c.name + ".vhd");
        const std::string bytes = dynamic_bytes(d);
        write_bytes(path, bytes);
        const RunResult run = probe(path + ",rw", {"w:80:0:0:1:1:6F", "w:80:0:1:1:1:6F", "w:80:1:3:16:1:6F"});
        EXPECT_EQ(run.status, 66) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(c.says), std::string::npos) << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
        EXPECT_TRUE(read_bytes(path) == bytes) << "the file changed";
    }

    // The same disks unspoilt, with 4 KB and 8 KB blocks, are sound: what the
    // calls write there is what qemu-img reads.
    for (uint32_t block_bytes : {4096u, 8192u}) {
        SCOPED_TRACE(block_bytes);
        Dynamic d;
        d.block_bytes = block_bytes;
        d.entries = (uint32_t)(d.disk_bytes / block_bytes);
        d.table_at = 1536;
        d.blocks = {{0, 8}};
        const std::string path = scratch("sound-" + std::to_string(block_bytes) + ".vhd");
        write_bytes(path, dynamic_bytes(d));
        const RunResult run = probe(path + ",rw", {"w:80:0:0:1:2:6F", "w:80:1:0:4:1:5A"});
        ASSERT_EQ(run.status, 0) << run.stderr_text;
        std::string why;
        const std::string disk = qemu_raw(path, &why);
        ASSERT_EQ(disk.size(), d.disk_bytes) << why;
        EXPECT_TRUE(disk.substr(0, 1024) == std::string(1024, '\x6F'));
        EXPECT_TRUE(disk.substr(67 * 512, 512) == std::string(512, '\x5A'));
        EXPECT_TRUE(disk.substr(1024, 65 * 512) == std::string(65 * 512, '\0'));
        EXPECT_TRUE(disk.substr(68 * 512) == std::string(60 * 512, '\0'));
        EXPECT_EQ(vhd_problems(read_bytes(path)), "");
    }
}

// A file whose BAT cannot be placed is refused before its table is kept: a
// sparse gigabyte of zeros (2^28 blocks at sector 0) takes no memory. A sound
// table longer than the memory the run may have (2^25 entries, 160 MB with the
// blocks' states, under a limit of 150 MB) ends the run with its one line and
// 66, not with an abort. (A sanitizer's own memory does not fit such a limit.)
TEST(VhdImage, ATableLargerThanTheMemoryEndsTheRunWith66)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    struct {
        uint32_t entries;
        bool unallocated; // the table all FFFFFFFFh, else sparse zeros
        const char* says;
    } const cases[] = {
        {1u << 28, false, "block 0 overlaps the copy of its VHD footer at the start of the file"},
        {1u << 25, true, "not enough memory for its BAT of 33554432 entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Dynamic d;
        d.block_bytes = 512;
        d.entries = c.entries;
        d.disk_bytes = (uint64_t)d.entries * 512;
        d.table_at = 2048;
        d.blocks = {};
        d.data_bytes = 2048;
        const std::string path = scratch("huge-table.vhd");
        const std::string bytes = dynamic_bytes(d);
        write_bytes(path, bytes.substr(0, 2048));
        ASSERT_EQ(truncate(path.c_str(), (off_t)(2048 + 4ull * d.entries)), 0);
        {
            std::FILE* file = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(file, nullptr);
            if (c.unallocated) {
                std::fseek(file, 2048, SEEK_SET);
                const std::string ones(1 << 20, '\xFF');
                for (uint64_t at = 0; at < 4ull * d.entries; at += ones.size()) {
                    ASSERT_EQ(std::fwrite(ones.data(), 1, ones.size(), file), ones.size());
                }
            }
            std::fseek(file, 0, SEEK_END);
            std::fwrite(bytes.data() + bytes.size() - 512, 1, 512, file);
            std::fclose(file);
        }
        const std::string command = "(ulimit -v 150000; exec '" + std::string(BIN_DIR) +
                                    "/disk_probe' --clock=virtual --keys= --disk=image:'" + path +
                                    "',geometry=1024x16x63 -- p:80 2>&1 >/dev/null)";
        std::string output;
        run_shell(command + "; echo status $?", &output);
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
        EXPECT_NE(output.find("status 66"), std::string::npos) << output;
        std::remove(path.c_str());
    }
}

// A VHD that lost its footer is not a raw image: by its name, its footer copy or
// its dynamic header it ends the run with 66 and is left as it was, unless the
// user asks for its bytes as a raw image with `raw`.
TEST(VhdImage, AVhdWithoutItsFooterIsNotARawImageUnlessRaw)
{
    const std::string fixed = scratch("whole-fixed.vhd");
    const std::string dynamic = scratch("whole-dynamic.vhd");
    ASSERT_EQ(make_vhd(fixed, "10M", true), "");
    ASSERT_EQ(make_vhd(dynamic, "10M"), "");
    const std::string fixed_bytes = read_bytes(fixed);
    const std::string dynamic_bytes_ = read_bytes(dynamic);
    const std::string lost_fixed = fixed_bytes.substr(0, fixed_bytes.size() - 512);
    struct {
        const char* name;
        std::string bytes;
        const char* sign;
    } const cases[] = {
        {"lost.vhd", lost_fixed, "its name ends in .vhd"},
        {"LOST.VHD", lost_fixed, "its name ends in .vhd"},
        {"lost-dynamic.img", dynamic_bytes_.substr(0, dynamic_bytes_.size() - 512),
         "it starts with a copy of a VHD footer"},
        {"header-first.img", dynamic_bytes_.substr(512, 1024) + std::string(20 * 512, '\0'),
         "it starts with a dynamic disk header"},
        {"short.vhd", std::string(100, '\0'), "its name ends in .vhd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(c.name);
        write_bytes(path, c.bytes);
        for (const char* option : {"", ",rw", ",ro"}) {
            const RunResult run = probe(path + option, {"w:80:0:0:1:1:6F"});
            EXPECT_EQ(run.status, 66) << option << run.stderr_text;
            EXPECT_NE(run.stderr_text.find("looks like a VHD whose footer is missing or damaged"),
                      std::string::npos)
                << run.stderr_text;
            EXPECT_NE(run.stderr_text.find(c.sign), std::string::npos) << run.stderr_text;
            EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
        }
        EXPECT_TRUE(read_bytes(path) == c.bytes) << "the file changed";
    }

    // With raw its bytes are a raw image, written as one (unless ro); a sound VHD too.
    const std::string path = scratch("lost.vhd");
    write_bytes(path, lost_fixed);
    EXPECT_EQ(probe(path + ",raw,ro", {"w:80:0:0:1:1:6F"}).status, 0);
    EXPECT_TRUE(read_bytes(path) == lost_fixed);
    const RunResult raw = probe(path + ",raw", {"w:80:0:0:1:1:6F"});
    EXPECT_EQ(raw.status, 0) << raw.stderr_text;
    EXPECT_EQ(read_bytes(path), std::string(512, '\x6F') + lost_fixed.substr(512));
    const RunResult whole = probe(dynamic + ",raw,geometry=1x4x1", {"r:80:0:0:1:1", "c:00:1"});
    EXPECT_EQ(whole.status, 0) << whole.stderr_text;
    EXPECT_TRUE(read_bytes(dynamic) == dynamic_bytes_);
}

} // namespace
