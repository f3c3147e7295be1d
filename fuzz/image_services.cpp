// The fixed-disk services behind int 13h over image files: up to two disk
// lines, then an empty line, then calls (fuzz/disk_calls.h), made in order on
// a fresh machine. A disk line is what the target makes and then attaches:
//
//   raw|fixed|dynamic CxHxS [BLOCK_KB] [,OPTION...]
//
// a raw image, a fixed VHD or an empty dynamic VHD (blocks of BLOCK_KB, a power
// of two from 1 to 2048, else 2048) of C x H x S sectors, attached as
// `image:FILE,geometry=CxHxS,OPTIONS` (rw added to a VHD without ro or raw).
// Besides the checks of every call, a VHD the run wrote is sound afterwards:
// the reader takes it again as the same disk. The files are in TMPDIR
// (scripts/fuzz gives a scratch folder, in memory where it can).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/disk_calls.h"
#include "host/disks/images/private/vhd.h"
#include "host/disks/private/disk_description.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t MOST_SECTORS = 1u << 16; // 32 MiB, sparse

enum class Kind { raw, fixed, dynamic };

struct Image {
    Kind kind = Kind::raw;
    host::Geometry geometry{};
    uint32_t block_bytes = 2u << 20;
    std::string options; // from the first comma
    std::string path;
};

void put_be(uint8_t* at, unsigned width, uint64_t value)
{
    for (unsigned i = 0; i < width; ++i)
        at[width - 1 - i] = (uint8_t)(value >> (8 * i));
}

void put_checksum(uint8_t* record, uint32_t length, uint32_t checksum_at)
{
    put_be(record + checksum_at, 4, host::vhd_checksum(record, length, checksum_at));
}

// Takes a disk line apart; false for one the target does not take.
bool parse_line(const std::string& line, Image& image)
{
    const size_t comma = line.find(',');
    const std::string head = line.substr(0, comma);
    image.options = comma == std::string::npos ? "" : line.substr(comma);
    char kind[8] = {};
    unsigned c = 0, h = 0, s = 0, block_kb = 0;
    char extra = 0;
    const int got = std::sscanf(head.c_str(), "%7s %ux%ux%u %u%c", kind, &c, &h, &s, &block_kb, &extra);
    if (got < 4 || got > 5)
        return false;
    if (std::strcmp(kind, "raw") == 0)
        image.kind = Kind::raw;
    else if (std::strcmp(kind, "fixed") == 0)
        image.kind = Kind::fixed;
    else if (std::strcmp(kind, "dynamic") == 0)
        image.kind = Kind::dynamic;
    else
        return false;
    if (c < 1 || c > 1024 || h < 1 || h > 255 || s < 1 || s > 63 || (uint64_t)c * h * s > MOST_SECTORS)
        return false;
    image.geometry = host::Geometry{(uint16_t)c, (uint16_t)h, (uint8_t)s};
    if (got == 5 && block_kb >= 1 && block_kb <= 2048 && (block_kb & (block_kb - 1)) == 0)
        image.block_bytes = block_kb * 1024;
    return true;
}

// The footer of a disk of `sectors`, its geometry in it.
void make_footer(uint8_t* footer, const Image& image, uint64_t header_at, uint32_t type)
{
    const uint64_t bytes = (uint64_t)host::sector_count(image.geometry) * SECTOR;
    std::memset(footer, 0, SECTOR);
    std::memcpy(footer, "conectix", 8);
    put_be(footer + 8, 4, 2);
    put_be(footer + 12, 4, 0x10000);
    put_be(footer + 16, 8, header_at);
    put_be(footer + 40, 8, bytes);
    put_be(footer + 48, 8, bytes);
    put_be(footer + 56, 2, image.geometry.cylinders);
    footer[58] = (uint8_t)image.geometry.heads;
    footer[59] = image.geometry.sectors;
    put_be(footer + 60, 4, type);
    put_checksum(footer, SECTOR, 64);
}

bool write_at(int fd, uint64_t at, const void* bytes, size_t length)
{
    return pwrite(fd, bytes, length, (off_t)at) == (ssize_t)length;
}

// Makes the file afresh: zeros (sparse), and a VHD's footer, header and empty BAT.
void make_file(const Image& image)
{
    const int fd = open(image.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    const uint64_t data_bytes = (uint64_t)host::sector_count(image.geometry) * SECTOR;
    uint8_t footer[SECTOR];
    if (image.kind == Kind::raw) {
        FUZZ_CHECK(ftruncate(fd, (off_t)data_bytes) == 0);
    } else if (image.kind == Kind::fixed) {
        make_footer(footer, image, ~0ull, host::VHD_FIXED);
        FUZZ_CHECK(write_at(fd, data_bytes, footer, SECTOR));
    } else {
        const uint64_t blocks = (data_bytes + image.block_bytes - 1) / image.block_bytes;
        const uint64_t table_bytes = (blocks * 4 + SECTOR - 1) / SECTOR * SECTOR;
        make_footer(footer, image, SECTOR, host::VHD_DYNAMIC);
        uint8_t header[1024] = {};
        std::memcpy(header, "cxsparse", 8);
        put_be(header + 8, 8, ~0ull);
        put_be(header + 16, 8, 3 * SECTOR);
        put_be(header + 24, 4, 0x10000);
        put_be(header + 28, 4, blocks);
        put_be(header + 32, 4, image.block_bytes);
        put_checksum(header, sizeof header, 36);
        const std::vector<uint8_t> table(table_bytes, 0xFF);
        FUZZ_CHECK(write_at(fd, 0, footer, SECTOR) && write_at(fd, SECTOR, header, sizeof header) &&
                   write_at(fd, 3 * SECTOR, table.data(), table.size()) &&
                   write_at(fd, 3 * SECTOR + table_bytes, footer, SECTOR));
    }
    close(fd);
}

std::string description_of(const Image& image)
{
    const host::Geometry& g = image.geometry;
    std::string text = "image:" + image.path + ",geometry=" + std::to_string(g.cylinders) + "x" +
                       std::to_string(g.heads) + "x" + std::to_string(g.sectors);
    const bool vhd = image.kind != Kind::raw;
    const bool kept =
        image.options.find(",ro") != std::string::npos || image.options.find(",raw") != std::string::npos;
    if (vhd && !kept)
        text += ",rw";
    return text + image.options;
}

// Whether the drive opens for sure (an image that does not ends the run): the
// description is good, its bad sectors are on the drive, and raw is asked of a
// file whose bytes hold the geometry.
bool opens(const Image& image, const std::string& text)
{
    host::DiskDescription description;
    std::string why;
    if (!host::parse_disk_description(text, description, why) || description.has_geometry == false)
        return false;
    if (description.raw && image.kind == Kind::dynamic)
        return false;
    const host::Geometry& g = image.geometry;
    for (const host::Chs& chs : description.bad)
        if (chs.cylinder > g.cylinders || chs.head >= g.heads || chs.sector < 1 || chs.sector > g.sectors)
            return false;
    return true;
}

// The VHD the run left is the same disk to the reader.
void check_sound(const Image& image)
{
    const int fd = open(image.path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    const off_t bytes = lseek(fd, 0, SEEK_END);
    host::VhdDisk disk;
    std::string problem;
    FUZZ_CHECK(host::vhd_open(disk, fd, (uint64_t)bytes, true, problem));
    FUZZ_CHECK(disk.kind == (image.kind == Kind::fixed ? host::VhdKind::fixed : host::VhdKind::dynamic));
    FUZZ_CHECK(disk.disk_sectors == host::sector_count(image.geometry));
    close(fd);
}

std::string folder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    size_t calls_at = 0;
    if (!disk_calls::split_input(data, size, lines, calls_at))
        return -1;
    std::vector<Image> images(lines.size());
    std::vector<std::string> disks;
    for (size_t unit = 0; unit < lines.size(); ++unit) {
        Image& image = images[unit];
        if (!parse_line(lines[unit], image))
            return -1;
        image.path = folder() + "/fuzz-image-" + std::to_string(getpid()) + "-" + std::to_string(unit) +
                     (image.kind == Kind::raw ? ".img" : ".vhd");
        disks.push_back(description_of(image));
        if (!opens(image, disks.back()))
            return -1;
    }
    for (const Image& image : images)
        make_file(image);

    test_machine::start_with([&](host::HostOptions& options) {
        options.no_disk = false;
        options.disks = disks;
    });
    disk_calls::make_calls(data, size, calls_at);
    test_machine::start(); // lets the images go
    for (const Image& image : images) {
        if (image.kind != Kind::raw && image.options.find(",raw") == std::string::npos)
            check_sound(image);
        std::remove(image.path.c_str());
    }
    return 0;
}
