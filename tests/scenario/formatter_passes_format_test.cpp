// Low Level Format: the size box and the warning, the format pass with the
// listed defects flagged in the sector table, and the verify that follows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

const std::vector<std::string> MFM_DRIVE_1 = {"--disk=sim:mfm20"};

// Per track (cylinder × heads + head) the slot flagged bad, or -1.
std::vector<int> flagged_slots(const Trace& trace, unsigned heads, unsigned sectors)
{
    std::vector<int> flagged;
    for (const TraceRecord& call : records_of(trace, "int13", 0x05)) {
        const DiskPlace place = place_of(call);
        EXPECT_EQ(place.cylinder * heads + place.head, flagged.size()) << call.raw;
        EXPECT_EQ(place.sector, 1u);
        EXPECT_EQ(place.count, sectors);
        const auto table = format_table(call);
        EXPECT_EQ(table.size(), sectors) << call.raw;
        int slot = -1;
        for (size_t s = 0; s < table.size(); ++s) {
            EXPECT_EQ(table[s].second, s + 1) << call.raw;
            if (table[s].first == 0x80) {
                EXPECT_EQ(slot, -1) << "two slots flagged: " << call.raw;
                slot = (int)s;
            } else {
                EXPECT_EQ(table[s].first, 0x00) << call.raw;
            }
        }
        flagged.push_back(slot);
    }
    return flagged;
}

TEST(LowLevelFormat, SizeBoxAndWarningNameTheDrive)
{
    const RunResult warning = run_formatter(MFM_DRIVE_1, "1");
    ASSERT_EQ(warning.status, WAITING) << warning.stderr_text;
    expect_screen(warning, "formatter/format_warning.screen");
    EXPECT_EQ(warning.screen.find_column(8, "Drive 1 is a 21.4  MB"), 27);

    const RunResult editor = run_formatter(MFM_DRIVE_1, "1{Enter}");
    ASSERT_EQ(editor.status, WAITING) << editor.stderr_text;
    expect_screen(editor, "formatter/format_editor_empty.screen");
    EXPECT_EQ(editor.screen.find_column(8, "Drive 1 is a 21.4  MB"), 48);

    // The second drive of the built-in machine; the digit is bright on monochrome too.
    struct {
        std::vector<std::string> machine;
        const char* size_text;
        uint16_t warning_digit;
        uint16_t size_digit;
    } const cases[] = {
        {BUILT_IN, "Drive 2 is a 21.4  MB", 0x4F32, 0x1F32},
        {{"--disk=sim:mfm20", "--mono"}, "Drive 1 is a 21.4  MB", 0x0F31, 0x0F31},
    };
    for (const auto& c : cases) {
        const RunResult run = run_formatter(c.machine, "1");
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(run.screen.find_column(8, c.size_text), 27);
        EXPECT_EQ(run.screen.cell(18, 52), c.warning_digit);
        EXPECT_EQ(run.screen.cell(8, 33), c.size_digit);
        EXPECT_TRUE(run.screen.contains(" WARNING: All data on hard drive " +
                                        std::string(1, (char)c.warning_digit) + " will"));
    }
}

TEST(LowLevelFormat, EscAtTheWarningOrInTheEditorWritesNothing)
{
    for (const char* keys : {"1{Esc}", "1{Enter}{Esc}", "1{Enter}3{Enter}1{Enter}1300{Enter}{Esc}"}) {
        SCOPED_TRACE(keys);
        const RunResult run = run_formatter(drive(SMALL), keys);
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(bar_item(run.screen), 1);
        for (uint8_t function : {0x03, 0x04, 0x05}) {
            EXPECT_EQ(count_of(run.trace, "int13", function), 0u);
        }
        EXPECT_EQ(count_of(run.trace, "int21", 0x48), count_of(run.trace, "int21", 0x49) + 3);
    }
}

TEST(LowLevelFormat, EachListedTrackGetsItsSlotFlaggedAndTheVerifyFindsIt)
{
    const std::string entries = "3{Enter}1{Enter}1300{Enter}"   // slot 2 of (3, 1)
                                "3{Enter}1{Enter}20{Enter}"     // a second one on that track: not used
                                "6{Enter}1{Enter}10421{Enter}"  // past the last slot: nothing
                                "0{Enter}0{Enter}0{Enter}"      // slot 0 of the first track
                                "32{Enter}1{Enter}10403{Enter}" // the last slot of the last track
                                "5{Enter}0{Enter}";             // no BFI: nothing
    const RunResult run = run_formatter(drive(SMALL), "1{Enter}" + entries + "{F10}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const std::vector<int> flagged = flagged_slots(run.trace, SMALL_HEADS, SMALL_SECTORS);
    ASSERT_EQ(flagged.size(), SMALL_CYLINDERS * SMALL_HEADS);
    std::vector<int> expected(flagged.size(), -1);
    expected[0] = 0;
    expected[3 * 2 + 1] = 2;
    expected[32 * 2 + 1] = 16;
    EXPECT_EQ(flagged, expected);

    // The verify after the format finds the sectors laid down bad, and the browse shows them.
    for (const TraceRecord& verify : records_of(run.trace, "int13", 0x04)) {
        if (verify.result("cf") == 1) {
            EXPECT_EQ(verify.result("ah"), 0x0Au) << verify.raw;
        }
    }
    EXPECT_EQ(verifies_of(run.trace, SMALL_SECTORS), SMALL_CYLINDERS * SMALL_HEADS);
    expect_screen(run, "formatter/format_verified_browse.screen");
}

TEST(LowLevelFormat, AnEmptyListFormatsEverySectorGood)
{
    const RunResult run = run_formatter(drive(SMALL), "1{Enter}{F10}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const std::vector<int> flagged = flagged_slots(run.trace, SMALL_HEADS, SMALL_SECTORS);
    EXPECT_EQ(flagged, std::vector<int>(SMALL_CYLINDERS * SMALL_HEADS, -1));
    EXPECT_EQ(list_row(run.screen, 3), "");
    EXPECT_TRUE(run.screen.contains("Press ESC to Exit"));
}

TEST(LowLevelFormat, EscDuringTheFormatSkipsTheVerifyAndKeepsTheList)
{
    const std::string keys = "1{Enter}3{Enter}1{Enter}1300{Enter}{F10}{disk:5}{Esc}";
    const RunResult run = run_formatter(drive(SMALL), keys);
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    EXPECT_EQ(count_of(run.trace, "int13", 0x05), 5u);
    EXPECT_EQ(count_of(run.trace, "int13", 0x04), 0u);
    EXPECT_EQ(bar_item(run.screen), 1);

    // The next format's editor opens on the entry typed before.
    const RunResult again = run_formatter(drive(SMALL), keys + "{idle}1{Enter}");
    EXPECT_EQ(list_row(again.screen, 3), "3 1 1300");
    EXPECT_EQ(list_row(again.screen, 4), "");
}

TEST(LowLevelFormat, TheWalkEndsWithTheLastCylinderTenBitsCarry)
{
    // The maker's query gives 1025: cylinders 0 to 1023 are formatted, the last
    // that ten bits carry; cylinder 1024 would be sent as cylinder 0.
    const RunResult run = run_formatter(drive(SMALL, ",ext=1025,1,17"), "1{Enter}{F10}");
    const Trace formats = records_of(run.trace, "int13", 0x05);
    ASSERT_EQ(formats.size(), 1024u);
    EXPECT_EQ(formats[1023].arg("ch"), 0xFFu);
    EXPECT_EQ(formats[1023].arg("cl"), 0xC1u);
}

TEST(LowLevelFormat, ADefectListedOnCylinderZeroOfA1024CylinderDriveStaysFlagged)
{
    // 1024×16×63: the format flags slot 4 of C0/H0 once and never formats that
    // track again; the verify then finds the flagged sector and nothing past the end.
    const std::string report = scratch_directory() + "/ide504-report.json";
    const RunResult run = run_formatter({"--disk=sim:ide504", "--report=" + report},
                                        "1{Enter}0{Enter}0{Enter}2449{Enter}{F10}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const Trace formats = records_of(run.trace, "int13", 0x05);
    ASSERT_EQ(formats.size(), 1024u * 16);
    size_t first_track = 0;
    for (const TraceRecord& call : formats) {
        const DiskPlace place = place_of(call);
        if (place.cylinder == 0 && place.head == 0) {
            ++first_track;
            EXPECT_EQ(format_table(call)[4].first, 0x80) << call.raw;
        }
    }
    EXPECT_EQ(first_track, 1u);
    const Trace verifies = records_of(run.trace, "int13", 0x04);
    ASSERT_FALSE(verifies.empty());
    EXPECT_EQ(place_of(verifies.back()).cylinder, 1023u);
    EXPECT_EQ(list_row(run.screen, 3), "0 0 2449");
    EXPECT_EQ(list_row(run.screen, 2), "");
    // The report gives the cylinders the passes went over.
    std::ifstream file(report);
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(json.find("\"last_cylinder\": 1023"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"last_cylinder\": 1024"), std::string::npos) << json;
}

} // namespace
