#include <algorithm>

#include "host/base/base.h"
#include "host/disks/drive.h"

namespace host {

namespace {

bool field_matches(int32_t field, uint32_t value)
{
    return field == ANY_FIELD || (uint32_t)field == value;
}

bool op_matches(const FaultDescription& fault, DiskOp op)
{
    if (fault.op == op) {
        return true;
    }
    // The parameter call has no address: `any` reaches it only when it names none.
    return fault.op == DiskOp::any &&
           (op != DiskOp::params || (fault.where.cylinder == ANY_FIELD && fault.where.head == ANY_FIELD &&
                                     fault.where.sector == ANY_FIELD));
}

bool covers(const Drive& drive, const FaultDescription& fault, DiskOp op, uint32_t lba, uint32_t count)
{
    if (op == DiskOp::params) {
        return true;
    }
    const Geometry& g = drive.bios;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t track = (lba + k) / g.sectors;
        uint32_t sector = (lba + k) % g.sectors + 1;
        if (!field_matches(fault.where.cylinder, track / g.heads) ||
            !field_matches(fault.where.head, track % g.heads)) {
            continue;
        }
        if (op == DiskOp::seek || op == DiskOp::format) {
            // These cover the whole track.
            return fault.where.sector == ANY_FIELD ||
                   (fault.where.sector >= 1 && fault.where.sector <= g.sectors);
        }
        if (field_matches(fault.where.sector, sector)) {
            return true;
        }
    }
    return false;
}

} // namespace

void build_drive(Drive& drive, const DiskDescription& description, unsigned unit_index)
{
    drive.description = description;
    drive.native = description.geometry;
    if (description.kind == DiskKind::image) {
        drive.backend = &IMAGE_DRIVE;
        open_image(drive.image, description, drive.native);
        drive.description.read_only = drive.image.read_only;
    } else if (description.kind == DiskKind::device || description.kind == DiskKind::nbd) {
        bool device = description.kind == DiskKind::device;
        drive.backend = device ? &DEVICE_DRIVE : &NBD_DRIVE;
        (device ? open_device : open_nbd)(drive.real, description);
        settle_real_disk(drive);
    } else {
        drive.backend = &SIMULATED_DRIVE;
        const DrivePreset* preset = find_preset(description.model.c_str());
        const DriveMechanics& mechanics = (preset ? *preset : closest_preset(drive.native)).mechanics;
        start_model(drive.model, drive.native, mechanics, unit_index);
    }
    drive.bios = drive.native;
    drive.medium = medium_sectors(drive.native);
    // Only a simulated drive keeps all its sectors in memory; the others keep their diagnostic cylinder.
    uint32_t stored =
        description.kind != DiskKind::simulated ? drive.native.heads * drive.native.sectors : drive.medium;
    store_reset(drive.store, stored);
    const Geometry& g = drive.native;
    for (const Chs& chs : description.bad) {
        if ((uint32_t)chs.cylinder > g.cylinders || (uint32_t)chs.head >= g.heads || chs.sector < 1 ||
            (uint32_t)chs.sector > g.sectors) {
            fail_usage("--disk=%s: bad sector %d/%d/%d is not on the drive (%ux%ux%u)",
                       description.model.c_str(), chs.cylinder, chs.head, chs.sector, g.cylinders, g.heads,
                       g.sectors);
        }
        drive.bad.push_back(((uint32_t)chs.cylinder * g.heads + chs.head) * g.sectors + chs.sector - 1);
    }
    std::sort(drive.bad.begin(), drive.bad.end());
    for (const FaultDescription& fault : description.faults) {
        drive.faults.push_back(ActiveFault{fault, 0});
    }
}

void release_drive(Drive& drive)
{
    if (drive.backend == &IMAGE_DRIVE) {
        close_image(drive.image);
    }
    if (drive.backend == &DEVICE_DRIVE || drive.backend == &NBD_DRIVE) {
        close_real_disk(drive.real);
    }
    drive = Drive{};
}

uint32_t first_in_list(const std::vector<uint32_t>& sorted, uint32_t lba, uint32_t count)
{
    auto at = std::lower_bound(sorted.begin(), sorted.end(), lba);
    return at != sorted.end() && *at < lba + count ? *at : lba + count;
}

uint32_t first_in_set(const std::set<uint32_t>& set, uint32_t lba, uint32_t count)
{
    auto at = set.lower_bound(lba);
    return at != set.end() && *at < lba + count ? *at : lba + count;
}

uint8_t fire_listed_fault(Drive& drive, DiskOp op, uint32_t lba, uint32_t count)
{
    for (ActiveFault& fault : drive.faults) {
        if (fault.description.limit && fault.fired >= fault.description.limit) {
            continue;
        }
        if (op_matches(fault.description, op) && covers(drive, fault.description, op, lba, count)) {
            ++fault.fired;
            return fault.description.status;
        }
    }
    return 0;
}

} // namespace host
