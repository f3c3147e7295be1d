// The drives attached, and what the BIOS keeps of them: the parameter tables
// in ROM, the int 41h and 46h vectors, the maker's entry point and the data
// area's disk count.
#include <cstring>
#include <string>
#include <vector>

#include "common/fixed_disk.h"
#include "host/disks/disk_description.h"
#include "host/disks/disks.h"
#include "host/disks/drive_list.h"
#include "host/pc/pc.h"
#include "host/run.h"

namespace host {

namespace {

constexpr uint8_t RETF = 0xCB;

Drive drives[MAX_FIXED_DISKS];
unsigned drive_total = 0;
bool has_vendor_bios = false;

void write_table(unsigned index, const Geometry& g)
{
    DriveParameterTable table{};
    table.cylinders = g.cylinders;
    table.heads = (uint8_t)g.heads;
    table.write_precompensation = 0xFFFF;
    table.control = g.heads > 8 ? 0x08 : 0x00; // more than eight heads
    table.landing_zone = g.cylinders;
    table.sectors_per_track = g.sectors;
    uint8_t bytes[sizeof table];
    std::memcpy(bytes, &table, sizeof table);
    uint16_t offset = (uint16_t)(PARAMETER_TABLE_OFFSET + index * sizeof table);
    for (unsigned i = 0; i < sizeof bytes; ++i) {
        poke8(linear(ROM_SEGMENT, (uint16_t)(offset + i)), bytes[i]);
    }
}

void point_vector(uint32_t vector, unsigned index)
{
    poke16(vector, (uint16_t)(PARAMETER_TABLE_OFFSET + index * sizeof(DriveParameterTable)));
    poke16(vector + 2, ROM_SEGMENT);
}

// At the end of every run: what was written goes to the disk, then the helper
// threads end and every image is unmapped, unlocked and closed, before the
// process reports its exit, so that the next run never finds this one's lock.
void finish_images()
{
    for (unsigned i = 0; i < drive_total; ++i) {
        flush_image(drives[i].image);
    }
    helpers_stop();
    for (unsigned i = 0; i < drive_total; ++i) {
        if (drives[i].backend == &IMAGE_DRIVE) {
            close_image(drives[i].image);
        }
    }
}

// One file behind two drives would be two disks over the same sectors, each
// unaware of the other's writes; two read-only views of it are harmless.
void refuse_files_attached_twice()
{
    std::vector<AttachedFile> files = attached_disk_files();
    std::vector<FileIdentity> identities;
    for (const AttachedFile& file : files) {
        identities.push_back(file_identity(file.path));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (same_file(identities[i], identities[j]) && (!files[i].read_only || !files[j].read_only)) {
                fail_usage("%s (unit %02Xh) names the same file as %s (unit %02Xh): a file is attached once, "
                           "or twice only when both are ro",
                           files[i].option.c_str(), files[i].unit, files[j].option.c_str(), files[j].unit);
            }
        }
    }
}

} // namespace

bool vendor_bios()
{
    return has_vendor_bios;
}

Drive* drive_for_unit(uint8_t unit)
{
    return unit >= FIRST_FIXED_DISK && unit - FIRST_FIXED_DISK < (int)drive_total
               ? &drives[unit - FIRST_FIXED_DISK]
               : nullptr;
}

uint8_t fixed_disk_count()
{
    return (uint8_t)drive_total;
}

void disks_start()
{
    for (unsigned i = 0; i < drive_total; ++i) {
        release_drive(drives[i]);
    }
    drive_total = 0;
    has_vendor_bios = false;
    std::vector<std::string> descriptions = options.disks;
    if (options.no_disk) {
        descriptions.clear();
    } else if (descriptions.empty()) {
        descriptions = {"sim:ide40,family", "sim:mfm20"};
    }
    if (descriptions.size() > MAX_FIXED_DISKS) {
        fail_usage("--disk: at most %u fixed disks", (unsigned)MAX_FIXED_DISKS);
    }
    refuse_files_attached_twice();
    for (size_t i = 0; i < descriptions.size(); ++i) {
        DiskDescription description;
        std::string why;
        if (!parse_disk_description(descriptions[i], description, why)) {
            fail_usage("--disk=%s: %s", descriptions[i].c_str(), why.c_str());
        }
        build_drive(drives[i], description, (unsigned)i);
        ++drive_total;
        has_vendor_bios = has_vendor_bios || description.family;
        write_table((unsigned)i, drives[i].native);
    }
    if (drive_total > 0) {
        point_vector(VECTOR_41, 0);
    }
    if (drive_total > 1) {
        point_vector(VECTOR_46, 1);
    }
    poke8(BDA_DISK_COUNT, (uint8_t)drive_total);
    poke8(BDA_DISK_STATUS, 0);
    poke8(linear(ROM_SEGMENT, VENDOR_ENTRY_OFFSET), RETF);
    at_run_end(finish_images);
}

std::vector<DiskSummary> disk_summaries()
{
    std::vector<DiskSummary> summaries;
    for (unsigned i = 0; i < drive_total; ++i) {
        const Drive& drive = drives[i];
        const bool simulated = drive.description.kind == DiskKind::simulated;
        summaries.push_back(DiskSummary{(uint8_t)(FIRST_FIXED_DISK + i), drive.backend->kind,
                                        simulated ? drive.description.model : std::string(),
                                        simulated ? std::string() : drive.description.model,
                                        drive.bios.cylinders, drive.bios.heads, drive.bios.sectors,
                                        drive.description.family, drive.description.read_only,
                                        drive.description.kind == DiskKind::device && drive.real.uncached});
    }
    return summaries;
}

std::vector<AttachedFile> attached_disk_files()
{
    std::vector<AttachedFile> files;
    if (options.no_disk) {
        return files;
    }
    for (size_t i = 0; i < options.disks.size(); ++i) {
        DiskDescription description;
        std::string why;
        if (parse_disk_description(options.disks[i], description, why) &&
            (description.kind == DiskKind::image || description.kind == DiskKind::device)) {
            files.push_back(AttachedFile{"--disk=" + options.disks[i], description.model,
                                         description.read_only, (uint8_t)(FIRST_FIXED_DISK + i)});
        }
    }
    return files;
}

std::string check_disk_description(const std::string& text)
{
    DiskDescription description;
    std::string why;
    return parse_disk_description(text, description, why) ? std::string() : why;
}

} // namespace host
