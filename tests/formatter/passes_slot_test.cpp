// Which slot of a track the format flags, from the entries handed to it.
#include <gtest/gtest.h>

#include "formatter/defects/defect_list.h"
#include "formatter/defects/state.h"
#include "formatter/passes/private/format_pass.h"

namespace {

struct Entry {
    uint16_t cylinder;
    uint16_t head;
    uint16_t bfi;
};

// entries fills the list and its size becomes entry_count, while handed_over may be smaller. That
// gap lets a case show which of the two counts bounds the search.
struct SlotCase {
    const char* what;
    std::vector<Entry> entries;
    uint8_t handed_over; // format_entry_count
    uint8_t expected;    // for cylinder 100, head 2
};

constexpr uint16_t E = EMPTY_FIELD;

// The slot is the BFI divided by 612, rounded down: 1300 gives 2 and 700 gives 1. With 17 sectors
// per track the highest usable BFI is 16 * 612 + 611 = 10403, and 10404 would be slot 17, which
// does not exist. The first entry that matches the track decides, even when its own BFI yields no
// slot.
const SlotCase SLOT_CASES[] = {
    {"no entries", {}, 0, NO_FLAGGED_SLOT},
    {"1300 designates slot 2", {{100, 2, 1300}}, 1, 2},
    {"611 is still slot 0", {{100, 2, 611}}, 1, 0},
    {"612 is slot 1", {{100, 2, 612}}, 1, 1},
    {"the last slot of 17", {{100, 2, 16 * 612 + 611}}, 1, 16},
    {"a BFI past the last slot", {{100, 2, 17 * 612}}, 1, NO_FLAGGED_SLOT},
    {"an empty BFI", {{100, 2, E}}, 1, NO_FLAGGED_SLOT},
    {"another track", {{100, 1, 1300}, {101, 2, 1300}}, 2, NO_FLAGGED_SLOT},
    {"only the first entry of the track counts", {{100, 2, 20}, {100, 2, 1300}}, 2, 0},
    {"a first entry past the last slot hides a second", {{100, 2, E}, {100, 2, 1300}}, 2, NO_FLAGGED_SLOT},
    {"entries after the handed-over count are not consulted",
     {{5, 0, 0}, {100, 2, 1300}},
     1,
     NO_FLAGGED_SLOT},
    {"an empty cylinder never matches", {{E, 2, 1300}, {100, E, 1300}, {100, 2, 700}}, 3, 1},
};

TEST(FormatSlot, TheFirstHandedOverEntryOfTheTrack)
{
    for (const SlotCase& c : SLOT_CASES) {
        SCOPED_TRACE(c.what);
        // The list is a global shared by the cases, so it is rebuilt each time. Otherwise entries
        // of a longer case would remain behind a shorter one.
        defect_list = DefectList{};
        clear_defect_list();
        formatter.sectors_per_track = 17;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            defect_list.cylinder[i] = c.entries[i].cylinder;
            defect_list.head[i] = c.entries[i].head;
            defect_list.bfi[i] = c.entries[i].bfi;
        }
        defect_list.entry_count = (uint8_t)c.entries.size();
        // Set apart from entry_count: in the case with {5, 0, 0} first, two entries are listed but
        // one is handed over, so the match at index 1 must stay unseen.
        defect_list.format_entry_count = c.handed_over;
        EXPECT_EQ(listed_defect_slot(100, 2), c.expected);
    }
}

TEST(FormatSlot, TheTableNumbersEverySectorTheCylinderWordCanCarry)
{
    // A 63-sector track is laid down 1 to 63, and its last slot can be flagged.
    for (uint8_t slot = 0; slot < TABLE_SLOTS; ++slot) {
        // Slots count from 0 and sectors from 1, so slot 62 carries sector 63, the largest number
        // that fits the six sector bits of the cylinder word.
        EXPECT_EQ(format_sector_table.slot[slot].sector, slot + 1);
        EXPECT_EQ(format_sector_table.slot[slot].flag, GOOD_SECTOR);
    }
    defect_list = DefectList{};
    defect_list.cylinder[0] = 100;
    defect_list.head[0] = 2;
    // 62 * 612 + 1 is 37945, which still fits the 16-bit field and falls in slot 62, the last one
    // of a 63-sector track.
    defect_list.bfi[0] = 62 * 612 + 1;
    defect_list.entry_count = defect_list.format_entry_count = 1;
    formatter.sectors_per_track = 63;
    EXPECT_EQ(listed_defect_slot(100, 2), 62);
}

} // namespace
