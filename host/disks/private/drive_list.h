// The drives attached and where the BIOS keeps what it knows of them: shared by
// the int 13h services and the drive list.
#pragma once

#include <cstdint>

#include "host/disks/private/drive.h"

namespace host {

// F000:E401, where the BIOS keeps its parameter tables; the int 41h and 46h
// vectors point at the first two drives' tables.
constexpr uint16_t PARAMETER_TABLE_OFFSET = 0xE401;
constexpr uint32_t VECTOR_41 = 0x41 * 4;
constexpr uint32_t VECTOR_46 = 0x46 * 4;
// The maker's entry point in the ROM (a far return) that the identify call gives.
constexpr uint16_t VENDOR_ENTRY_OFFSET = 0x0100;

// The drives attached, unit 80h first.
Drive* drive_for_unit(uint8_t unit);
// Whether the BIOS has the maker's extended calls (a `family` drive is attached).
bool vendor_bios();

} // namespace host
