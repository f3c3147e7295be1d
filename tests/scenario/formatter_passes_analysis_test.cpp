// Surface Analysis: the pattern written to every sector and read back, the
// defects it records, Esc between sectors, and the counters it resets.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

// Runs the formatter's Surface Analysis from scripted keys and judges it by the trace, the last
// screen and what was left on disk. Tests that care about the written bytes use a zeroed 20 x 2 x
// 17 image file, so a pattern byte stands out from an untouched one. Tests that care about defects
// use simulated drives with chosen bad sectors or faults, and read the result back through the
// next format's editor or a saved defect list. In each sector the write comes first, then the
// read; a single-sector verify follows just where the read-back came out bad.
constexpr unsigned IMAGE_CYLINDERS = 20;
constexpr unsigned IMAGE_HEADS = 2;
constexpr unsigned IMAGE_SECTORS = 17;
// 20 x 2 x 17 x 512 = 348160 bytes. The same geometry is spelled out as text in image_drive, so
// the two must change together.
constexpr size_t IMAGE_BYTES = IMAGE_CYLINDERS * IMAGE_HEADS * IMAGE_SECTORS * 512;

std::string zeroed_image(const std::string& name)
{
    const std::string path = scratch_directory() + "/" + name;
    // Truncating drops what an earlier run left under the same name. The stream closes on return,
    // so the zeros are in the file before the formatter opens it.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string zeros(IMAGE_BYTES, '\0');
    file.write(zeros.data(), (std::streamsize)zeros.size());
    return path;
}

std::string read_image(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> image_drive(const std::string& path)
{
    return {"--disk=image:" + path + ",geometry=20x2x17"};
}

TEST(SurfaceAnalysis, EverySectorIsWrittenWithThePatternAndReadBack)
{
    const std::string path = zeroed_image("analysed.img");
    const RunResult run = run_formatter(image_drive(path), "3{Enter}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;

    // The standard geometry: cylinders 0 to 20, the last one beyond the image.
    const Trace calls = disk_calls(run.trace);
    std::vector<const TraceRecord*> transfers;
    for (const TraceRecord& call : calls) {
        if (call.arg("ah") == 0x02 || call.arg("ah") == 0x03) {
            transfers.push_back(&call);
        }
    }
    // 21 x 2 x 17 = 714 sectors, so 1428 transfers; the last 34 sectors lie past the end of the
    // file.
    const unsigned sectors = (IMAGE_CYLINDERS + 1) * IMAGE_HEADS * IMAGE_SECTORS;
    ASSERT_EQ(transfers.size(), 2u * sectors);
    for (unsigned n = 0; n < sectors; ++n) {
        // Transfers come in pairs: entry 2n writes sector n and entry 2n + 1 reads it back. A
        // retry or an extra read would shift all later pairs.
        const TraceRecord& write = *transfers[2 * n];
        const TraceRecord& read = *transfers[2 * n + 1];
        ASSERT_EQ(write.arg("ah"), 0x03u) << write.raw;
        ASSERT_EQ(read.arg("ah"), 0x02u) << read.raw;
        const DiskPlace place = place_of(write);
        // Sectors run fastest, then heads, then cylinders. For n = 40: cylinder 40 / 34 = 1, head
        // 40 / 17 % 2 = 0, sector 40 % 17 + 1 = 7.
        EXPECT_EQ(place.cylinder, n / (IMAGE_HEADS * IMAGE_SECTORS));
        EXPECT_EQ(place.head, n / IMAGE_SECTORS % IMAGE_HEADS);
        EXPECT_EQ(place.sector, n % IMAGE_SECTORS + 1);
        EXPECT_EQ(place.count, 1u);
        const DiskPlace read_place = place_of(read);
        // Packs a place into one number, 1/0/7 becoming 1007. Heads stay below 2 and sectors below
        // 18, so no two places share a number.
        EXPECT_EQ(read_place.cylinder * 1000 + read_place.head * 100 + read_place.sector,
                  place.cylinder * 1000 + place.head * 100 + place.sector);
        EXPECT_EQ(read_place.count, 1u);
    }
    // Comparing the whole file also checks its length: the writes to cylinder 20 must not make it
    // grow.
    EXPECT_EQ(read_image(path), std::string(IMAGE_BYTES, 'o'));

    // No browse: the analysis, list and title windows close and the menu is back.
    EXPECT_EQ(bar_item(run.screen), 3);
    // The program still waits in its main menu, so three blocks are rightly held. A window closed
    // without giving back its saved area would raise the difference.
    EXPECT_EQ(count_of(run.trace, "int21", 0x48), count_of(run.trace, "int21", 0x49) + 3);
}

TEST(SurfaceAnalysis, EscStopsBetweenTwoSectors)
{
    const std::string path = zeroed_image("stopped.img");
    // At two transfers a sector, the eleventh is the sixth sector's write. Esc therefore comes in
    // mid-sector, and the read-back must still be made before the pass stops: six of each.
    const RunResult run = run_formatter(image_drive(path), "3{Enter}{disk:11}{Esc}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    EXPECT_EQ(count_of(run.trace, "int13", 0x03), 6u);
    EXPECT_EQ(count_of(run.trace, "int13", 0x02), 6u);
    EXPECT_EQ(bar_item(run.screen), 3);
    const std::string image = read_image(path);
    EXPECT_EQ(image.substr(0, 6 * 512), std::string(6 * 512, 'o'));
    EXPECT_EQ(image.substr(6 * 512), std::string(IMAGE_BYTES - 6 * 512, '\0'));
}

TEST(SurfaceAnalysis, WhatARunRecords)
{
    struct {
        const char* what;
        const char* drive;
        // Cylinder, head and a position that works out as (sector - 1) x 612 + 1: sector 9 gives 8
        // x 612 + 1 = 4897.
        std::string found; // in the next format's editor, above the open row
        size_t single_verifies;
        // A full pass writes 66 tracks of 17 sectors, 1122 in all. The pass that ends early writes
        // the four tracks of cylinders 0 and 1, then five sectors of 2/0: 73.
        size_t writes;
        const char* message_key; // closes a message the pass ended with
    } const cases[] = {
        // The sector read back badly is the one verified, and recorded when that fails too.
        {"a sector that reads back badly", ",bad=4/1/9", "4 1 4897", 1, 66 * 17, ""},
        {"not the first sector of the track that fails a verify", ",bad=4/1/9,fault=verify:4/1/3:0A",
         "4 1 4897", 1, 66 * 17, ""},
        {"a failed write alone", ",fault=write:2/0/5:03", "", 0, 66 * 17, ""},
        {"a read failure other than 10h", ",fault=read:2/0/5:04", "", 0, 66 * 17, ""},
        {"no sector to blame ends the pass", ",fault=read:2/0/5:10:1", "", 1, 2 * 2 * 17 + 5,
         "{Enter}{idle}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run =
            run_formatter(drive(SMALL, c.drive), std::string("3{Enter}{idle}") + c.message_key + "1{Enter}");
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(list_row(run.screen, 3), c.found);
        // An empty row above the found one shows that no second defect was recorded.
        EXPECT_EQ(list_row(run.screen, 2), "");
        EXPECT_EQ(verifies_of(run.trace, 1), c.single_verifies);
        EXPECT_EQ(count_of(run.trace, "int13", 0x03), c.writes);
    }
}

TEST(SurfaceAnalysis, EachSectorThatReadsBackBadlyIsRecordedOnce)
{
    // Two bad sectors on one track, three on another: each is verified alone and
    // recorded once, whatever sector before it on its track verifies badly.
    const std::string saved = scratch_directory() + "/analysed-defects.txt";
    const RunResult run = run_formatter(
        {drive(SMALL, ",bad=5/1/3+5/1/9+7/0/2+7/0/4+7/0/6")[0], "--save-defects=" + saved}, "3{Enter}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    std::vector<std::string> verified;
    // Takes in every verify of the run, with its sector count, so a whole-track verify would show
    // up as an extra entry ending in x17.
    for (const TraceRecord& call : records_of(run.trace, "int13", 0x04)) {
        const DiskPlace place = place_of(call);
        verified.push_back(std::to_string(place.cylinder) + "/" + std::to_string(place.head) + "/" +
                           std::to_string(place.sector) + "x" + std::to_string(place.count));
    }
    EXPECT_EQ(verified, (std::vector<std::string>{"5/1/3x1", "5/1/9x1", "7/0/2x1", "7/0/4x1", "7/0/6x1"}));
    std::ifstream file(saved);
    std::vector<std::string> entries;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line[0] != '#') {
            entries.push_back(line);
        }
    }
    // The same position rule as in the editor: sectors 3 and 9 give 1225 and 4897; sectors 2, 4
    // and 6 give 613, 1837 and 3061.
    EXPECT_EQ(entries, (std::vector<std::string>{"5 1 1225", "5 1 4897", "7 0 613", "7 0 1837", "7 0 3061"}));
}

TEST(SurfaceAnalysis, AReadNoSectorCanBeBlamedForStopsThePassWithAMessage)
{
    const auto machine = drive(SMALL, ",fault=read:4/1/3:10:1");
    const RunResult run = run_formatter(machine, "3{Enter}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const int row = run.screen.find_row(" Analysis stopped at cylinder 4,");
    ASSERT_GE(row, 0) << run.screen.text();
    EXPECT_EQ(run.screen.find_column(row + 1, " head 1: the track failed, but"),
              run.screen.find_column(row, " Analysis stopped at cylinder 4,"));
    // Cylinders 0 to 3 take 136 writes, head 0 of cylinder 4 takes 17, and head 1 takes 3, as
    // sector 3 is written before its read fails: 156.
    EXPECT_EQ(count_of(run.trace, "int13", 0x03), 4 * 2 * 17 + 17 + 3u);
    EXPECT_EQ(verifies_of(run.trace, 1), 1u);

    // Enter or Esc closes it; the pass went no further and the menu is back.
    for (const char* key : {"{Enter}", "{Esc}"}) {
        const RunResult closed = run_formatter(machine, std::string("3{Enter}{idle}") + key);
        ASSERT_EQ(closed.status, WAITING);
        EXPECT_EQ(bar_item(closed.screen), 3);
        // The same 156 writes as before the key, so closing the message does not resume the pass.
        EXPECT_EQ(count_of(closed.trace, "int13", 0x03), 4 * 2 * 17 + 17 + 3u);
    }
}

TEST(SurfaceAnalysis, ADriveThatStopsAnsweringEndsTheProgram)
{
    const RunResult run = run_formatter(drive(SMALL, ",fault=read:3/0/2:80"), "3{Enter}{idle}{Enter}");
    EXPECT_EQ(run.status, DRIVE_SILENT) << run.stderr_text;
    // The last write is the one to the sector whose read went unanswered; nothing is written after
    // it.
    EXPECT_EQ(place_of(records_of(run.trace, "int13", 0x03).back()).cylinder, 3u);
    EXPECT_EQ(place_of(records_of(run.trace, "int13", 0x03).back()).sector, 2u);
    EXPECT_EQ(run.screen.cursor_row, 14);
    EXPECT_EQ(run.screen.cursor_column, 22);
}

TEST(SurfaceAnalysis, TheWarningNamesTheDrive)
{
    const RunResult second = run_formatter(BUILT_IN, "3");
    ASSERT_EQ(second.status, WAITING) << second.stderr_text;
    EXPECT_TRUE(second.screen.contains(" WARNING: All data on hard drive 2 will"));
    // The low byte 0x32 is the character '2', the drive's number; the high byte 0x4F is its
    // colour, bright white on red.
    EXPECT_EQ(second.screen.cell(18, 52), 0x4F32);
    EXPECT_FALSE(second.screen.contains("Drive 2 is a"));

    const RunResult escaped = run_formatter(BUILT_IN, "3{Esc}");
    EXPECT_EQ(bar_item(escaped.screen), 3);
    // Both runs make equally many disk calls, so leaving the warning with Esc touches no drive.
    EXPECT_EQ(count_of(escaped.trace, "int13"), count_of(second.trace, "int13"));
}

TEST(SurfaceAnalysis, ChoosingItResetsTheCountersEvenWhenTheWarningIsEscaped)
{
    // A verify finds two defects; the analysis is chosen and escaped: the editor then
    // opens on an empty list whose open row still holds the first defect.
    const auto machine = drive(SMALL, ",bad=3/1/5+7/0/17");
    const std::string keys = "2{idle}{Esc}3{Esc}1{Enter}";
    const RunResult run = run_formatter(machine, keys);
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/editor_after_analysis_escape.screen");

    // Left stores the field without counting the row, Enter counts it: only then
    // does the format flag its slot.
    struct {
        const char* keys;
        // Cylinder 3, head 1 makes track 3 x 2 + 1 = 7, the place of the first defect.
        int flagged_track; // cylinder × 2 + head, or -1
    } const cases[] = {{"{Left}{F10}", -1}, {"{Enter}{F10}", 3 * 2 + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const RunResult formatted = run_formatter(machine, keys + c.keys);
        int flagged = -1;
        for (const TraceRecord& call : records_of(formatted.trace, "int13", 0x05)) {
            const auto table = format_table(call);
            const DiskPlace place = place_of(call);
            for (size_t slot = 0; slot < table.size(); ++slot) {
                if (table[slot].first == 0x80) {
                    // Slots count from 0, so the defect in sector 5 belongs in slot 4. Were the
                    // second defect, 7/0/17, flagged as well, this check would fail in slot 16.
                    EXPECT_EQ(slot, 4u);
                    flagged = (int)(place.cylinder * 2 + place.head);
                }
            }
        }
        EXPECT_EQ(flagged, c.flagged_track);
    }
}

} // namespace
