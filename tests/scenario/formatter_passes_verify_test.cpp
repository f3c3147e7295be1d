// Verify Disk: the whole-track verifies, the defects pinned to a sector and shown
// in the list window, the browse, and the ends of a pass.
#include <gtest/gtest.h>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

std::string repeat(const std::string& key, int times)
{
    std::string keys;
    for (int i = 0; i < times; ++i) {
        keys += key;
    }
    return keys;
}

TEST(VerifyDisk, CleanDriveVerifiesEveryTrackOnceAndRecordsNothing)
{
    const RunResult run = run_formatter(drive(SMALL), "2");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const Trace verifies = records_of(run.trace, "int13", 0x04);
    ASSERT_EQ(verifies.size(), SMALL_CYLINDERS * SMALL_HEADS);
    for (size_t i = 0; i < verifies.size(); ++i) {
        const DiskPlace place = place_of(verifies[i]);
        EXPECT_EQ(place.cylinder, i / SMALL_HEADS);
        EXPECT_EQ(place.head, i % SMALL_HEADS);
        EXPECT_EQ(place.sector, 1u);
        EXPECT_EQ(place.count, SMALL_SECTORS);
    }
    EXPECT_EQ(count_of(run.trace, "int13", 0x02) + count_of(run.trace, "int13", 0x03) +
                  count_of(run.trace, "int13", 0x05),
              0u);
    expect_screen(run, "formatter/verify_clean_browse.screen");

    // Nothing to scroll to; Esc goes back to the menu with its bar on the option.
    const RunResult scrolled = run_formatter(drive(SMALL), "2{idle}{Up}{PgUp}{Down}{PgDn}x");
    expect_screen(scrolled, "formatter/verify_clean_browse.screen");
    const RunResult left = run_formatter(drive(SMALL), "2{idle}{Esc}");
    ASSERT_EQ(left.status, WAITING);
    EXPECT_EQ(bar_item(left.screen), 2);
    EXPECT_EQ(count_of(left.trace, "int21", 0x48), count_of(left.trace, "int21", 0x49) + 3);
}

TEST(VerifyDisk, BadSectorsAreRecordedAndBrowsable)
{
    const auto machine = drive(SMALL, ",bad=3/1/5+7/0/17+20/1/1");
    const RunResult run = run_formatter(machine, "2");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/verify_found_browse.screen");
    // Each failed track was pinned down from its first sector to the bad one.
    EXPECT_EQ(verifies_of(run.trace, SMALL_SECTORS), SMALL_CYLINDERS * SMALL_HEADS);
    EXPECT_EQ(verifies_of(run.trace, 1), 5u + 17u + 1u);

    struct {
        const char* keys;
        std::vector<std::string> rows;
    } const cases[] = {
        {"{Up}", {"", "", "3 1 2449", "7 0 9793", "20 1 1", "", "", "", "", ""}},
        {"{Up}{PgUp}{Up}", {"", "", "", "", "3 1 2449", "7 0 9793", "20 1 1", "", "", ""}},
        {"{Up}{Up}{Up}{Up}{PgUp}", {"", "", "", "", "3 1 2449", "7 0 9793", "20 1 1", "", "", ""}},
        {"{Up}{Up}{Up}{Down}{PgDn}{Down}{Down}",
         {"", "3 1 2449", "7 0 9793", "20 1 1", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const RunResult browsed = run_formatter(machine, std::string("2{idle}") + c.keys);
        ASSERT_EQ(browsed.status, WAITING);
        EXPECT_EQ(list_rows(browsed.screen), c.rows);
    }
}

TEST(VerifyDisk, HowAFailedTrackIsHandled)
{
    struct {
        const char* what;
        const char* drive;
        size_t whole_track_verifies;
        size_t single_verifies;
        std::string found; // the row above the open row in the browse
    } const cases[] = {
        {"seek failures are tried again", ",fault=verify:4/1/*:40:3", 66 + 3, 0, ""},
        {"a corrected error is ignored", ",fault=verify:4/1/*:11:1", 66, 0, ""},
        {"a bad sector flag", ",fault=verify:4/1/5:0A", 66, 5, "4 1 2449"},
        {"an uncorrectable sector", ",bad=4/1/5", 66, 5, "4 1 2449"},
        {"sector not found", ",fault=verify:4/1/5:04", 66, 5, "4 1 2449"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = run_formatter(drive(SMALL, c.drive), "2");
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(verifies_of(run.trace, SMALL_SECTORS), c.whole_track_verifies);
        EXPECT_EQ(verifies_of(run.trace, 1), c.single_verifies);
        EXPECT_EQ(list_row(run.screen, 3), c.found);
        EXPECT_EQ(list_row(run.screen, 2), "");
        // The browse, with no message on top.
        EXPECT_TRUE(run.screen.contains("Press ESC to Exit"));
        EXPECT_FALSE(run.screen.contains("WARNING"));
    }
    // The retries of one track follow each other and the pass goes on with the next head.
    const RunResult retried = run_formatter(drive(SMALL, ",fault=verify:4/1/*:40:3"), "2");
    const Trace verifies = records_of(retried.trace, "int13", 0x04);
    for (size_t i = 9; i <= 12; ++i) {
        EXPECT_EQ(place_of(verifies[i]).cylinder, 4u);
        EXPECT_EQ(place_of(verifies[i]).head, 1u);
    }
    EXPECT_EQ(place_of(verifies[13]).cylinder, 5u);
}

TEST(VerifyDisk, ATrackNoSectorCanBeBlamedForStopsThePassWithAMessage)
{
    // The track verify of cylinder 6, head 0 fails once; its sectors all pass alone.
    const auto machine = drive(SMALL, ",bad=3/1/5,fault=verify:6/0/1:10:1");
    const RunResult run = run_formatter(machine, "2");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/verify_stopped.screen");
    EXPECT_EQ(verifies_of(run.trace, SMALL_SECTORS), 13u);
    EXPECT_EQ(verifies_of(run.trace, 1), 5u + 17u);

    // Enter or Esc closes it; the pass went no further, and the browse shows what it found.
    for (const char* key : {"{Enter}", "{Esc}"}) {
        SCOPED_TRACE(key);
        const RunResult closed = run_formatter(machine, std::string("2{idle}") + key);
        ASSERT_EQ(closed.status, WAITING);
        EXPECT_EQ(verifies_of(closed.trace, SMALL_SECTORS), 13u);
        EXPECT_EQ(list_row(closed.screen, 3), "3 1 2449");
        EXPECT_EQ(list_row(closed.screen, 4), "");
        EXPECT_TRUE(closed.screen.contains("Press ESC to Exit"));
        EXPECT_FALSE(closed.screen.contains("stopped"));
    }
}

TEST(VerifyDisk, DefectsShowWhileThePassRuns)
{
    // The drive stops answering on cylinder 12: the message waits over the pass.
    const RunResult run = run_formatter(drive(SMALL, ",bad=3/1/5+7/0/17,fault=verify:12/0/*:80"), "2");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/verify_no_response.screen");
}

TEST(VerifyDisk, ADriveThatStopsAnsweringEndsTheProgram)
{
    struct {
        const char* status;
        bool mono;
    } const cases[] = {{"80", false}, {"20", false}, {"AA", false}, {"80", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<std::string> machine = drive(SMALL, std::string(",fault=verify:5/1/*:") + c.status);
        if (c.mono) {
            machine.push_back("--mono");
        }
        for (const char* answer : {"{Enter}", "{Esc}"}) {
            SCOPED_TRACE(answer);
            const RunResult run = run_formatter(machine, std::string("2{idle}") + answer);
            EXPECT_EQ(run.status, DRIVE_SILENT) << run.stderr_text;
            const uint8_t cleared = c.mono ? 0x07 : 0x1F;
            for (int row = 0; row < 25; ++row) {
                for (int column = 0; column < 80; ++column) {
                    ASSERT_EQ(run.screen.cell(row, column), (uint16_t)(cleared << 8 | 0x20))
                        << "row " << row << " column " << column;
                }
            }
            EXPECT_EQ(run.screen.cursor_row, 14);
            EXPECT_EQ(run.screen.cursor_column, 22);
            // The BIOS's own table is back and the drive initialised with it, then DOS.
            const TraceRecord* vector = last_of(run.trace, "vec");
            ASSERT_NE(vector, nullptr);
            EXPECT_EQ(vector->arg("vector"), 0x41u);
            EXPECT_EQ(vector->result("segment"), 0xF000u);
            const Trace inits = records_of(run.trace, "int13", 0x09);
            ASSERT_EQ(inits.size(), 2u);
            EXPECT_GT(inits.back().time, vector->time - 1);
            // Nothing was looked at after the failed verify but the key.
            EXPECT_EQ(place_of(records_of(run.trace, "int13", 0x04).back()).cylinder, 5u);
        }
    }
}

TEST(VerifyDisk, TheNinetyNinthDefectStopsThePass)
{
    // One bad sector on each of the first 99 of 122 tracks.
    std::string bad;
    for (int track = 0; track < 99; ++track) {
        bad += (track ? "+" : "") + std::to_string(track / 2) + "/" + std::to_string(track % 2) + "/1";
    }
    const auto machine = drive("sim:60x2x17,family", ",bad=" + bad);
    const RunResult warned = run_formatter(machine, "2");
    ASSERT_EQ(warned.status, WAITING) << warned.stderr_text;
    expect_screen(warned, "formatter/verify_too_many_errors.screen");

    // After the warning the pass goes no further; 98 defects stay and the browse reaches each.
    const RunResult browsed = run_formatter(machine, "2{idle}{Enter}{idle}{Up}");
    ASSERT_EQ(browsed.status, WAITING);
    EXPECT_EQ(verifies_of(browsed.trace, 17), 99u);
    EXPECT_EQ(verifies_of(browsed.trace, 1), 99u);
    EXPECT_EQ(list_row(browsed.screen, 4), "48 1 1");
    EXPECT_EQ(list_row(browsed.screen, 5), "");
    const RunResult first = run_formatter(machine, "2{idle}{Enter}{idle}" + repeat("{Up}", 99));
    EXPECT_EQ(list_row(first.screen, 3), "");
    EXPECT_EQ(list_row(first.screen, 4), "0 0 1");
    EXPECT_EQ(list_row(first.screen, 9), "2 1 1");
    const RunResult back =
        run_formatter(machine, "2{idle}{Enter}{idle}" + repeat("{Up}", 99) + repeat("{Down}", 98));
    EXPECT_EQ(list_row(back.screen, 3), "48 1 1");
    EXPECT_EQ(list_row(back.screen, 4), "");
}

TEST(VerifyDisk, TheHeadFigureKeepsNoDigitOfAWiderHeadBefore)
{
    // The drive stops answering on the track; the window still shows its figures.
    struct {
        const char* track; // cylinder/head
        const char* shown; // the three columns under "Head"
    } const cases[] = {{"0/254", "254"}, {"1/98", "98 "}, {"1/5", "05 "}, {"0/100", "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        const RunResult run =
            run_formatter(drive("sim:2x255x17,fault=verify:" + std::string(c.track) + "/*:80"), "2");
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        const int row = run.screen.find_row("Head    Cylinder");
        ASSERT_GE(row, 0) << run.screen.text();
        const int column = run.screen.find_column(row, "Head    Cylinder");
        std::string shown;
        for (int at = column + 1; at < column + 4; ++at) {
            shown += (char)run.screen.chars[row + 1][at];
        }
        EXPECT_EQ(shown, c.shown) << run.screen.text();
    }
}

TEST(VerifyDisk, TheListIsTitledForTheDrive)
{
    // The built-in machine starts on its second drive.
    const RunResult run = run_formatter(BUILT_IN, "2");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    EXPECT_TRUE(run.screen.contains("  Defect List for Drive 2  "));
    EXPECT_EQ(verifies_of(run.trace, 17), 616u * 4u);
}

} // namespace
