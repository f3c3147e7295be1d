// Image files for the tests: made and read back by qemu-img, and a VHD's
// structure checked here on its own (footer copies, dynamic header, BAT), so
// that what the host writes is judged by other code than the host's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace image_files {

// Runs `command` with a shell; its output, and whether it ended with status 0.
inline bool run_shell(const std::string& command, std::string* output = nullptr)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    if (output) {
        *output = text;
    }
    return pclose(pipe) == 0;
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), (std::streamsize)bytes.size());
}

inline uint64_t file_size(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (uint64_t)info.st_size : 0;
}

// `qemu-img create -f vpc`: SIZE as qemu-img takes it ("10M"), dynamic or fixed.
inline std::string make_vhd(const std::string& path, const std::string& size, bool fixed = false)
{
    std::string output;
    if (!run_shell("qemu-img create -q -f vpc " + std::string(fixed ? "-o subformat=fixed " : "") + "'" +
                       path + "' " + size,
                   &output)) {
        return "qemu-img create: " + output;
    }
    return "";
}

// The disk as qemu-img reads it (`convert -f vpc -O raw`); empty when it cannot.
inline std::string qemu_raw(const std::string& path, std::string* why = nullptr)
{
    const std::string raw = path + ".raw";
    std::string output;
    bool done = run_shell("qemu-img info -f vpc '" + path +
                              "' >/dev/null && qemu-img convert -f vpc -O raw '" + path + "' '" + raw + "'",
                          &output);
    if (why) {
        *why = output;
    }
    std::string bytes = done ? read_bytes(raw) : "";
    std::remove(raw.c_str());
    return bytes;
}

inline uint64_t big_endian(const std::string& bytes, uint64_t at, unsigned width)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value = value << 8 | (uint8_t)bytes[at + i];
    }
    return value;
}

inline void put_big_endian(std::string& bytes, uint64_t at, unsigned width, uint64_t value)
{
    for (unsigned i = 0; i < width; ++i) {
        bytes[at + width - 1 - i] = (char)(value >> (8 * i));
    }
}

// One's complement of the byte sum of the record with its checksum field as zeros.
inline uint32_t record_checksum(const std::string& bytes, uint64_t at, uint32_t length, uint32_t checksum_at)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (i < checksum_at || i >= checksum_at + 4) {
            sum += (uint8_t)bytes[at + i];
        }
    }
    return ~sum;
}

constexpr uint32_t FOOTER_CHECKSUM = 64;
constexpr uint32_t HEADER_CHECKSUM = 36;

inline void fix_checksum(std::string& bytes, uint64_t at, uint32_t length, uint32_t checksum_at)
{
    put_big_endian(bytes, at + checksum_at, 4, record_checksum(bytes, at, length, checksum_at));
}

// Where the parts of a dynamic VHD are.
struct DynamicLayout {
    uint64_t footer_at = 0; // the trailing footer
    uint64_t header_at = 0;
    uint64_t table_at = 0;
    uint32_t block_bytes = 0;
    uint32_t bitmap_bytes = 0;
    std::vector<uint32_t> table; // sector offsets, FFFFFFFFh unallocated
};

inline DynamicLayout dynamic_layout(const std::string& bytes)
{
    DynamicLayout layout;
    layout.footer_at = bytes.size() - 512;
    layout.header_at = big_endian(bytes, layout.footer_at + 16, 8);
    layout.table_at = big_endian(bytes, layout.header_at + 16, 8);
    layout.block_bytes = (uint32_t)big_endian(bytes, layout.header_at + 32, 4);
    layout.bitmap_bytes = (layout.block_bytes / 512 / 8 + 511) / 512 * 512;
    uint64_t disk_bytes = big_endian(bytes, layout.footer_at + 48, 8);
    uint64_t blocks = (disk_bytes + layout.block_bytes - 1) / layout.block_bytes;
    for (uint64_t block = 0; block < blocks; ++block) {
        layout.table.push_back((uint32_t)big_endian(bytes, layout.table_at + 4 * block, 4));
    }
    return layout;
}

// Empty when the file is a sound VHD: a footer at the end with a right
// checksum; for a dynamic disk the same footer at the start, a dynamic header
// with a right checksum, and every allocated block inside the file, clear of
// the header, the table and each other.
inline std::string vhd_problems(const std::string& bytes)
{
    if (bytes.size() < 512 || bytes.compare(bytes.size() - 512, 8, "conectix") != 0) {
        return "no footer at the end";
    }
    const uint64_t footer_at = bytes.size() - 512;
    if (record_checksum(bytes, footer_at, 512, FOOTER_CHECKSUM) != big_endian(bytes, footer_at + 64, 4)) {
        return "footer checksum";
    }
    const uint64_t type = big_endian(bytes, footer_at + 60, 4);
    if (type == 2) {
        return big_endian(bytes, footer_at + 48, 8) == footer_at ? "" : "fixed disk size";
    }
    if (type != 3) {
        return "disk type " + std::to_string(type);
    }
    if (bytes.compare(0, 512, bytes, footer_at, 512) != 0) {
        return "the footer copies differ";
    }
    DynamicLayout layout = dynamic_layout(bytes);
    if (layout.header_at + 1024 > footer_at || bytes.compare(layout.header_at, 8, "cxsparse") != 0) {
        return "no dynamic header";
    }
    if (record_checksum(bytes, layout.header_at, 1024, HEADER_CHECKSUM) !=
        big_endian(bytes, layout.header_at + 36, 4)) {
        return "header checksum";
    }
    const uint64_t entries = big_endian(bytes, layout.header_at + 28, 4);
    const uint64_t metadata_end = layout.table_at + entries * 4;
    const uint64_t span = layout.bitmap_bytes + (uint64_t)layout.block_bytes;
    std::vector<uint64_t> starts;
    for (size_t block = 0; block < layout.table.size(); ++block) {
        if (layout.table[block] == 0xFFFFFFFF) {
            continue;
        }
        uint64_t at = (uint64_t)layout.table[block] * 512;
        if (at < metadata_end || at + span > footer_at) {
            return "block " + std::to_string(block) + " outside the file's data";
        }
        for (uint64_t other : starts) {
            if (at < other + span && other < at + span) {
                return "block " + std::to_string(block) + " overlaps another";
            }
        }
        starts.push_back(at);
    }
    return "";
}

} // namespace image_files
