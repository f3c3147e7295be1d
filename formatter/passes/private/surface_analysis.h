// The surface analysis: every sector written with a pattern and read back; a
// sector that cannot be read back is pinned down as the verify pass does it.
#pragma once

#include <stdint.h>

#include "formatter/passes/passes.h"

constexpr uint16_t SECTOR_BYTES = 512;
constexpr uint8_t ANALYSIS_BYTE = 0x6F; // "o"

struct SectorBuffer {
    uint8_t bytes[SECTOR_BYTES];
};
extern const SectorBuffer analysis_pattern;
// Receives each sector read back; never examined.
extern SectorBuffer read_back_buffer;
