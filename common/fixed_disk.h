// The BIOS fixed-disk services (int 13h) and the maker's two extended calls.
//
// A call is set up in a Registers record first and made with bios_disk(), so
// that a caller that times it can start its clock between the two.
#pragma once

#include "common/platform.h"

// Cylinder and sector in the service's own word: high byte cylinder bits 0-7,
// low byte bits 6-7 cylinder bits 8-9, bits 0-5 the sector (from 1).
using PackedCylinder = uint16_t;
// The highest sector number the six sector bits carry.
constexpr uint8_t MAX_PACKED_SECTOR = 0x3F;
// The highest cylinder the ten cylinder bits carry.
constexpr uint16_t MAX_PACKED_CYLINDER = 0x3FF;

constexpr uint8_t FIRST_FIXED_DISK = 0x80;
// Units 80h to 87h: the most fixed disks a BIOS data area count describes here.
constexpr uint8_t MAX_FIXED_DISKS = 8;

// The AT fixed-disk parameter table, read by the BIOS through the int 41h
// (first drive) or int 46h (second drive) vector.
//   0 cylinders          2 heads              3 reduced write current cylinder
//   5 write precomp      7 maximum ECC burst  8 control byte
//   9 standard time-out 10 format time-out   11 check time-out
//  12 landing zone      14 sectors per track 15 reserved
struct __attribute__((packed)) DriveParameterTable {
    uint16_t cylinders;
    uint8_t heads;
    uint16_t reduced_write_current;
    uint16_t write_precompensation;
    uint8_t max_ecc_burst;
    uint8_t control;
    uint8_t standard_timeout;
    uint8_t format_timeout;
    uint8_t check_timeout;
    uint16_t landing_zone;
    uint8_t sectors_per_track;
    uint8_t reserved;
};
static_assert(sizeof(DriveParameterTable) == 16, "the BIOS reads 16 bytes");

enum DiskFunction : uint8_t {
    DISK_READ = 0x02,
    DISK_WRITE = 0x03,
    DISK_VERIFY = 0x04,
    DISK_FORMAT_TRACK = 0x05,
    DISK_GET_PARAMETERS = 0x08,
    DISK_INIT_PARAMETERS = 0x09,
    DISK_SEEK = 0x0C,
    DISK_VENDOR_GEOMETRY = 0xAA,
    DISK_VENDOR_IDENTIFY = 0xDC,
};

enum DiskStatus : uint8_t {
    STATUS_OK = 0x00,
    STATUS_BAD_FUNCTION = 0x01,
    STATUS_WRITE_PROTECTED = 0x03,
    STATUS_SECTOR_NOT_FOUND = 0x04,
    STATUS_BAD_SECTOR_FLAG = 0x0A,
    STATUS_UNCORRECTABLE = 0x10,
    STATUS_CORRECTED = 0x11,
    STATUS_CONTROLLER_FAILED = 0x20,
    STATUS_SEEK_FAILED = 0x40,
    STATUS_TIME_OUT = 0x80,
    STATUS_NOT_READY = 0xAA,
    STATUS_VENDOR_PRESENT = 0xCD,
};

// The identify call goes to this pseudo unit.
constexpr uint8_t VENDOR_IDENTIFY_UNIT = 0xFF;
// Function code of the vendor entry point that returns the fixed-disk count.
constexpr uint8_t VENDOR_ENTRY_DRIVE_COUNT = 2;

struct [[nodiscard]] DiskResult {
    uint8_t failed; // the carry flag
    uint8_t status; // AH
};

inline PackedCylinder pack_cylinder(uint16_t cylinder, uint8_t sector)
{
    return (PackedCylinder)(((cylinder & 0xFF) << 8) | (((cylinder >> 8) & 0x03) << 6) | (sector & 0x3F));
}

inline uint16_t packed_cylinder_number(PackedCylinder packed)
{
    return (uint16_t)((packed >> 8) | ((packed & 0xC0) << 2));
}

inline uint8_t packed_sector_number(PackedCylinder packed)
{
    return (uint8_t)(packed & 0x3F);
}

// Sets up a transfer, verify, format or seek: AH function, AL count, CX packed
// cylinder, DH head, DL unit, ES:BX buffer.
void set_disk_request(Registers& regs, uint8_t function, uint8_t unit, uint8_t head, PackedCylinder cylinder,
                      uint8_t count, FarPointer buffer);

inline DiskResult disk_result(const Registers& regs)
{
    return DiskResult{regs.carry, high_byte(regs.ax)};
}

DiskResult disk_read(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t count, FarPointer buffer);
DiskResult disk_write(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t count, FarPointer buffer);
DiskResult disk_verify(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t count);
// The table holds one (flag, sector number) pair per sector: flag 00h good, 80h bad.
DiskResult disk_format_track(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t sectors_per_track,
                             FarPointer table);
DiskResult disk_seek(uint8_t unit, uint8_t head, PackedCylinder cylinder);
DiskResult disk_init_parameters(uint8_t unit);

// Function 08h: CH cylinder bits 0-7, CL bits 6-7 cylinder bits 8-9 and bits
// 0-5 sectors per track, DH highest head, DL number of fixed disks.
struct DriveParameters {
    DiskResult result;
    uint8_t cylinder_low;
    uint8_t sector_byte;
    uint8_t highest_head;
    uint8_t drive_count;
};
DriveParameters disk_get_parameters(uint8_t unit);

inline uint16_t parameters_max_cylinder(const DriveParameters& p)
{
    return (uint16_t)(p.cylinder_low | ((p.sector_byte & 0xC0) << 2));
}
inline uint8_t parameters_sectors_per_track(const DriveParameters& p)
{
    return (uint8_t)(p.sector_byte & 0x3F);
}

// The maker's identify call: answered when the carry is clear and AH is CDh; the
// entry point comes back in ES:BX.
struct VendorIdentify {
    uint8_t answered;
    FarPointer entry;
};
VendorIdentify vendor_identify();
// Calls the entry point with function code 2 in AH; the count comes back in AL.
uint8_t vendor_drive_count(FarPointer entry);

// The maker's geometry query (function AAh): BX the cylinder figure (cylinder
// count plus one), DH the heads, CL the sectors per track.
struct VendorGeometry {
    DiskResult result;
    uint16_t cylinder_figure;
    uint8_t heads;
    uint8_t sectors_per_track;
};
VendorGeometry vendor_geometry(uint8_t unit);
