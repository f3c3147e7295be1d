/*
 * Sets up and tears down a fixed disk around its back end, and answers the questions asked of it
 * per call: which listed sector comes first in a run, and whether an injected fault fires. Opening
 * comes first, because the defect list is checked against the geometry that opening leaves. Host
 * I/O errors pass through one slot shared by the drives, and a drive marked lost keeps its first
 * reason.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/base/base.h"
#include "host/disks/private/drive.h"

namespace host {

namespace {

bool field_matches(int32_t field, uint32_t value)
{
    return field == ANY_FIELD || (uint32_t)field == value;
}

bool op_matches(const FaultDescription& fault, DiskOp op)
{
    // An exact match ignores the address, so a fault listed for params fires even if it names a
    // cylinder.
    if (fault.op == op) {
        return true;
    }
    // The parameter call has no address: `any` reaches it only when it names none.
    return fault.op == DiskOp::any &&
           (op != DiskOp::params || (fault.where.cylinder == ANY_FIELD && fault.where.head == ANY_FIELD &&
                                     fault.where.sector == ANY_FIELD));
}

// Splits each LBA by the BIOS geometry, not the native one, so a fault follows the addresses the
// program uses. With 4 heads and 17 sectors, LBA 100 is track 5, sector 16: cylinder 1, head 1.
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
        // The answer no longer depends on `k`, so the first matching track settles it.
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

int host_error = 0;

// Every kind of disk and its back end.
const DriveBackend* const BACKENDS[] = {&SIMULATED_DRIVE, &IMAGE_DRIVE, &DEVICE_DRIVE, &NBD_DRIVE};

} // namespace

const DriveBackend& backend_for(DiskKind kind)
{
    for (const DriveBackend* backend : BACKENDS) {
        if (backend->disk_kind == kind) {
            return *backend;
        }
    }
    return SIMULATED_DRIVE; // not reached: every kind has its back end
}

void open_drive(Drive& drive, const DiskDescription& description, unsigned unit_index,
                const DiskSettings& settings)
{
    drive.description = description;
    drive.native = description.geometry;
    drive.backend = &backend_for(description.kind);
    drive.backend->open(drive, unit_index, settings);
    // Copied after the open, so that both follow any change the back end makes to `native`.
    drive.bios = drive.native;
    drive.medium = medium_sectors(drive.native);
}

void list_defects(Drive& drive)
{
    const DiskDescription& description = drive.description;
    const Geometry& g = drive.native;
    for (const Chs& chs : description.bad) {
        // A cylinder equal to `g.cylinders` passes: it is the diagnostic cylinder, which the
        // medium includes. On 615x4x17, 615/0/1 becomes LBA 41820. The casts turn negative
        // cylinders and heads into huge values, which fail here.
        if ((uint32_t)chs.cylinder > g.cylinders || (uint32_t)chs.head >= g.heads || chs.sector < 1 ||
            (uint32_t)chs.sector > g.sectors) {
            fail_usage("--disk=%s: bad sector %d/%d/%d is not on the drive (%ux%ux%u)",
                       description.model.c_str(), chs.cylinder, chs.head, chs.sector, g.cylinders, g.heads,
                       g.sectors);
        }
        drive.bad.push_back(((uint32_t)chs.cylinder * g.heads + chs.head) * g.sectors + chs.sector - 1);
    }
    // first_in_list searches by halves and needs this order.
    std::sort(drive.bad.begin(), drive.bad.end());
    for (const FaultDescription& fault : description.faults) {
        drive.faults.push_back(ActiveFault{fault, 0});
    }
}

void release_drive(Drive& drive)
{
    if (drive.backend) {
        drive.backend->close(drive);
    }
    // Clears `backend` too, so a second release closes nothing.
    drive = Drive{};
}

uint32_t first_in_list(const std::vector<uint32_t>& sorted, uint32_t lba, uint32_t count)
{
    auto at = std::lower_bound(sorted.begin(), sorted.end(), lba);
    // For a list of 5 and 20, a run of 4 from LBA 8 finds 20, which is past the end, and gives 12.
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
        // A limit of 0 never runs out. A spent fault is passed over, so a later one on the same
        // sectors can fire; only the fault that fires is counted.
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

void note_host_error(int error)
{
    host_error = error;
}

int take_host_error()
{
    // Reading empties the slot, so an old error is not blamed for a later failure.
    int error = host_error;
    host_error = 0;
    return error;
}

std::string host_error_text(int error)
{
    // HOST_SHORT is this program's own marker and must be caught before the errno lookups.
    if (error == HOST_SHORT) {
        return "the file ends before them (cut short)";
    }
    if (error == 0) {
        return "the host's I/O failed";
    }
    // Null for a number the C library doesn't know, hence the fallback to the bare number.
    const char* name = strerrorname_np(error);
    return std::string(name ? name : "error " + std::to_string(error)) + " (" + std::strerror(error) + ")";
}

void lose_drive(Drive& drive, uint8_t status, const std::string& why)
{
    // A non-empty `lost` is the mark of a lost drive, so later failures neither replace the first
    // reason nor report again.
    if (drive.lost[0]) {
        return;
    }
    drive.lost_status = status;
    std::snprintf(drive.lost, sizeof drive.lost, "%s", why.c_str());
    report_error("%s: lost: %s; every later call on it fails with AAh (drive not ready)", drive.given.c_str(),
                 drive.lost);
}

} // namespace host
