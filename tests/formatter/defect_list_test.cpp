// The defect list's counter rules and the moves of a delete.
#include <gtest/gtest.h>

#include "formatter/defects/defect_list.h"
#include "formatter/defects/state.h"

namespace {

// Rows count from 0, so current_row equal to entry_count means the open row after the last entry.
// In {3, 1, 2} the two rows below are entry 2 and the open row 3; in {3, 2, 0} the last entry is
// incomplete and the way down is still shut.
struct Counters {
    uint8_t entry_count;
    uint8_t current_row;
    uint8_t rows_below;
};

bool operator==(const Counters& a, const Counters& b)
{
    return a.entry_count == b.entry_count && a.current_row == b.current_row && a.rows_below == b.rows_below;
}

std::ostream& operator<<(std::ostream& out, const Counters& c)
{
    // The unary plus promotes the uint8_t to int; without it the stream would print a character.
    return out << "{entries " << +c.entry_count << ", row " << +c.current_row << ", below " << +c.rows_below
               << "}";
}

// Writes the counters directly, past the list's own rules, so that a test can start in any state.
// The tables and format_entry_count stay as they were.
void set_counters(Counters c)
{
    defect_list.entry_count = c.entry_count;
    defect_list.current_row = c.current_row;
    defect_list.rows_below = c.rows_below;
}

Counters counters()
{
    return Counters{defect_list.entry_count, defect_list.current_row, defect_list.rows_below};
}

// Slot i holds (100 + i, i, 1000 + i) for every slot.
void fill_numbered_slots()
{
    // No value repeats within a table, so a value read after a delete tells which slot it came
    // from: cylinder 103 came from slot 3.
    for (uint16_t slot = 0; slot < DEFECT_SLOTS; ++slot) {
        defect_list.cylinder[slot] = (uint16_t)(100 + slot);
        defect_list.head[slot] = slot;
        defect_list.bfi[slot] = (uint16_t)(1000 + slot);
    }
}

enum Operation { NOTE_CYLINDER, NOTE_HEAD, NOTE_BFI, ADVANCE, UP, DOWN, DELETE, STORE_FOUND };

struct CounterCase {
    const char* what;
    Counters before;
    Operation operation;
    Counters after;
    bool result; // for the operations that report one
};

// Typing an entry at row 2 runs {2, 2, 0}, then {3, 2, 0} on the first accepted field, then {3, 2,
// 1} on the BFI. Deleting the incomplete last entry keeps row 2, which thereby becomes the open
// row of a list of 2. The counters are uint8_t, so at 255 one more increment would give 0.
const CounterCase COUNTER_CASES[] = {
    {"cylinder into the open row makes it an entry", {2, 2, 0}, NOTE_CYLINDER, {3, 2, 0}, true},
    {"head into the open row makes it an entry", {0, 0, 0}, NOTE_HEAD, {1, 0, 0}, true},
    {"BFI into the open row also opens the way down", {2, 2, 0}, NOTE_BFI, {3, 2, 1}, true},
    {"BFI completing the last entry opens the way down", {3, 2, 0}, NOTE_BFI, {3, 2, 1}, true},
    {"head of the last entry changes nothing", {3, 2, 0}, NOTE_HEAD, {3, 2, 0}, true},
    {"BFI of an earlier entry changes nothing", {3, 1, 2}, NOTE_BFI, {3, 1, 2}, true},
    {"BFI of the last entry with the way already open", {3, 2, 1}, NOTE_BFI, {3, 2, 1}, true},
    {"advance from the completed last entry", {3, 2, 1}, ADVANCE, {3, 3, 0}, true},
    {"advance never takes rows_below below 0", {3, 3, 0}, ADVANCE, {3, 4, 0}, true},
    {"up from row 0 does nothing", {3, 0, 3}, UP, {3, 0, 3}, false},
    {"up", {3, 3, 0}, UP, {3, 2, 1}, true},
    {"down with nothing below does nothing", {3, 3, 0}, DOWN, {3, 3, 0}, false},
    {"down", {3, 1, 2}, DOWN, {3, 2, 1}, true},
    {"delete on an empty list", {0, 0, 0}, DELETE, {0, 0, 0}, false},
    {"delete on the open row", {3, 3, 0}, DELETE, {3, 3, 0}, false},
    {"delete the only entry", {1, 0, 1}, DELETE, {0, 0, 0}, true},
    {"delete the incomplete last entry", {3, 2, 0}, DELETE, {2, 2, 0}, true},
    {"delete in the middle", {5, 2, 3}, DELETE, {4, 2, 2}, true},
    {"a found defect is appended", {4, 4, 0}, STORE_FOUND, {5, 5, 0}, true},
    // The largest list the editor admits: one more neither counts nor wraps to 0.
    {"the open row of a full list stays uncounted", {255, 255, 0}, NOTE_CYLINDER, {255, 255, 0}, true},
    {"BFI into the open row of a full list", {255, 255, 0}, NOTE_BFI, {255, 255, 0}, true},
    {"a found defect beyond a full list is dropped", {255, 255, 0}, STORE_FOUND, {255, 255, 0}, true},
    {"the 255th entry is admitted", {254, 254, 0}, NOTE_CYLINDER, {255, 254, 0}, true},
};

TEST(DefectList, CounterRules)
{
    for (const CounterCase& c : COUNTER_CASES) {
        SCOPED_TRACE(c.what);
        // Clearing empties the tables but not the counters; those of the previous case go away
        // because set_counters overwrites all three.
        clear_defect_list();
        set_counters(c.before);
        // Operations whose outcome is not captured below leave this true, so their table rows must
        // say true.
        bool result = true;
        switch (c.operation) {
        case NOTE_CYLINDER:
            note_field_accepted(DEFECT_CYLINDER);
            break;
        case NOTE_HEAD:
            note_field_accepted(DEFECT_HEAD);
            break;
        case NOTE_BFI:
            note_field_accepted(DEFECT_BFI);
            break;
        case ADVANCE:
            advance_row();
            break;
        case UP:
            result = move_up();
            break;
        case DOWN:
            result = move_down();
            break;
        case DELETE:
            result = delete_current_entry();
            break;
        case STORE_FOUND:
            store_found_defect(7, 1, 613);
            break;
        }
        EXPECT_EQ(counters(), c.after);
        EXPECT_EQ(result, c.result);
    }
}

TEST(DefectList, ClearEmptiesEveryFieldAndResetLeavesTheFormatCount)
{
    fill_numbered_slots();
    set_counters({9, 4, 5});
    defect_list.format_entry_count = 9;
    clear_defect_list();
    // Emptying the fields leaves the counters alone, so starting a new list takes both calls,
    // clear_defect_list and reset_defect_counters.
    EXPECT_EQ(counters(), (Counters{9, 4, 5}));
    for (uint16_t slot = 0; slot < DEFECT_SLOTS; ++slot) {
        ASSERT_EQ(defect_list.cylinder[slot], EMPTY_FIELD) << slot;
        ASSERT_EQ(defect_list.head[slot], EMPTY_FIELD) << slot;
        ASSERT_EQ(defect_list.bfi[slot], EMPTY_FIELD) << slot;
    }
    reset_defect_counters();
    EXPECT_EQ(counters(), (Counters{0, 0, 0}));
    EXPECT_EQ(defect_list.format_entry_count, 9);
}

TEST(DefectList, TypingOneEntryThenFindingDefects)
{
    clear_defect_list();
    reset_defect_counters();
    for (DefectField field : {DEFECT_CYLINDER, DEFECT_HEAD, DEFECT_BFI}) {
        // The value goes into the table first; note_field_accepted is told only the field and
        // works on the current row. The counters go {0, 0, 0}, {1, 0, 0}, unchanged for the head,
        // {1, 0, 1}, and advance_row makes them {1, 1, 0}.
        defect_field(field, defect_list.current_row) = 5;
        note_field_accepted(field);
    }
    advance_row();
    EXPECT_EQ(counters(), (Counters{1, 1, 0}));

    // Only the counters are reset here, so the typed 5s are still in slot 0 until the first found
    // defect overwrites them.
    reset_defect_counters();
    store_found_defect(10, 2, found_defect_bfi(5));
    store_found_defect(11, 0, found_defect_bfi(1));
    EXPECT_EQ(counters(), (Counters{2, 2, 0}));
    EXPECT_EQ(defect_list.cylinder[1], 11);
    // Sector 5 gives 4 × 612 + 1 = 2449, and sector 1 gives 1.
    EXPECT_EQ(defect_list.bfi[0], 2449);
    EXPECT_EQ(defect_list.bfi[1], 1);
}

TEST(DefectList, DeleteClosesTheGapAndMovesTheOpenRow)
{
    fill_numbered_slots();
    // With 5 entries the delete moves 6 slots: 3 to 8 go down to 2 to 7. Slot 5, the open row, is
    // among them, so a half-typed entry is kept.
    set_counters({5, 2, 2});
    ASSERT_TRUE(delete_current_entry());
    // Former entries 3 and 4 in slots 2 and 3, the former open row in slot 4.
    EXPECT_EQ(defect_list.cylinder[2], 103);
    EXPECT_EQ(defect_list.head[3], 4);
    EXPECT_EQ(defect_list.bfi[4], 1005);
    EXPECT_EQ(defect_list.cylinder[1], 101);
    // entry_count + 1 slots move: slot 8 moved to 7, slot 9 is left alone.
    EXPECT_EQ(defect_list.cylinder[7], 108);
    // The move copies and does not clear its source, so slots 7 and 8 both hold 108.
    EXPECT_EQ(defect_list.cylinder[8], 108);
}

TEST(DefectList, DeleteThatReachesTheEndOfTheTables)
{
    fill_numbered_slots();
    // 256 slots from row 250 would run to slot 505, past the last one, 499. Nothing lies beyond it
    // to move down, so slot 499 becomes empty in all three tables instead of keeping its old
    // value.
    set_counters({255, 250, 5});
    ASSERT_TRUE(delete_current_entry());
    EXPECT_EQ(defect_list.cylinder[250], 351);
    EXPECT_EQ(defect_list.head[498], 499);
    EXPECT_EQ(defect_list.cylinder[499], EMPTY_FIELD);
    EXPECT_EQ(defect_list.head[499], EMPTY_FIELD);
    EXPECT_EQ(defect_list.bfi[499], EMPTY_FIELD);
    EXPECT_EQ(counters(), (Counters{254, 250, 4}));
}

TEST(DefectList, FieldLimitsAdmitTheLimitItself)
{
    // The limits are set by hand, so this test needs no drive. The BFI limit is 17 × 613 = 10421,
    // and each limit is itself a valid value.
    formatter.field_limit[DEFECT_CYLINDER] = 615;
    formatter.field_limit[DEFECT_HEAD] = 4;
    formatter.field_limit[DEFECT_BFI] = 17 * BFI_BYTES_PER_SECTOR;
    struct {
        DefectField field;
        // 32 bits wide because 99999 does not fit in 16.
        uint32_t value;
        bool valid;
    } const cases[] = {
        {DEFECT_CYLINDER, 615, true}, {DEFECT_CYLINDER, 616, false}, {DEFECT_HEAD, 4, true},
        {DEFECT_HEAD, 5, false},      {DEFECT_BFI, 10421, true},     {DEFECT_BFI, 10422, false},
        {DEFECT_BFI, 99999, false},   {DEFECT_CYLINDER, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field_value_valid(c.field, c.value), c.valid)
            << "field " << +c.field << " value " << c.value;
    }
}

TEST(DefectList, SectorSlotsOfBfiValues)
{
    // The expected slots count from 0 and fit whole steps of 612: 611 is still in slot 0, 612
    // starts slot 1, and 1300 lies in slot 2, which starts at 1224. A found defect in sector 17
    // has BFI 16 × 612 + 1 = 9793 and so falls in slot 16.
    EXPECT_EQ(bfi_sector_slot(611), 0);
    EXPECT_EQ(bfi_sector_slot(612), 1);
    EXPECT_EQ(bfi_sector_slot(1300), 2);
    EXPECT_EQ(found_defect_bfi(1), 1);
    EXPECT_EQ(found_defect_bfi(17), 9793);
    EXPECT_EQ(bfi_sector_slot(found_defect_bfi(17)), 16);
}

} // namespace
