// The format utility's start, its main menu and Change Drive Number, by their screens.
#include <gtest/gtest.h>

#include "tests/scenario/formatter_support.h"

using namespace formatter_scenario;

namespace {

// The key script is empty, so the run ends with status WAITING at the first point where the
// program wants a key: the main menu, drawn and untouched.
TEST(FormatterScreens, MainMenuOverTheTitleForDrive1)
{
    const RunResult run = run_formatter(ONE_DRIVE, "");
    EXPECT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/main_menu_drive1.screen");
}

TEST(FormatterScreens, TwoDrivesStartOnDrive2)
{
    const RunResult run = run_formatter(BUILT_IN, "");
    EXPECT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/main_menu_drive2.screen");
}

// With three drives the program starts on Drive 1, while with two it starts on Drive 2. In the
// script "42", 4 opens the drive menu and 2 picks its second disk.
TEST(FormatterScreens, ThreeDrivesStartOnDrive1AndOfferTheFirstTwo)
{
    const std::vector<std::string> three = {"--disk=sim:small", "--disk=sim:small",
                                            "--disk=sim:small,family"};
    EXPECT_TRUE(run_formatter(three, "").screen.contains("Main Menu               Drive 1"));
    EXPECT_TRUE(run_formatter(three, "4").screen.contains(" Second fixed disk"));
    const RunResult second = run_formatter(three, "42");
    EXPECT_TRUE(second.screen.contains("Main Menu               Drive 2"));
    const Trace queries = records_of(second.trace, "int13", 0xAA);
    // One AAh query comes from the start and one from the choice. The count is asserted first
    // because the next line reads index 1.
    ASSERT_EQ(queries.size(), 2u);
    // The BIOS numbers fixed disks from 80h, so the second disk is 81h.
    EXPECT_EQ(queries[1].arg("dl"), 0x81u);
}

TEST(FormatterScreens, MainMenuOnMonochrome)
{
    std::vector<std::string> args = ONE_DRIVE;
    args.push_back("--mono");
    const RunResult run = run_formatter(args, "");
    EXPECT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/main_menu_mono.screen");
}

// Counts how often the menu was opened by its memory requests: DOS function 48h takes the size in
// BX in 16-byte paragraphs. 3Dh is 61 paragraphs or 976 bytes, room for 38 × 12 cells of two
// bytes, 912 in all. The match rests on size alone, so a menu of other dimensions needs another
// number here.
size_t main_menu_openings(const Trace& trace)
{
    size_t openings = 0;
    for (const TraceRecord& request : records_of(trace, "int21", 0x48)) {
        openings += request.arg("bx") == 0x3D; // main_menu's area: 38 × 12 cells
    }
    return openings;
}

TEST(FormatterMenu, BarMovesAndChoices)
{
    // On one drive, option 4 shows one_drive_window, which Enter or Esc closes.
    struct {
        const char* keys;
        int bar;
        size_t openings; // of main_menu: one more after each choice
    } const cases[] = {
        {"", 1, 1},
        {"{Up}", 4, 1},
        {"{Up}{Down}", 1, 1},
        {"{Down}{Down}{Down}", 4, 1},
        {"{Down}{Down}{Down}{Down}", 1, 1},
        {"0", 1, 1},
        {"5", 1, 1},
        {"9", 1, 1},
        {"x{Left}{Tab} {PgDn}", 1, 1},
        {"4{Enter}", 4, 2},
        {"{Up}{Enter}{Enter}", 4, 2},
        {"{Up}{F1}{Esc}", 4, 2},
        {"4{Esc}{Up}", 3, 2},
        {"4{Enter}4{Enter}{Down}", 1, 3},
    };
    // For "4{Enter}4{Enter}{Down}" the menu opens once at the start and again after each closed
    // window, which makes 3, and Down then wraps the bar from item 4 to item 1. Keys that choose
    // nothing, such as 0, 5 or x, leave both numbers at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const RunResult run = run_formatter(ONE_DRIVE, c.keys);
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(bar_item(run.screen), c.bar);
        EXPECT_EQ(main_menu_openings(run.trace), c.openings);
        EXPECT_TRUE(run.screen.contains("Main Menu               Drive 1"));
    }
}

TEST(FormatterMenu, EveryFunctionKeyChoosesTheHighlightedItem)
{
    // Each of F1 to F10 on item 4 opens drive_menu, which Esc leaves again.
    std::string keys = "{Up}";
    // Up wraps the bar from item 1 to item 4 once, before the loop. Each later function key relies
    // on Esc having brought the bar back to item 4.
    for (int key = 1; key <= 10; ++key) {
        keys += "{F" + std::to_string(key) + "}{Esc}";
    }
    const RunResult run = run_formatter(BUILT_IN, keys);
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    size_t drive_menus = 0;
    for (const TraceRecord& request : records_of(run.trace, "int21", 0x48)) {
        drive_menus += request.arg("bx") == 0x21; // drive_menu's area: 34 × 7 cells
    }
    EXPECT_EQ(drive_menus, 10u);
    EXPECT_EQ(bar_item(run.screen), 4);
}

TEST(FormatterMenu, BarStaysOnTheOptionUsed)
{
    const RunResult run = run_formatter(ONE_DRIVE, "4{Enter}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/main_menu_after_option4.screen");
}

TEST(FormatterDrives, DriveMenuStartsOnTheSecondDisk)
{
    const RunResult run = run_formatter(BUILT_IN, "4");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/drive_menu.screen");
}

// Moving the bar in the drive menu changes nothing until a choice is made: "4{Up}{Esc}" keeps
// Drive 2 and the single query from the start. Choosing the drive already in use still queries it,
// so "42" gives 2, and "4142" gives 1 + 1 + 1 = 3.
TEST(FormatterDrives, ChoosingAndEscaping)
{
    struct {
        const char* keys;
        const char* header;
        int bar;               // main_menu's
        size_t geometry_calls; // AAh queries: one at start, one per drive chosen
    } const cases[] = {
        {"4{Esc}", "Drive 2", 4, 1},
        {"4{Up}{Esc}", "Drive 2", 4, 1},
        {"4{Up}{Enter}", "Drive 1", 4, 2},
        {"41", "Drive 1", 4, 2},
        {"4142", "Drive 2", 4, 3},
        {"42", "Drive 2", 4, 2},
        {"41{Up}{Up}{Down}{Down}", "Drive 1", 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const RunResult run = run_formatter(BUILT_IN, c.keys);
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_TRUE(run.screen.contains(std::string("Main Menu               ") + c.header));
        EXPECT_EQ(count_of(run.trace, "int13", 0xAA), c.geometry_calls);
        EXPECT_EQ(bar_item(run.screen), c.bar);
    }
}

// The drive menu first opens on item 2, so Up leads to item 1, and so does Down, by wrapping.
// Reopening it must show the bar there even though Esc chose no drive.
TEST(FormatterDrives, DriveMenuKeepsItsBarWhereItWasLeft)
{
    struct {
        const char* keys;
        int bar; // drive_menu's item under the bar (rows 10 and 11)
    } const cases[] = {
        {"4", 2},
        {"4{Up}{Esc}4", 1},
        {"41"
         "4",
         1},
        {"4{Down}{Esc}4", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const RunResult run = run_formatter(BUILT_IN, c.keys);
        ASSERT_TRUE(run.screen.contains(" Choose a hard disk:"));
        // Attribute 71h marks the highlighted row. If neither row has it the result is 0, which
        // matches no case and so fails the test.
        const int bar = run.screen.attrs[10][26] == 0x71 ? 1 : run.screen.attrs[11][26] == 0x71 ? 2 : 0;
        EXPECT_EQ(bar, c.bar);
    }
}

TEST(FormatterDrives, OnlyOneDrive)
{
    const RunResult window = run_formatter(ONE_DRIVE, "4");
    ASSERT_EQ(window.status, WAITING) << window.stderr_text;
    expect_screen(window, "formatter/one_drive.screen");

    // Both ways out must give the same screen as the menu test that closes this window with Enter;
    // the x before Esc is ignored.
    for (const char* keys : {"4{Enter}", "4x{Esc}"}) {
        SCOPED_TRACE(keys);
        const RunResult back = run_formatter(ONE_DRIVE, keys);
        ASSERT_EQ(back.status, WAITING) << back.stderr_text;
        expect_screen(back, "formatter/main_menu_after_option4.screen");
        // The one query is that of the start: with a single drive, option 4 does not ask for the
        // geometry again.
        EXPECT_EQ(count_of(back.trace, "int13", 0xAA), 1u);
    }
}

TEST(FormatterDrives, NoDrive)
{
    const RunResult window = run_formatter({"--no-disk"}, "");
    ASSERT_EQ(window.status, WAITING) << window.stderr_text;
    expect_screen(window, "formatter/no_drives.screen");

    // Closing the window ends the program with its own exit status instead of leaving it waiting
    // at a menu, and the trace must hold no int13 call at all.
    for (const char* keys : {"{Enter}", "a{Esc}"}) {
        SCOPED_TRACE(keys);
        const RunResult end = run_formatter({"--no-disk"}, keys);
        EXPECT_EQ(end.status, NO_FIXED_DISK);
        expect_screen(end, "formatter/dos_prompt.screen");
        EXPECT_EQ(count_of(end.trace, "int13"), 0u);
        EXPECT_EQ(count_of(end.trace, "vec"), 0u);
    }
}

} // namespace
