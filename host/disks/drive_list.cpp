// The drives attached, and what the BIOS keeps of them: the parameter tables
// in ROM, the int 41h and 46h vectors, the maker's entry point and the data
// area's disk count.
#include <cstring>
#include <string>
#include <vector>

#include "common/fixed_disk.h"
#include "host/base/base.h"
#include "host/disks/disks.h"
#include "host/disks/private/disk_description.h"
#include "host/disks/private/drive_list.h"
#include "host/pc/pc.h"

namespace host {

namespace {

constexpr uint8_t RETF = 0xCB;

Drive drives[MAX_FIXED_DISKS];
unsigned drive_total = 0; // attached: the BIOS's count
// drives[0, drives_begun) have a back end to close, one whose open failed
// included; of them, drives[0, drives_opened) were opened whole.
unsigned drives_begun = 0;
unsigned drives_opened = 0;
bool has_vendor_bios = false;

void write_table(unsigned index, const Geometry& g)
{
    // The braces zero the fields not set below, so the ROM bytes of those fields are zeros and not
    // stack contents.
    DriveParameterTable table{};
    table.cylinders = g.cylinders;
    table.heads = (uint8_t)g.heads;
    table.write_precompensation = 0xFFFF;
    table.control = g.heads > 8 ? 0x08 : 0x00; // more than eight heads
    // Cylinders count from 0, so a landing zone equal to the cylinder count lies one past the last
    // data cylinder.
    table.landing_zone = g.cylinders;
    table.sectors_per_track = g.sectors;
    uint8_t bytes[sizeof table];
    std::memcpy(bytes, &table, sizeof table);
    // Tables lie back to back in index order. point_vector computes the same offset, so the two
    // formulas must change together.
    uint16_t offset = (uint16_t)(PARAMETER_TABLE_OFFSET + index * sizeof table);
    for (unsigned i = 0; i < sizeof bytes; ++i) {
        poke8(linear(ROM_SEGMENT, (uint16_t)(offset + i)), bytes[i]);
    }
}

// A vector is a real-mode far pointer, offset word first and segment word second: int 41h has its
// offset at 0x104 and its segment at 0x106.
void point_vector(uint32_t vector, unsigned index)
{
    poke16(vector, (uint16_t)(PARAMETER_TABLE_OFFSET + index * sizeof(DriveParameterTable)));
    poke16(vector + 2, ROM_SEGMENT);
}

void release_drives()
{
    for (unsigned i = 0; i < drives_begun; ++i) {
        release_drive(drives[i]);
    }
    drive_total = drives_begun = drives_opened = 0;
}

// A program that writes a read-only disk sees 03h on every write and may say
// nothing of it: the run says it once, at its end.
void say_refused_writes(const Drive& drive)
{
    if (drive.refused_writes == 0) {
        return;
    }
    report_error("%llu writes to %s were refused: it is attached read-only (%s)",
                 (unsigned long long)drive.refused_writes, drive.given.c_str(),
                 drive.description.ro_given ? "given ,ro" : "add ,rw to write it");
}

// However the run ends: what was written is put on the disks, and every drive
// opened is closed (the drives themselves are left as they are: a crash's
// handler runs this too).
void end_drives()
{
    for (unsigned i = 0; i < drive_total; ++i) {
        say_refused_writes(drives[i]);
    }
    for (unsigned i = 0; i < drives_opened; ++i) {
        drives[i].backend->flush(drives[i]);
    }
    for (unsigned i = 0; i < drives_begun; ++i) {
        drives[i].backend->close(drives[i]);
        drives[i].backend = nullptr;
    }
    drive_total = drives_begun = drives_opened = 0;
}

// One file behind two drives would be two disks over the same sectors, each
// unaware of the other's writes; two read-only views of it are harmless.
void refuse_files_attached_twice(const DiskSettings& settings)
{
    std::vector<AttachedFile> files = attached_disk_files(settings);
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

// With two drives attached, 81h gives drives[1], while 82h and the units below 80h give null.
// Callers must test for null.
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

void disks_start(const DiskSettings& settings)
{
    release_drives();
    has_vendor_bios = false;
    at_run_end(end_drives);
    std::vector<std::string> descriptions = settings.disks;
    if (settings.no_disk) {
        descriptions.clear();
    } else if (descriptions.empty()) {
        descriptions = {"sim:ide40,family", "sim:mfm20"};
    }
    if (descriptions.size() > MAX_FIXED_DISKS) {
        fail_usage("--disk: at most %u fixed disks", (unsigned)MAX_FIXED_DISKS);
    }
    refuse_files_attached_twice(settings);
    for (size_t i = 0; i < descriptions.size(); ++i) {
        DiskDescription description;
        std::string why;
        if (!parse_disk_description(descriptions[i], description, why)) {
            fail_usage("--disk=%s: %s", descriptions[i].c_str(), why.c_str());
        }
        ++drives_begun;
        open_drive(drives[i], description, (unsigned)i, settings);
        drives[i].given = descriptions[i];
        ++drives_opened;
        list_defects(drives[i]);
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
}

DiskEnd disk_end(uint8_t unit)
{
    const Drive* drive = drive_for_unit(unit);
    if (!drive) {
        return DiskEnd{0, nullptr};
    }
    return DiskEnd{drive->refused_writes, drive->lost[0] ? drive->lost : nullptr};
}

std::vector<DiskSummary> disk_summaries()
{
    std::vector<DiskSummary> summaries;
    for (unsigned i = 0; i < drive_total; ++i) {
        const Drive& drive = drives[i];
        const bool simulated = drive.description.kind == DiskKind::simulated;
        summaries.push_back(DiskSummary{
            (uint8_t)(FIRST_FIXED_DISK + i), drive.backend->kind,
            simulated ? drive.description.model : std::string(),
            simulated ? std::string() : drive.description.model, drive.bios.cylinders, drive.bios.heads,
            drive.bios.sectors, drive.description.family, drive.description.read_only,
            drive.backend->bypasses_host_cache && drive.backend->bypasses_host_cache(drive),
            (uint64_t)drive.medium * SECTOR_BYTES});
    }
    return summaries;
}

std::vector<AttachedFile> attached_disk_files(const DiskSettings& settings)
{
    std::vector<AttachedFile> files;
    if (settings.no_disk) {
        return files;
    }
    for (size_t i = 0; i < settings.disks.size(); ++i) {
        DiskDescription description;
        std::string why;
        if (parse_disk_description(settings.disks[i], description, why) &&
            (description.kind == DiskKind::image || description.kind == DiskKind::device)) {
            files.push_back(AttachedFile{"--disk=" + settings.disks[i], description.model,
                                         description.read_only, (uint8_t)(FIRST_FIXED_DISK + i)});
        }
    }
    return files;
}

// An empty result means the text parses; otherwise it is the parser's reason. No drive is built.
std::string check_disk_description(const std::string& text)
{
    DiskDescription description;
    std::string why;
    return parse_disk_description(text, description, why) ? std::string() : why;
}

} // namespace host
