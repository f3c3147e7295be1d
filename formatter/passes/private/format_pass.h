// The low-level format: every track laid down with its sectors in ascending
// order, the defect listed for the track (if any) flagged bad.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"
#include "formatter/passes/passes.h"

constexpr uint8_t GOOD_SECTOR = 0x00;
constexpr uint8_t BAD_SECTOR = 0x80;

// One (flag, sector number) pair per sector slot, in the order they follow on
// the track; slot s carries sector s + 1.
struct SectorSlot {
    uint8_t flag;
    uint8_t sector;
};
static_assert(sizeof(SectorSlot) == 2, "the service reads byte pairs");

// Every sector number the packed cylinder word can carry has a slot, so a
// track of more than 47 sectors is numbered in full too.
constexpr uint8_t TABLE_SLOTS = MAX_PACKED_SECTOR;
// The format-track service reads a whole sector's worth from the table's start.
constexpr uint16_t FORMAT_TABLE_BYTES = 512;

struct FormatSectorTable {
    SectorSlot slot[TABLE_SLOTS];
    uint8_t unused[FORMAT_TABLE_BYTES - TABLE_SLOTS * sizeof(SectorSlot)];
};
static_assert(sizeof(FormatSectorTable) == FORMAT_TABLE_BYTES, "one sector's worth");

extern FormatSectorTable format_sector_table;

constexpr uint8_t NO_FLAGGED_SLOT = 0xFF;
// The slot of the first handed-over entry for this track, if it lies on the track.
uint8_t listed_defect_slot(uint16_t cylinder, uint8_t head);
