#include "host/outputs/private/bad_blocks.h"

#include <algorithm>
#include <cstdio>

#include "host/outputs/private/report.h"
#include "host/outputs/private/run_record.h"

namespace host {

namespace {

constexpr unsigned SECTOR_BYTES = 512;
constexpr size_t MOST_SECTORS = MOST_DEFECTS + 256; // the passes' listed defects and the list's entries

// Filled in place: any end of the run writes the file, a signal's included.
uint32_t sector_lbas[MOST_SECTORS];
uint64_t block_numbers[2 * MOST_SECTORS];

// The lines go out in pieces through the output file, which is renamed into
// place once whole (or reported as not written, status 74).
struct Lines {
    OutputFile* out;
    size_t used;
    char buffer[8192];
};
Lines lines;

void flush_lines()
{
    output_write(*lines.out, lines.buffer, lines.used);
    lines.used = 0;
}

void put_line(uint64_t block)
{
    if (sizeof lines.buffer - lines.used < 24)
        flush_lines();
    int n = snprintf(lines.buffer + lines.used, sizeof lines.buffer - lines.used, "%llu\n",
                     (unsigned long long)block);
    if (n > 0)
        lines.used += (size_t)n;
}

// The unit the file is for: the list's drive, else the last pass's.
bool drive_of_defects(uint8_t& unit)
{
    if (run_record.have_list) {
        unit = *run_record.list.unit;
        return true;
    }
    if (run_record.pass_count > 0) {
        unit = run_record.passes[run_record.pass_count - 1].pass.unit;
        return true;
    }
    return false;
}

size_t gather_sectors(uint8_t unit)
{
    size_t count = 0;
    for (size_t i = 0; i < run_record.defect_count && count < MOST_SECTORS; ++i) {
        const DefectRecord& defect = run_record.defects[i];
        if (run_record.passes[defect.pass].pass.unit == unit)
            sector_lbas[count++] = defect.lba;
    }
    if (!run_record.have_list)
        return count;
    const ReportDefectList& list = run_record.list;
    for (unsigned slot = 0; slot < *list.entry_count && slot < list.slots && count < MOST_SECTORS; ++slot) {
        DefectPlace place;
        if (defect_list_entry_place(slot, place))
            sector_lbas[count++] = place.lba;
    }
    return count;
}

} // namespace

size_t blocks_of_sectors(uint32_t* lbas, size_t count, unsigned block_size, uint64_t* blocks)
{
    std::sort(lbas, lbas + count);
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t first = (uint64_t)lbas[i] * SECTOR_BYTES / block_size;
        const uint64_t last = ((uint64_t)lbas[i] * SECTOR_BYTES + SECTOR_BYTES - 1) / block_size;
        for (uint64_t block = first; block <= last; ++block)
            if (total == 0 || blocks[total - 1] != block)
                blocks[total++] = block;
    }
    return total;
}

void save_bad_blocks_file()
{
    const OutputSettings& settings = report_settings;
    if (!settings.save_bad_blocks || !output_is_open(*settings.save_bad_blocks))
        return;
    uint8_t unit = 0;
    const size_t sectors = drive_of_defects(unit) ? gather_sectors(unit) : 0;
    const size_t blocks = blocks_of_sectors(sector_lbas, sectors, settings.bad_block_size, block_numbers);
    lines.out = settings.save_bad_blocks;
    lines.used = 0;
    for (size_t i = 0; i < blocks; ++i)
        put_line(block_numbers[i]);
    flush_lines();
    output_finish(*settings.save_bad_blocks);
}

} // namespace host
