// The defect list entry editor: the keys of a field, what leaving a field does,
// the range check, and the list it leaves for the format and for the next time.
#include <gtest/gtest.h>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

// sim:small: cylinders up to 32, heads up to 2, BFI up to 17 × 613 = 10421.
RunResult edit(const std::string& keys)
{
    // The leading keys open the editor from the main menu, so the keys of a case begin in the
    // cylinder field of the open row.
    return run_formatter(drive(SMALL), "1{Enter}" + keys);
}

// Screen columns of the fields on the highlighted row (row 16).
constexpr int CYLINDER = 15;
constexpr int HEAD = 25;
constexpr int BFI = 33;

// One run of the editor: the keys typed after it opens, and the list and cursor they must leave.
// KEY_CASES and the out-of-range test both use it.
struct EditorCase {
    const char* what;
    std::string keys;
    std::vector<std::string> rows; // the ten list rows; the fifth is the highlighted one
    // The start column of the field plus the number of digits in it, so it checks both the field
    // and its text: HEAD + 3 = 28 after "123" in the head field.
    int cursor_column;
};

// Must be defined above KEY_CASES, as must the key strings below: objects at namespace scope in
// one file are initialised from top to bottom, and the table copies them.
const std::vector<std::string> EMPTY_ROWS(10, "");

// Builds the ten expected rows from the few that are not blank. The row number is used as an index
// without a check, so it must lie from 0 to 9; row 4 is the highlighted one.
std::vector<std::string> rows_with(std::vector<std::pair<int, std::string>> shown)
{
    std::vector<std::string> rows = EMPTY_ROWS;
    for (const auto& [line, text] : shown) {
        rows[line] = text;
    }
    return rows;
}

// Leaves one finished entry with the highlight on the open row below it, so the entry shows on row
// 3. One Up brings it to row 4.
const std::string ONE_ENTRY = "3{Enter}1{Enter}1300{Enter}";
const std::string TWO_ENTRIES = ONE_ENTRY + "5{Enter}0{Enter}20{Enter}";

// The highlight stays put and the list moves under it, which is why the same entry is expected on
// different rows. After TWO_ENTRIES, two Ups put the first entry on row 4 and the second on row 5.
// An empty field keeps its separating blank: "3  1300" has no head. In the case where Del steps
// left, Up and Tab reach the BFI of the first entry; Del brings in a row holding only cylinder 5,
// so the cursor falls back over two empty fields to column 16.
const EditorCase KEY_CASES[] = {
    {"the editor opens on the open row", "", EMPTY_ROWS, CYLINDER},
    {"Enter on an empty field stays", "{Enter}{Tab}{Right}", EMPTY_ROWS, CYLINDER},
    {"a cylinder makes the row an entry and goes to the head", "3{Enter}", rows_with({{4, "3"}}), HEAD},
    {"a finished entry moves up above the open row", ONE_ENTRY, rows_with({{3, "3 1 1300"}}), CYLINDER},
    {"Tab and Right accept too", "3{Tab}1{Right}1300{Tab}", rows_with({{3, "3 1 1300"}}), CYLINDER},
    {"0, 0, 0 is an entry", "0{Enter}0{Enter}0{Enter}", rows_with({{3, "0 0 0"}}), CYLINDER},
    {"007 is stored as 7", "007{Enter}{Left}", rows_with({{4, "7"}}), CYLINDER + 1},
    {"a fifth cylinder digit is ignored", "12345", rows_with({{4, "1234"}}), CYLINDER + 4},
    {"a fourth head digit is ignored", "1{Enter}1234", rows_with({{4, "1 123"}}), HEAD + 3},
    {"other keys are ignored", "1x{Home}{Ins} {F1}", rows_with({{4, "1"}}), CYLINDER + 1},
    {"Backspace erases the last digit", "123{Bksp}", rows_with({{4, "12"}}), CYLINDER + 2},
    {"Backspace on an empty text does nothing", "{Bksp}{Bksp}4", rows_with({{4, "4"}}), CYLINDER + 1},
    {"Backspace erases pre-filled digits", ONE_ENTRY + "{Up}{Bksp}", rows_with({{4, " 1 1300"}}), CYLINDER},
    {"the highest head and BFI are valid", "32{Enter}2{Enter}10421{Enter}", rows_with({{3, "32 2 10421"}}),
     CYLINDER},
    {"Left on the cylinder field stores it and stays", "5{Left}", rows_with({{4, "5"}}), CYLINDER + 1},
    {"Left stores and goes to the previous field", "3{Enter}1{Left}", rows_with({{4, "3 1"}}), CYLINDER + 1},
    {"an emptied head left with Left", ONE_ENTRY + "{Up}{Tab}{Bksp}{Left}", rows_with({{4, "3  1300"}}),
     CYLINDER + 1},
    {"Up on row 0 stores the field and stays", ONE_ENTRY + "{Up}{Bksp}9{Up}", rows_with({{4, "9 1 1300"}}),
     CYLINDER + 1},
    {"Up keeps the field", TWO_ENTRIES + "{Up}{Tab}{Up}", rows_with({{4, "3 1 1300"}, {5, "5 0 20"}}),
     HEAD + 1},
    {"PgUp moves like Up", TWO_ENTRIES + "{PgUp}{PgUp}", rows_with({{4, "3 1 1300"}, {5, "5 0 20"}}),
     CYLINDER + 1},
    {"Down is refused from an incomplete last entry", "3{Enter}1{Enter}12{Down}{PgDn}",
     rows_with({{4, "3 1 12"}}), BFI + 2},
    {"Down drops the typed text and steps left past empty fields", ONE_ENTRY + "{Up}{Tab}{Tab}99{Down}",
     rows_with({{3, "3 1 1300"}}), CYLINDER},
    {"PgDn moves like Down", TWO_ENTRIES + "{Up}{Up}{PgDn}", rows_with({{3, "3 1 1300"}, {4, "5 0 20"}}),
     CYLINDER + 1},
    {"Del closes the gap", TWO_ENTRIES + "{Up}{Up}{Del}", rows_with({{4, "5 0 20"}}), CYLINDER + 1},
    {"Del steps left past the empty fields of the row that moves in", ONE_ENTRY + "5{Enter}{Up}{Tab}{Del}",
     rows_with({{4, "5"}}), CYLINDER + 1},
    {"Del on the open row deletes nothing and drops the digits", ONE_ENTRY + "7{Del}",
     rows_with({{3, "3 1 1300"}}), CYLINDER},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of EditorCase. Without it the case would be printed as raw bytes.
void PrintTo(const EditorCase& c, std::ostream* out)
{
    *out << c.what;
}

// One run per case, so that the cases run side by side.
class EditorKeys : public testing::TestWithParam<EditorCase> {};

// Compares all ten rows, so an entry left behind or shown twice fails as well. No case in
// KEY_CASES may end with the range message on the screen; those belong in the test below.
TEST_P(EditorKeys, KeysAndExits)
{
    const EditorCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const RunResult run = edit(c.keys);
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    EXPECT_EQ(list_rows(run.screen), c.rows);
    EXPECT_EQ(run.screen.cursor_row, HIGHLIGHTED_ROW);
    EXPECT_EQ(run.screen.cursor_column, c.cursor_column);
    EXPECT_FALSE(run.screen.contains("Parameter out of range"));
}

// By default the tests are numbered by position in the table, so a case inserted in the middle
// renames the ones after it.
INSTANTIATE_TEST_SUITE_P(DefectEditor, EditorKeys, testing::ValuesIn(KEY_CASES));

// The first run stops with the message window open and compares the whole screen. The other runs
// add one key that closes it, then check that the refused text is gone while the fields accepted
// before it remain.
TEST(DefectEditor, AValueOutOfRangeIsRefusedAndEmptied)
{
    const RunResult shown = edit(ONE_ENTRY + "33{Enter}");
    ASSERT_EQ(shown.status, WAITING) << shown.stderr_text;
    expect_screen(shown, "formatter/editor_out_of_range.screen");

    // In each case the last key only dismisses the window; the key before it is the one that tries
    // to leave the field. Left therefore stays in the head field after a refused 5, but Up still
    // goes to the entry above, where the head holds one digit and the cursor stands at HEAD + 1.
    const EditorCase cases[] = {
        {"a cylinder above the figure", "33{Enter}{Enter}", EMPTY_ROWS, CYLINDER},
        {"Esc dismisses the window too", "33{Enter}{Esc}", EMPTY_ROWS, CYLINDER},
        {"a head above the number of heads", "1{Enter}3{Enter}{Enter}", rows_with({{4, "1"}}), HEAD},
        {"999 heads", "1{Enter}999{Tab}{Enter}", rows_with({{4, "1"}}), HEAD},
        {"a BFI one above the limit", "1{Enter}1{Enter}10422{Enter}{Enter}", rows_with({{4, "1 1"}}), BFI},
        {"a BFI of 99999", "1{Enter}1{Enter}99999{Right}{Enter}", rows_with({{4, "1 1"}}), BFI},
        {"Left stays in the field", "3{Enter}5{Left}{Enter}", rows_with({{4, "3"}}), HEAD},
        {"Up still moves up", ONE_ENTRY + "9{Enter}9{Up}{Enter}", rows_with({{4, "3 1 1300"}, {5, "9"}}),
         HEAD + 1},
    };
    for (const EditorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = edit(c.keys);
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(list_rows(run.screen), c.rows);
        EXPECT_EQ(run.screen.cursor_column, c.cursor_column);
        // Shows that the window was really taken down and that the emptied field did not raise it
        // again.
        EXPECT_FALSE(run.screen.contains("Parameter out of range"));
    }
}

// Enters seven different entries, all within the drive's limits; the last is 24 0 6001. Three Ups
// from the open row highlight the fifth, 16 1 4001, with four entries above it and two below, and
// Tab moves on to its head.
TEST(DefectEditor, EntriesShownAroundTheHighlightedRow)
{
    std::string keys;
    for (int entry = 0; entry < 7; ++entry) {
        keys += std::to_string(entry * 4) + "{Enter}" + std::to_string(entry % 3) + "{Enter}" +
                std::to_string(entry * 1000 + 1) + "{Enter}";
    }
    const RunResult run = edit(keys + "{Up}{Up}{Up}{Tab}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/editor_entries.screen");
}

// Uses the same three entries twice, the last without a BFI: once left with Esc and opened again,
// once handed to the format with F10.
TEST(DefectEditor, F10HandsOverTheEntriesAndEscKeepsThem)
{
    // The row whose BFI was not accepted still counts; the format takes the first three.
    const std::string entries = ONE_ENTRY + "5{Enter}0{Enter}20{Enter}" + "7{Enter}1{Enter}";
    const RunResult kept = edit(entries + "{Esc}{idle}1{Enter}");
    ASSERT_EQ(kept.status, WAITING) << kept.stderr_text;
    // The editor opens again on the unfinished third entry, not on an open row below it, so that
    // entry is on row 4 and the cursor stands behind its one-digit cylinder.
    EXPECT_EQ(list_rows(kept.screen), rows_with({{2, "3 1 1300"}, {3, "5 0 20"}, {4, "7 1"}}));
    EXPECT_EQ(kept.screen.cursor_column, CYLINDER + 1);
    // Neither leaving with Esc nor opening the editor again may format a track.
    EXPECT_EQ(count_of(kept.trace, "int13", 0x05), 0u);

    // Digits typed just before F10 are not stored.
    const RunResult formatted = edit(entries + "{Up}{Up}{Bksp}6{F10}");
    ASSERT_EQ(formatted.status, WAITING) << formatted.stderr_text;
    // The check inside the loop passes when nothing is flagged at all, so the total is needed to
    // show that both finished entries arrived. The entry on cylinder 7 has no BFI and must flag no
    // slot.
    size_t flagged = 0;
    for (const TraceRecord& call : records_of(formatted.trace, "int13", 0x05)) {
        const auto table = format_table(call);
        const DiskPlace place = place_of(call);
        for (size_t slot = 0; slot < table.size(); ++slot) {
            if (table[slot].first == 0x80) {
                ++flagged;
                EXPECT_TRUE((place.cylinder == 3 && place.head == 1 && slot == 2) ||
                            (place.cylinder == 5 && place.head == 0 && slot == 0))
                    << call.raw;
            }
        }
    }
    EXPECT_EQ(flagged, 2u);
}

} // namespace
