// The floppy's files: a directory sector right after the loader's own sectors
// names each file, its first sector and its size; a file's sectors follow one
// another. floppy_image() of tests/qemu/qemu_tests.py writes the same layout.
#include "tests/qemu/boot/loader.h"

extern "C" char __boot_sectors[]; // from the linker script: the loader's sectors

namespace {

constexpr char MAGIC[4] = {'Q', 'D', 'I', 'R'};

Directory the_directory;
// One sector read at a time into a buffer the size of a sector and aligned to
// one, so that the BIOS's transfer never crosses a 64 KB boundary.
uint8_t sector_buffer[SECTOR_BYTES] __attribute__((aligned(SECTOR_BYTES)));

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

} // namespace

bool read_directory()
{
    if (!floppy_read((uint16_t)(uint32_t)__boot_sectors, sector_buffer)) {
        return false;
    }
    uint8_t* to = (uint8_t*)&the_directory;
    for (uint16_t i = 0; i < SECTOR_BYTES; ++i) {
        to[i] = sector_buffer[i];
    }
    for (uint8_t i = 0; i < sizeof(MAGIC); ++i) {
        if (the_directory.magic[i] != MAGIC[i]) {
            return false;
        }
    }
    return true;
}

const Directory& directory()
{
    return the_directory;
}

const FloppyFile* find_file(uint16_t segment, uint16_t offset)
{
    // The name starts after the last drive colon or backslash.
    uint16_t start = offset;
    for (uint16_t at = offset; peek8(segment, at) != 0; ++at) {
        const char c = (char)peek8(segment, at);
        if (c == ':' || c == '\\') {
            start = (uint16_t)(at + 1);
        }
    }
    for (const FloppyFile& file : the_directory.files) {
        if (file.name[0] == 0) {
            continue;
        }
        uint8_t i = 0;
        while (i < sizeof(file.name) && file.name[i] != 0 &&
               upper((char)peek8(segment, (uint16_t)(start + i))) == file.name[i]) {
            ++i;
        }
        if ((i == sizeof(file.name) || file.name[i] == 0) && peek8(segment, (uint16_t)(start + i)) == 0) {
            return &file;
        }
    }
    return nullptr;
}

bool read_file(const FloppyFile& file, uint32_t position, uint16_t count, uint16_t segment, uint16_t offset)
{
    while (count > 0) {
        const uint16_t in_sector = (uint16_t)(position % SECTOR_BYTES);
        uint16_t part = (uint16_t)(SECTOR_BYTES - in_sector);
        if (part > count) {
            part = count;
        }
        if (!floppy_read((uint16_t)(file.first_sector + position / SECTOR_BYTES), sector_buffer)) {
            return false;
        }
        copy_to_far(segment, offset, sector_buffer + in_sector, part);
        position += part;
        offset = (uint16_t)(offset + part);
        count = (uint16_t)(count - part);
    }
    return true;
}
