// Int 13h for the fixed disks and the maker's extended calls, with their trace
// lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fixed_disk.h"
#include "host/base/base.h"
#include "host/disks/disks.h"
#include "host/disks/private/drive.h"
#include "host/disks/private/drive_list.h"
#include "host/pc/pc.h"

namespace host {

DiskActivity disk_activity;

namespace {

constexpr double NS_PER_CLOCK = 1e9 / TIMER_HZ;
constexpr double BIOS_ONLY_NS = 25e3; // a call the BIOS answers from its own tables
constexpr uint8_t STATUS_PARAMETERS_REJECTED = 0x07;
constexpr uint8_t STATUS_BOUNDARY = 0x09;

DiskCallListener call_listener = nullptr; // told of a real-time drive's calls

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
// Every store goes to its own field, so that the loads of the pieces that
// follow are forwarded from those stores.
bool buffer_pieces(const Registers& regs, uint32_t bytes, MemoryPieces& pieces)
{
    pieces.count = 0;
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

void say_host_error(Drive& drive, const char* operation, uint32_t lba, uint32_t count, int error)
{
    if (drive.host_error_said) {
        return;
    }
    drive.host_error_said = true;
    std::string sectors = count > 1 ? "sectors " + std::to_string(lba) + "-" + std::to_string(lba + count - 1)
                                    : "sector " + std::to_string(lba);
    report_error("%s: %s of %s failed: %s", drive.given.c_str(), operation, sectors.c_str(),
                 host_error_text(error).c_str());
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

// A read into the adapter's memory, which the terminal may be drawing from on
// its own thread, lands in a buffer of the host's first and goes in byte by
// byte as every store of the machine does; any other buffer is read straight.
// True when `pieces` became the host's buffer and `program` the program's.
bool bounce_if_in_adapter(MemoryPieces& pieces, uint32_t bytes, MemoryPieces& program)
{
    static uint8_t bounce[255 * SECTOR_BYTES];
    bool bounced = false;
    for (unsigned i = 0; i < pieces.count; ++i) {
        bounced = bounced || in_adapter_memory(pieces.base[i], pieces.length[i]);
    }
    if (bounced) {
        program = pieces;
        pieces.base[0] = bounce;
        pieces.length[0] = bytes;
        pieces.count = 1;
    }
    return bounced;
}

void finish_bounced_read(const MemoryPieces& program, const MemoryPieces& bounce, uint32_t bytes)
{
    const uint8_t* from = bounce.base[0];
    MemoryPieces done = first_bytes(program, bytes);
    for (unsigned i = 0; i < done.count; ++i) {
        store_into_memory(done.base[i], from, done.length[i]);
        from += done.length[i];
    }
}

// The diagnostic cylinder is valid: cylinders run 0 to the count 08h reports.
bool track_valid(const Drive& drive, const Address& a)
{
    return a.cylinder <= drive.bios.cylinders && a.head < drive.bios.heads &&
           bios_lba(drive, a.cylinder, a.head, 1) < drive.medium;
}

// A BIOS that reports every cylinder has none beyond them to offer.
bool past_every_cylinder(const Drive& drive, const Address& a)
{
    return drive.description.every_cylinder && a.cylinder >= drive.bios.cylinders;
}

// The host could not move the data: the call fails as the controller would
// (20h). The first such failure on a disk says on stderr what failed and why.
Outcome host_failed(Drive& drive, const char* operation, uint32_t lba, uint32_t count, double end_ns)
{
    say_host_error(drive, operation, lba, count, take_host_error());
    return Outcome{STATUS_CONTROLLER_FAILED, end_ns};
}

Outcome transfer(Drive& drive, Registers& regs, double start_ns, DiskOp op)
{
    uint8_t count = reg_al(regs);
    set_low_byte(regs.ax, 0);
    Address a = address_of(regs);
    if (count == 0 || past_every_cylinder(drive, a)) {
        return Outcome{STATUS_BAD_FUNCTION, command_end(drive, start_ns)};
    }
    if (!track_valid(drive, a) || a.sector < 1 || a.sector > drive.bios.sectors) {
        return Outcome{STATUS_SECTOR_NOT_FOUND, command_end(drive, start_ns)};
    }
    if (op == DiskOp::write && drive.description.read_only) {
        ++drive.refused_writes;
        return Outcome{STATUS_WRITE_PROTECTED, command_end(drive, start_ns)};
    }
    MemoryPieces pieces;
    pieces.count = 0;
    if (op != DiskOp::verify && !buffer_pieces(regs, count * SECTOR_BYTES, pieces)) {
        return Outcome{STATUS_BOUNDARY, command_end(drive, start_ns)};
    }
    MemoryPieces program; // the program's buffer, where a read is bounced
    bool bounced = op == DiskOp::read && bounce_if_in_adapter(pieces, count * SECTOR_BYTES, program);
    uint32_t lba = bios_lba(drive, a.cylinder, a.head, a.sector);
    // The run ends at the BIOS's last cylinder or at the end of the medium. A BIOS
    // geometry with more sectors per track than the drive has puts a sector of a
    // track that starts on the medium past its end: such a run handles none.
    // A BIOS that reports every cylinder ends the run at the last it reports.
    const uint32_t bios_end =
        drive.description.every_cylinder ? sector_count(drive.bios) : medium_sectors(drive.bios);
    uint32_t end = std::min(lba + count, std::max(lba, std::min(bios_end, drive.medium)));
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
        return host_failed(drive, "read", lba, done, end_ns);
    }
    if (done && bounced) {
        finish_bounced_read(program, pieces, done * SECTOR_BYTES);
    }
    if (done && op == DiskOp::write && !drive.backend->write(drive, lba, done, pieces)) {
        return host_failed(drive, "write", lba, done, end_ns);
    }
    if (done && op == DiskOp::verify && !drive.backend->verify(drive, lba, done)) {
        return host_failed(drive, "verify", lba, done, end_ns);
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
    if (past_every_cylinder(drive, a)) {
        return Outcome{STATUS_BAD_FUNCTION, command_end(drive, start_ns)};
    }
    if (!track_valid(drive, a)) {
        return Outcome{STATUS_SECTOR_NOT_FOUND, command_end(drive, start_ns)};
    }
    if (drive.description.read_only) {
        ++drive.refused_writes;
        return Outcome{STATUS_WRITE_PROTECTED, command_end(drive, start_ns)};
    }
    // The part of the track on the medium is laid down; a track that runs past
    // the medium's end (a BIOS geometry with more sectors per track than the
    // drive) then fails with 04h.
    uint32_t first = bios_lba(drive, a.cylinder, a.head, 1);
    uint32_t sectors = std::min<uint32_t>(drive.bios.sectors, drive.medium - first);
    uint8_t status = sectors < drive.bios.sectors ? STATUS_SECTOR_NOT_FOUND : STATUS_OK;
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
        return host_failed(drive, "format", first, sectors, end_ns);
    }
    return Outcome{status, end_ns};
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
    if (past_every_cylinder(drive, a)) {
        return Outcome{STATUS_BAD_FUNCTION, command_end(drive, start_ns)};
    }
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
    // A disk that stopped answering answers nothing again.
    if (drive->lost[0]) {
        if (function == DISK_GET_PARAMETERS) {
            put_failed_parameters(regs);
        }
        set_low_byte(regs.ax, 0);
        return Outcome{STATUS_NOT_READY, command_end(*drive, start_ns)};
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

// Sectors the call moved: AL on a transfer, a track on a format.
uint32_t sectors_moved(const Registers& in, const Registers& out)
{
    switch (reg_ah(in)) {
    case DISK_READ:
    case DISK_WRITE:
    case DISK_VERIFY:
        return reg_al(out);
    case DISK_FORMAT_TRACK:
        return out.carry ? 0 : reg_al(in);
    }
    return 0;
}

void bump(std::atomic<uint64_t>& counter, uint64_t by)
{
    counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

// For the status line: cheap stores only, before the call's time is waited out.
void note_activity(const Registers& in, const Registers& out)
{
    disk_activity.last.store(
        pack_disk_call(reg_ah(in), reg_dl(in), reg_ah(out), reg_dh(in), packed_cylinder_number(in.cx)),
        std::memory_order_relaxed);
    // One writer: a load and a store, where fetch_add would lock the bus and
    // wait for the call's copy to reach memory.
    bump(disk_activity.sectors, sectors_moved(in, out));
    bump(disk_activity.calls, 1);
}

// A drive whose calls take real time, about to serve the call in `regs` that
// starts at machine time `start`.
Drive* real_time_drive(const Registers& regs, uint64_t start)
{
    Drive* drive = drive_for_unit(reg_dl(regs));
    if (!drive || !drive->backend->real_time) {
        return nullptr;
    }
    drive->io_ns = 0;
    drive->io_failed = false;
    uint64_t limit = machine_time_limit();
    drive->ns_to_limit = limit == 0       ? UINT64_MAX
                         : limit <= start ? 0
                                          : (uint64_t)((double)(limit - start) * NS_PER_CLOCK);
    return drive;
}

// What the I/O really took is the call's time; I/O that failed where the call
// had no other way to say so fails it as the host's own failure would.
void settle_real_time(Drive& drive, const Registers& in, double start_ns, Outcome& outcome)
{
    if (drive.io_ns > 0) {
        outcome.end_ns = start_ns + drive.io_ns;
    }
    if (drive.io_failed && outcome.status == STATUS_OK) {
        const char* name = disk_function_name(reg_ah(in));
        Address a = address_of(in);
        uint32_t lba =
            track_valid(drive, a) ? bios_lba(drive, a.cylinder, a.head, a.sector ? a.sector : 1) : 0;
        say_host_error(drive, name ? name : "call", lba, reg_ah(in) == DISK_VERIFY ? reg_al(in) : 1,
                       take_host_error());
        outcome.status = STATUS_CONTROLLER_FAILED;
    }
    // The call that lost the disk ends with what lost it (80h: it took too long).
    if (drive.lost_status) {
        outcome.status = drive.lost_status;
        drive.lost_status = 0;
    }
}

// The whole timer clocks a call of `ns` takes.
uint64_t clocks_for(double ns)
{
    double clocks = std::ceil(ns / NS_PER_CLOCK - 1e-6);
    return clocks > 0 ? (uint64_t)clocks : 0;
}

} // namespace

void set_disk_call_listener(DiskCallListener listener)
{
    call_listener = listener;
}

const char* disk_function_name(uint8_t function)
{
    struct Name {
        uint8_t function;
        const char* name;
    };
    static const Name NAMES[] = {
        {DISK_READ, "read"},           {DISK_WRITE, "write"},           {DISK_VERIFY, "verify"},
        {DISK_FORMAT_TRACK, "format"}, {DISK_GET_PARAMETERS, "params"}, {DISK_INIT_PARAMETERS, "init"},
        {DISK_SEEK, "seek"},           {DISK_VENDOR_GEOMETRY, "query"}, {DISK_VENDOR_IDENTIFY, "ident"},
    };
    for (const Name& entry : NAMES)
        if (entry.function == function)
            return entry.name;
    return nullptr;
}

} // namespace host

void bios_disk(Registers& regs)
{
    using namespace host;
    Registers in = regs; // the caller's registers as they came in
    uint64_t start = now_clocks();
    double start_ns = (double)start * NS_PER_CLOCK;
    Drive* timed = real_time_drive(regs, start);
    Outcome outcome = serve_call(regs, start_ns);
    if (timed) {
        settle_real_time(*timed, in, start_ns, outcome);
        if (call_listener) {
            call_listener(reg_dl(in), high_byte(in.ax), outcome.end_ns - start_ns);
        }
    }
    if (high_byte(in.ax) == DISK_GET_PARAMETERS) {
        set_low_byte(regs.dx, fixed_disk_count());
    }
    // The identify call reports its presence with a status that is not a failure.
    bool identified = high_byte(in.ax) == DISK_VENDOR_IDENTIFY && low_byte(in.dx) == VENDOR_IDENTIFY_UNIT &&
                      outcome.status == STATUS_VENDOR_PRESENT;
    regs.carry = outcome.status != STATUS_OK && !identified;
    set_high_byte(regs.ax, outcome.status);
    uint64_t dt = clocks_for(outcome.end_ns - start_ns);
    poke8(BDA_DISK_STATUS, outcome.status);
    if (tracing()) {
        trace_call(in, regs, dt);
    }
    note_activity(in, regs);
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
