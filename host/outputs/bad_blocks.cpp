#include "host/outputs/private/bad_blocks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "host/outputs/private/report.h"
#include "host/outputs/private/run_record.h"

namespace host {

namespace {

constexpr unsigned SECTOR_BYTES = 512;
constexpr size_t MOST_SECTORS = MOST_DEFECTS + 256; // the passes' listed defects and the list's entries

// Filled in place: any end of the run writes the file, a signal's included.
uint32_t sector_lbas[MOST_SECTORS];
uint64_t block_numbers[2 * MOST_SECTORS];

struct FileOut {
    int fd;
    bool failed;
    size_t used;
    char buffer[8192];
};
FileOut file;

void flush_file()
{
    size_t done = 0;
    while (done < file.used && !file.failed) {
        ssize_t n = ::write(file.fd, file.buffer + done, file.used - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            file.failed = true;
        else
            done += (size_t)n;
    }
    file.used = 0;
}

void put_line(uint64_t block)
{
    if (sizeof file.buffer - file.used < 24)
        flush_file();
    int n = snprintf(file.buffer + file.used, sizeof file.buffer - file.used, "%llu\n",
                     (unsigned long long)block);
    if (n > 0)
        file.used += (size_t)n;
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
    if (settings.save_bad_blocks_path.empty())
        return;
    uint8_t unit = 0;
    const size_t sectors = drive_of_defects(unit) ? gather_sectors(unit) : 0;
    const size_t blocks = blocks_of_sectors(sector_lbas, sectors, settings.bad_block_size, block_numbers);
    file.fd = ::open(settings.save_bad_blocks_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    file.failed = file.fd < 0;
    file.used = 0;
    for (size_t i = 0; i < blocks && !file.failed; ++i)
        put_line(block_numbers[i]);
    flush_file();
    if (file.fd >= 0 && ::close(file.fd) != 0)
        file.failed = true;
    if (file.failed)
        fprintf(stderr, "%s: --save-bad-blocks=%s: could not be written\n", settings.program_name.c_str(),
                settings.save_bad_blocks_path.c_str());
}

} // namespace host
