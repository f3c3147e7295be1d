// Int 13h for the fixed disks and the maker's extended calls, with their trace
// lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fixed_disk.h"
#include "host/disks/disks.h"
#include "host/disks/drive.h"
#include "host/disks/drive_list.h"
#include "host/pc/pc.h"

namespace host {

namespace {

constexpr double NS_PER_CLOCK = 1e9 / TIMER_HZ;
constexpr double BIOS_ONLY_NS = 25e3; // a call the BIOS answers from its own tables
constexpr uint8_t STATUS_PARAMETERS_REJECTED = 0x07;
constexpr uint8_t STATUS_BOUNDARY = 0x09;

struct Outcome {
    uint8_t status;
    double end_ns;
};

uint8_t reg_ah(const Registers& r)
{
    return high_byte(r.ax);
}
uint8_t reg_al(const Registers& r)
{
    return low_byte(r.ax);
}
uint8_t reg_dl(const Registers& r)
{
    return low_byte(r.dx);
}
uint8_t reg_dh(const Registers& r)
{
    return high_byte(r.dx);
}

double command_end(const Drive& drive, double start_ns)
{
    return start_ns + drive.backend->command_ns(drive);
}

// The buffer at ES:BX for `bytes` bytes; the offset wraps within the segment.
bool buffer_pieces(const Registers& regs, uint32_t bytes, MemoryPieces& pieces)
{
    pieces = MemoryPieces{};
    uint32_t offset = regs.bx;
    while (bytes) {
        uint32_t run = std::min<uint32_t>(bytes, 0x10000 - offset);
        uint8_t* base = memory_span(linear(regs.es, (uint16_t)offset), run);
        if (!base) {
            return false;
        }
        pieces.base[pieces.count] = base;
        pieces.length[pieces.count] = run;
        ++pieces.count;
        bytes -= run;
        offset = 0;
    }
    return true;
}

struct Address {
    uint16_t cylinder;
    uint8_t head;
    uint8_t sector;
};

Address address_of(const Registers& regs)
{
    return Address{packed_cylinder_number(regs.cx), reg_dh(regs), packed_sector_number(regs.cx)};
}

// The diagnostic cylinder is valid: cylinders run 0 to the count 08h reports.
bool track_valid(const Drive& drive, const Address& a)
{
    return a.cylinder <= drive.bios.cylinders && a.head < drive.bios.heads &&
           bios_lba(drive, a.cylinder, a.head, 1) < drive.medium;
}

Outcome transfer(Drive& drive, Registers& regs, double start_ns, DiskOp op)
{
    uint8_t count = reg_al(regs);
    set_low_byte(regs.ax, 0);
    Address a = address_of(regs);
    if (count == 0) {
        return Outcome{STATUS_BAD_FUNCTION, command_end(drive, start_ns)};
    }
    if (!track_valid(drive, a) || a.sector < 1 || a.sector > drive.bios.sectors) {
        return Outcome{STATUS_SECTOR_NOT_FOUND, command_end(drive, start_ns)};
    }
    if (op == DiskOp::write && drive.description.read_only) {
        return Outcome{STATUS_WRITE_PROTECTED, command_end(drive, start_ns)};
    }
    MemoryPieces pieces{};
    if (op != DiskOp::verify && !buffer_pieces(regs, count * SECTOR_BYTES, pieces)) {
        return Outcome{STATUS_BOUNDARY, command_end(drive, start_ns)};
    }
    uint32_t lba = bios_lba(drive, a.cylinder, a.head, a.sector);
    // The run ends at the BIOS's last cylinder or at the end of the medium.
    uint32_t end = std::min({lba + count, medium_sectors(drive.bios), drive.medium});
    uint32_t stop = end;
    uint8_t status = STATUS_OK;
    MediaFailure failure = MediaFailure::none;
    if (end < lba + count) {
        status = STATUS_SECTOR_NOT_FOUND;
        failure = MediaFailure::not_found;
    }
    if (op != DiskOp::write) {
        uint32_t flagged = first_listed(drive.flagged, lba, end - lba);
        uint32_t bad = first_listed(drive.bad, lba, end - lba);
        if (flagged < end && flagged <= bad) {
            stop = flagged;
            status = STATUS_BAD_SECTOR_FLAG;
            failure = MediaFailure::bad_id;
        } else if (bad < end) {
            stop = bad;
            status = STATUS_UNCORRECTABLE;
            failure = MediaFailure::bad_data;
        }
    }
    MediaOp media = op == DiskOp::read    ? MediaOp::read
                    : op == DiskOp::write ? MediaOp::write
                                          : MediaOp::verify;
    uint8_t fault = fire_fault(drive, op, lba, count);
    if (fault) {
        // The call takes the time of the work it would have done.
        double end_ns =
            drive.backend->serve(drive, MediaAccess{media, lba, end - lba, MediaFailure::none}, start_ns);
        return Outcome{fault, end_ns};
    }
    uint32_t handled = stop - lba + (failure == MediaFailure::bad_data || failure == MediaFailure::bad_id);
    double end_ns = drive.backend->serve(drive, MediaAccess{media, lba, handled, failure}, start_ns);
    uint32_t done = stop - lba;
    if (done && op == DiskOp::read && !drive.backend->read(drive, lba, done, pieces)) {
        return Outcome{STATUS_CONTROLLER_FAILED, end_ns};
    }
    if (done && op == DiskOp::write && !drive.backend->write(drive, lba, done, pieces)) {
        return Outcome{STATUS_CONTROLLER_FAILED, end_ns};
    }
    if (done && op == DiskOp::verify && !drive.backend->verify(drive, lba, done)) {
        return Outcome{STATUS_CONTROLLER_FAILED, end_ns};
    }
    set_low_byte(regs.ax, (uint8_t)done);
    return Outcome{status, end_ns};
}

Outcome read_sectors(Drive& drive, Registers& regs, double start_ns)
{
    return transfer(drive, regs, start_ns, DiskOp::read);
}

Outcome write_sectors(Drive& drive, Registers& regs, double start_ns)
{
    return transfer(drive, regs, start_ns, DiskOp::write);
}

Outcome verify_sectors(Drive& drive, Registers& regs, double start_ns)
{
    return transfer(drive, regs, start_ns, DiskOp::verify);
}

// The table at ES:BX holds a (flag, sector) pair for each of AL sectors, in
// the order they follow on the track; flag 80h lays a sector down as bad.
Outcome format_track(Drive& drive, Registers& regs, double start_ns)
{
    Address a = address_of(regs);
    if (!track_valid(drive, a)) {
        return Outcome{STATUS_SECTOR_NOT_FOUND, command_end(drive, start_ns)};
    }
    if (drive.description.read_only) {
        return Outcome{STATUS_WRITE_PROTECTED, command_end(drive, start_ns)};
    }
    uint32_t first = bios_lba(drive, a.cylinder, a.head, 1);
    uint32_t sectors = std::min<uint32_t>(drive.bios.sectors, drive.medium - first);
    uint8_t fault = fire_fault(drive, DiskOp::format, first, sectors);
    double end_ns = drive.backend->serve(
        drive, MediaAccess{MediaOp::format, first, sectors, MediaFailure::none}, start_ns);
    if (fault) {
        return Outcome{fault, end_ns};
    }
    drive.flagged.erase(drive.flagged.lower_bound(first), drive.flagged.lower_bound(first + sectors));
    for (unsigned entry = 0; entry < reg_al(regs); ++entry) {
        uint8_t flag = peek8(linear(regs.es, (uint16_t)(regs.bx + 2 * entry)));
        uint8_t sector = peek8(linear(regs.es, (uint16_t)(regs.bx + 2 * entry + 1)));
        if (flag == 0x80 && sector >= 1 && sector <= sectors) {
            drive.flagged.insert(first + sector - 1);
        }
    }
    if (!drive.backend->erase(drive, first, sectors)) {
        return Outcome{STATUS_CONTROLLER_FAILED, end_ns};
    }
    return Outcome{STATUS_OK, end_ns};
}

void put_parameters(Registers& regs, const Geometry& g)
{
    uint16_t highest = (uint16_t)(g.cylinders - 1);
    regs.cx = make_word((uint8_t)highest, (uint8_t)(((highest >> 8) & 0x03) << 6 | g.sectors));
    set_high_byte(regs.dx, (uint8_t)(g.heads - 1));
    set_low_byte(regs.ax, 0);
}

// 08h gives the number of fixed disks in DL whatever else happens.
void put_failed_parameters(Registers& regs)
{
    regs.cx = 0;
    set_high_byte(regs.dx, 0);
}

Outcome get_parameters(Drive& drive, Registers& regs, double start_ns)
{
    uint8_t fault = fire_fault(drive, DiskOp::params, 0, 0);
    if (fault) {
        put_failed_parameters(regs);
        return Outcome{fault, start_ns + BIOS_ONLY_NS};
    }
    put_parameters(regs, drive.bios);
    return Outcome{STATUS_OK, start_ns + BIOS_ONLY_NS};
}

DriveParameterTable read_table(uint32_t vector)
{
    FarPointer at{peek16(vector), peek16(vector + 2)};
    uint8_t bytes[sizeof(DriveParameterTable)];
    for (unsigned i = 0; i < sizeof bytes; ++i) {
        bytes[i] = peek8(linear(at.segment, (uint16_t)(at.offset + i)));
    }
    DriveParameterTable table;
    std::memcpy(&table, bytes, sizeof table);
    return table;
}

Outcome init_parameters(Drive& drive, Registers& regs, double start_ns)
{
    DriveParameterTable table = read_table(reg_dl(regs) == FIRST_FIXED_DISK ? VECTOR_41 : VECTOR_46);
    double end_ns = command_end(drive, start_ns);
    if (table.cylinders < 1 || table.cylinders > MAX_CYLINDERS || table.heads < 1 ||
        table.sectors_per_track < 1 || table.sectors_per_track > MAX_SECTORS) {
        return Outcome{STATUS_PARAMETERS_REJECTED, end_ns};
    }
    drive.bios = Geometry{table.cylinders, table.heads, table.sectors_per_track};
    return Outcome{STATUS_OK, end_ns};
}

Outcome seek(Drive& drive, Registers& regs, double start_ns)
{
    Address a = address_of(regs);
    if (!track_valid(drive, a)) {
        return Outcome{STATUS_SECTOR_NOT_FOUND, command_end(drive, start_ns)};
    }
    uint32_t lba = bios_lba(drive, a.cylinder, a.head, 1);
    uint8_t fault = fire_fault(drive, DiskOp::seek, lba, 1);
    double end_ns =
        drive.backend->serve(drive, MediaAccess{MediaOp::seek, lba, 1, MediaFailure::none}, start_ns);
    return Outcome{fault, end_ns};
}

Outcome vendor_geometry(Drive& drive, Registers& regs, double start_ns)
{
    if (!drive.description.family) {
        return Outcome{STATUS_BAD_FUNCTION, start_ns + BIOS_ONLY_NS};
    }
    const DiskDescription& ext = drive.description;
    regs.bx = ext.has_ext ? ext.ext_cylinder_figure : (uint16_t)(drive.native.cylinders + 1);
    set_high_byte(regs.dx, ext.has_ext ? ext.ext_heads : (uint8_t)drive.native.heads);
    set_low_byte(regs.cx, ext.has_ext ? ext.ext_sectors : drive.native.sectors);
    return Outcome{STATUS_OK, start_ns + BIOS_ONLY_NS};
}

struct DiskService {
    uint8_t function;
    Outcome (*serve)(Drive& drive, Registers& regs, double start_ns);
};

const DiskService SERVICES[] = {
    {DISK_READ, read_sectors},
    {DISK_WRITE, write_sectors},
    {DISK_VERIFY, verify_sectors},
    {DISK_FORMAT_TRACK, format_track},
    {DISK_GET_PARAMETERS, get_parameters},
    {DISK_INIT_PARAMETERS, init_parameters},
    {DISK_SEEK, seek},
    {DISK_VENDOR_GEOMETRY, vendor_geometry},
};

Outcome serve_call(Registers& regs, double start_ns)
{
    uint8_t function = reg_ah(regs);
    if (function == DISK_VENDOR_IDENTIFY && reg_dl(regs) == VENDOR_IDENTIFY_UNIT) {
        if (!vendor_bios()) {
            return Outcome{STATUS_BAD_FUNCTION, start_ns + BIOS_ONLY_NS};
        }
        regs.es = ROM_SEGMENT;
        regs.bx = VENDOR_ENTRY_OFFSET;
        return Outcome{STATUS_VENDOR_PRESENT, start_ns + BIOS_ONLY_NS};
    }
    Drive* drive = drive_for_unit(reg_dl(regs));
    const DiskService* service = nullptr;
    for (const DiskService& entry : SERVICES) {
        if (entry.function == function) {
            service = &entry;
            break;
        }
    }
    if (!drive || !service) {
        if (function == DISK_GET_PARAMETERS) {
            put_failed_parameters(regs);
        }
        return Outcome{STATUS_BAD_FUNCTION, start_ns + BIOS_ONLY_NS};
    }
    return service->serve(*drive, regs, start_ns);
}

void trace_call(const Registers& in, const Registers& out, uint64_t dt)
{
    char extra[48] = "";
    switch (reg_ah(in)) {
    case DISK_GET_PARAMETERS:
        std::snprintf(extra, sizeof extra, " ch=%02X cl=%02X dh=%02X dl=%02X", high_byte(out.cx),
                      low_byte(out.cx), reg_dh(out), reg_dl(out));
        break;
    case DISK_VENDOR_GEOMETRY:
        std::snprintf(extra, sizeof extra, " bx=%04X cl=%02X dh=%02X", out.bx, low_byte(out.cx), reg_dh(out));
        break;
    case DISK_VENDOR_IDENTIFY:
        std::snprintf(extra, sizeof extra, " es=%04X bx=%04X", out.es, out.bx);
        break;
    }
    // A format-track call also shows its table: one flag and sector byte pair per sector.
    std::string table;
    if (reg_ah(in) == DISK_FORMAT_TRACK) {
        table = " tbl=";
        for (unsigned entry = 0; entry < reg_al(in); ++entry) {
            char pair[5];
            std::snprintf(pair, sizeof pair, "%02X%02X", peek8(linear(in.es, (uint16_t)(in.bx + 2 * entry))),
                          peek8(linear(in.es, (uint16_t)(in.bx + 2 * entry + 1))));
            table += pair;
        }
    }
    trace("int13 ah=%02X al=%02X ch=%02X cl=%02X dh=%02X dl=%02X%s -> cf=%u ah=%02X%s dt=%llu", reg_ah(in),
          reg_al(in), high_byte(in.cx), low_byte(in.cx), reg_dh(in), reg_dl(in), table.c_str(), out.carry,
          reg_ah(out), extra, (unsigned long long)dt);
}

} // namespace

} // namespace host

void bios_disk(Registers& regs)
{
    using namespace host;
    Registers in = regs;
    uint64_t start = now_clocks();
    double start_ns = (double)start * NS_PER_CLOCK;
    Outcome outcome = serve_call(regs, start_ns);
    if (high_byte(in.ax) == DISK_GET_PARAMETERS) {
        set_low_byte(regs.dx, fixed_disk_count());
    }
    // The identify call reports its presence with a status that is not a failure.
    bool identified = high_byte(in.ax) == DISK_VENDOR_IDENTIFY && low_byte(in.dx) == VENDOR_IDENTIFY_UNIT &&
                      outcome.status == STATUS_VENDOR_PRESENT;
    regs.carry = outcome.status != STATUS_OK && !identified;
    set_high_byte(regs.ax, outcome.status);
    double clocks = std::ceil((outcome.end_ns - start_ns) / NS_PER_CLOCK - 1e-6);
    uint64_t dt = clocks > 0 ? (uint64_t)clocks : 0;
    poke8(BDA_DISK_STATUS, outcome.status);
    if (tracing()) {
        trace_call(in, regs, dt);
    }
    disk_wait_until(start + dt);
    keyboard_note_disk_call();
}

void far_call(FarPointer entry, Registers& regs)
{
    using namespace host;
    uint8_t function = high_byte(regs.ax);
    bool vendor_entry = vendor_bios() && entry.segment == ROM_SEGMENT && entry.offset == VENDOR_ENTRY_OFFSET;
    if (vendor_entry && function == VENDOR_ENTRY_DRIVE_COUNT) {
        set_low_byte(regs.ax, fixed_disk_count());
        regs.carry = 0;
    } else {
        regs.carry = 1;
    }
    if (tracing()) {
        trace("far %04X:%04X ah=%02X -> al=%02X", entry.segment, entry.offset, function, low_byte(regs.ax));
    }
}
