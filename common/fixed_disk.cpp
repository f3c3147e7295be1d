// The BIOS fixed-disk services and the maker's two extended calls.
#include "common/fixed_disk.h"

#include "common/report.h"

namespace {

// Stands in ES:BX for functions that move no data.
constexpr FarPointer NO_BUFFER = {0, 0};

// A failure here reaches the caller only through the result; unlike transfer_call, nothing is
// reported.
DiskResult simple_call(uint8_t function, uint8_t unit)
{
    Registers regs{};
    set_disk_request(regs, function, unit, 0, 0, 0, NO_BUFFER);
    bios_disk(regs);
    return disk_result(regs);
}

DiskResult transfer_call(uint8_t function, uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t count,
                         FarPointer buffer)
{
    Registers regs{};
    set_disk_request(regs, function, unit, head, cylinder, count, buffer);
    bios_disk(regs);
    const DiskResult result = disk_result(regs);
    if (result.failed) {
        // The report uses the arguments rather than regs, because the BIOS call may have changed
        // the registers.
        report_failed_call(function, unit, head, cylinder, count, result.status);
    }
    return result;
}

} // namespace

void set_disk_request(Registers& regs, uint8_t function, uint8_t unit, uint8_t head, PackedCylinder cylinder,
                      uint8_t count, FarPointer buffer)
{
    // AH takes the function and AL the count, DH the head and DL the unit, ES:BX the buffer. CX
    // takes the packed entry whole, so its sector bits must already be in place.
    regs.ax = make_word(function, count);
    regs.cx = cylinder;
    regs.dx = make_word(head, unit);
    regs.es = buffer.segment;
    regs.bx = buffer.offset;
}

DiskResult disk_read(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t count, FarPointer buffer)
{
    return transfer_call(DISK_READ, unit, head, cylinder, count, buffer);
}

DiskResult disk_write(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t count, FarPointer buffer)
{
    return transfer_call(DISK_WRITE, unit, head, cylinder, count, buffer);
}

DiskResult disk_verify(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t count)
{
    // Verify checks sectors on the disk without moving data to memory, hence no buffer.
    return transfer_call(DISK_VERIFY, unit, head, cylinder, count, NO_BUFFER);
}

DiskResult disk_format_track(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t sectors_per_track,
                             FarPointer table)
{
    // The count register carries the sectors per track here, and the buffer is the format table,
    // not data to write.
    return transfer_call(DISK_FORMAT_TRACK, unit, head, cylinder, sectors_per_track, table);
}

DiskResult disk_seek(uint8_t unit, uint8_t head, PackedCylinder cylinder)
{
    // A seek transfers nothing, so the count is 0, but a failed one is still reported.
    return transfer_call(DISK_SEEK, unit, head, cylinder, 0, NO_BUFFER);
}

DiskResult disk_init_parameters(uint8_t unit)
{
    return simple_call(DISK_INIT_PARAMETERS, unit);
}

DriveParameters disk_get_parameters(uint8_t unit)
{
    Registers regs{};
    set_disk_request(regs, DISK_GET_PARAMETERS, unit, 0, 0, 0, NO_BUFFER);
    bios_disk(regs);
    // The bytes are handed on still packed: CH is the low part of the highest cylinder, and CL
    // holds its top two bits above a six-bit sector count. CH 0x31 with CL 0x51 means cylinder 305
    // and 17 sectors. DH is the highest head, one less than the head count.
    return DriveParameters{disk_result(regs), high_byte(regs.cx), low_byte(regs.cx), high_byte(regs.dx),
                           low_byte(regs.dx)};
}

VendorIdentify vendor_identify()
{
    Registers regs{};
    set_disk_request(regs, DISK_VENDOR_IDENTIFY, VENDOR_IDENTIFY_UNIT, 0, 0, 0, NO_BUFFER);
    bios_disk(regs);
    const DiskResult result = disk_result(regs);
    // Success alone does not prove the extension is there; the status must match as well. The
    // returned entry address has meaning only when answered is set.
    const bool answered = !result.failed && result.status == STATUS_VENDOR_PRESENT;
    return VendorIdentify{(uint8_t)answered, FarPointer{regs.bx, regs.es}};
}

uint8_t vendor_drive_count(FarPointer entry)
{
    Registers regs{};
    regs.ax = make_word(VENDOR_ENTRY_DRIVE_COUNT, 0);
    // Control jumps straight to entry, so it must be an address from an answered vendor_identify.
    // The count comes back in AL.
    far_call(entry, regs);
    return low_byte(regs.ax);
}

VendorGeometry vendor_geometry(uint8_t unit)
{
    Registers regs{};
    set_disk_request(regs, DISK_VENDOR_GEOMETRY, unit, 0, 0, 0, NO_BUFFER);
    bios_disk(regs);
    // BX is passed on as a whole word, with no split bits to join as in disk_get_parameters.
    return VendorGeometry{disk_result(regs), regs.bx, high_byte(regs.dx), low_byte(regs.cx)};
}
