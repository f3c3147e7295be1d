// Windows, menus and prompts on the emulated PC, in this process.
#include <gtest/gtest.h>

#include "common/keyboard.h"
#include "common/screen.h"
#include "formatter/defects/defects.h"
#include "formatter/passes/passes.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/private/menu.h"
#include "formatter/windows/private/window_stack.h"
#include "formatter/windows/windows.h"
#include "host/pc/pc.h"
#include "tests/formatter/pc_support.h"

using formatter_test::current_screen;
using formatter_test::Machine;
using formatter_test::start_pc;

namespace {

const std::vector<std::string> ONE_DRIVE = {"sim:small,family"};

// start_pc clears window_system and the display values, so it has to come before the window setup,
// not after it.
void start_windows(const Machine& machine)
{
    start_pc(machine);
    init_windows(screen_setup);
    choose_base_attr();
}

// main_menu: rows 8 to 18, columns 23 to 57; item i on row 10 + i.
void expect_menu_attributes(const Screen& screen, uint8_t normal, uint8_t bright_row, uint8_t bright)
{
    for (int row = 8; row <= 18; ++row) {
        for (int column = 23; column <= 57; ++column) {
            // The brightness covers the interior only: columns 23 and 57 of the chosen row keep
            // the normal attribute. Passing a bright_row outside 8 to 18 asks for one attribute
            // throughout.
            const bool interior_of_bright_row = row == bright_row && column >= 24 && column <= 56;
            ASSERT_EQ(screen.attrs[row][column], interior_of_bright_row ? bright : normal)
                << "row " << row << " column " << column;
        }
    }
    // The shadow is not dimmed.
    EXPECT_EQ(screen.attrs[9][58], 0x07);
    // The shadow is shifted one row down and two columns right, so its far corner is at row 19,
    // column 59 for a window that ends at row 18, column 57.
    EXPECT_EQ(screen.attrs[19][59], 0x07);
}

TEST(Menu, AChoiceDimsTheWindowButTheChosenItem)
{
    // start_pc set current_item to 0 and the menu opens on item 1, so a single Down reaches item
    // 2.
    start_windows({ONE_DRIVE, "{Down}{Enter}"});
    EXPECT_EQ(open_window(main_menu), 2);
    EXPECT_EQ(main_menu.current_item, 2);
    // Item 2 is on row 10 + 2 = 12. Dimming drops the intensity bit, 5Fh to 57h, while the chosen
    // item keeps 5Fh.
    expect_menu_attributes(current_screen(), 0x57, 12, 0x5F);
}

TEST(Menu, MonochromeDimsToGrey)
{
    // A digit chooses its item at once, so the script needs no Enter.
    start_windows({ONE_DRIVE, "3", true});
    EXPECT_EQ(open_window(main_menu), 3);
    expect_menu_attributes(current_screen(), 0x07, 13, 0x0F);
}

TEST(Menu, EscKeepsTheColoursAndTheItemForTheNextOpening)
{
    start_windows({ONE_DRIVE, "{Down}{Down}{Esc}{Enter}"});
    // The rest of the script, Enter, stays in the keyboard for the second opening, which must
    // therefore start on item 3 to return 3.
    EXPECT_EQ(open_window(main_menu), MENU_ESCAPED);
    EXPECT_EQ(main_menu.current_item, 3);
    // Row 0 is no row of the menu, so this demands 5Fh in every cell of it.
    expect_menu_attributes(current_screen(), 0x5F, 0, 0);
    // Esc ends the choice but leaves the window on the screen, so it is closed here before the
    // same record is opened again.
    close_window();
    EXPECT_EQ(open_window(main_menu), 3);
}

TEST(Menu, KeyMapTestsTheCharacterBeforeTheScanCode)
{
    // A key word holds the scan code in the high byte and the character in the low byte. 4838h and
    // 4800h share scan code 48h, but the first carries the character '8' and is a digit, while the
    // second has no character and is read as Up. Testing the scan code first would turn both into
    // Up.
    struct {
        uint16_t key;
        bool used;
        MenuKeyKind kind;
        uint8_t number;
    } const cases[] = {
        {0x0231, true, MENU_KEY_DIGIT, 1},    {0x0B30, true, MENU_KEY_DIGIT, 0},
        {0x4F31, true, MENU_KEY_DIGIT, 1}, // keypad 1 with Num Lock
        {0x4838, true, MENU_KEY_DIGIT, 8}, // keypad Up with Num Lock gives '8'
        {0x3B00, true, MENU_KEY_FUNCTION, 1}, {0x4400, true, MENU_KEY_FUNCTION, 10},
        {0x011B, true, MENU_KEY_ESC, 0},      {0x1C0D, true, MENU_KEY_ENTER, 0},
        {0x4800, true, MENU_KEY_UP, 0},       {0x5000, true, MENU_KEY_DOWN, 0},
        {0x3920, false, MENU_KEY_ESC, 0}, // blank
        {0x8500, false, MENU_KEY_ESC, 0}, // F11
        {0x4B00, false, MENU_KEY_ESC, 0}, // Left
        {0x0F09, false, MENU_KEY_ESC, 0}, // Tab
    };
    for (const auto& c : cases) {
        MenuKey mapped{};
        ASSERT_EQ(map_menu_key(c.key, mapped), c.used) << std::hex << c.key;
        // For a key the menu does not use, only the return value counts, and kind and number are
        // not compared.
        if (c.used) {
            EXPECT_EQ(mapped.kind, c.kind) << std::hex << c.key;
            EXPECT_EQ(mapped.number, c.number) << std::hex << c.key;
        }
    }
}

TEST(Prompts, WaitEnterOrEscTakesEveryOtherKey)
{
    // The first wait drops a, 1, Up and F1 and ends at Enter, the second drops x and ends at Esc.
    // The long delay holds z back, so an empty keyboard afterwards shows that neither wait took
    // more than it needed.
    start_pc({ONE_DRIVE, "a1{Up}{F1}{Enter}x{Esc}{ms:1000000}z"});
    EXPECT_FALSE(wait_enter_or_esc());
    EXPECT_TRUE(wait_enter_or_esc());
    EXPECT_FALSE(key_status().waiting);
}

TEST(Prompts, EscapePressedNeverWaits)
{
    // One call takes one key, so x uses up the first call and Esc is seen by the second. The third
    // finds no key and must return at once.
    start_pc({ONE_DRIVE, "x{Esc}{ms:1000000}z"});
    EXPECT_FALSE(escape_pressed()); // takes and drops x
    EXPECT_TRUE(escape_pressed());
    EXPECT_FALSE(escape_pressed()); // z is still held back
}

TEST(Windows, RelativeWindowOpensFromTheCurrentOriginAndGivesItBack)
{
    start_windows({ONE_DRIVE, ""});
    const Screen before = current_screen();
    (void)open_window(defect_list_window);
    EXPECT_EQ(window_system.origin_column, 10);
    EXPECT_EQ(window_system.origin_row, 9);
    (void)open_window(out_of_range_window);
    // The second window is placed from the first one's origin, 15 columns right and 10 rows down:
    // 10 + 15 = 25 and 9 + 10 = 19.
    EXPECT_EQ(window_system.origin_column, 25);
    EXPECT_EQ(window_system.origin_row, 19);
    const Screen shown = current_screen();
    // cell() puts the attribute in the high byte, so this is the solid block DBh in 4Fh. The two
    // corners checked make the window 5 rows by 30 columns.
    EXPECT_EQ(shown.cell(19, 25), 0x4FDB);
    EXPECT_EQ(shown.cell(23, 54), 0x4FDB);
    EXPECT_EQ(shown.find_column(20, "Parameter out of range,"), 28);
    close_window();
    EXPECT_EQ(window_system.origin_column, 10);
    EXPECT_EQ(window_system.origin_row, 9);
    close_window();
    // Closing both windows must bring back the text and attributes from before. The cursor is left
    // out by has_cursor = false.
    EXPECT_EQ(screen_diff(ScreenFixture{before, false}, current_screen()), "");
}

TEST(Windows, DrawingWithoutShowingRevealsTheWholeScreenNext)
{
    start_windows({ONE_DRIVE, ""});
    // A copy is opened because start_pc would not restore a changed flags field, and later tests
    // would get the altered record.
    WindowRecord hidden = one_drive_window;
    hidden.flags = 0;
    const uint8_t open_before = window_system.stack.count;
    (void)open_window(hidden);
    // The window was drawn but not put on the stack, so it must not be closed. Its drawing stays
    // out of sight until the next shown window reveals the whole screen.
    EXPECT_EQ(window_system.stack.count, open_before);
    EXPECT_EQ(window_system.reveal_whole_screen, 1);
    EXPECT_FALSE(current_screen().contains("Press Esc to exit"));

    (void)open_window(formatting_window);
    EXPECT_EQ(window_system.reveal_whole_screen, 0);
    const Screen shown = current_screen();
    EXPECT_TRUE(shown.contains("Press Esc to exit")); // the row above formatting_window
    EXPECT_TRUE(shown.contains("Formatting"));
    // The saved area was the whole screen too.
    EXPECT_EQ(saved_area_header(window_system.stack.entries[window_system.stack.count - 1].saved_area).width,
              80);
}

TEST(Windows, DisplayModeOtherThanColourTextIsSetTo3)
{
    start_pc({ONE_DRIVE, ""});
    // Address 449h is the BIOS's current video mode. It is changed after the PC has started and
    // before init_windows, which looks at it.
    host::poke8(0x449, 0x02); // 80 × 25 grey text, as some BIOSes leave it
    init_windows(screen_setup);
    EXPECT_EQ(host::peek8(0x449), 0x03);
    EXPECT_EQ(window_system.colour_mask, 0xFF);
    EXPECT_TRUE(current_screen().contains("IDE Hard Disk Series Format ver 1.01"));
}

// One window more than the stack holds ends the program as a refused block does.
TEST(WindowsDeathTest, OneWindowBeyondTheStackEndsWithTheMemoryMessage)
{
    // The death test runs in a child process whose memory is lost when it exits, so the trace goes
    // to a file that the parent can read afterwards.
    const std::string trace = scratch_directory() + "/stack.trace";
    EXPECT_EXIT(
        {
            start_windows({ONE_DRIVE, "", false, false, 512, trace});
            for (int window = 1; window <= WINDOW_STACK_SIZE; ++window) {
                (void)open_window(drive_size_window);
            }
        },
        ::testing::ExitedWithCode(1), "");
    const Trace records = parse_trace(formatter_test::read_text_file(trace));
    // The title window already takes one stack entry, so the last pass of the loop is the one too
    // many. It is turned away before any memory is asked for, which is why the count stops at the
    // 23 windows that fit.
    EXPECT_EQ(count_of(records, "int21", 0x48), 1u + WINDOW_STACK_SIZE); // the image, then 23 windows
    const Trace prints = records_of(records, "int21", 0x09);
    // The message must be printed once, and this also keeps the next line from indexing an empty
    // trace.
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].text, "\r\nThere is a memory allocation error.\r\n");
}

} // namespace
