// Every pass ends for every geometry a BIOS can report: the maker's query and
// the standard call at the edges of each figure. A figure the BIOS cannot
// address is not used; a drive with no track at all is refused with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

// The geometry the passes work: cylinders 0 to last_cylinder, heads, sectors.
struct Worked {
    unsigned last_cylinder;
    unsigned heads;
    unsigned sectors;
};
constexpr Worked REFUSED = {0, 0, 0};

struct GeometryCase {
    const char* disk;
    Worked worked;
};

void PrintTo(const GeometryCase& c, std::ostream* out)
{
    *out << c.disk;
}

// ext=X,H,S is the maker's answer: X the cylinder figure (cylinders + 1). Each
// drive has the geometry the passes should work, unless the answer is refused
// and its own geometry (the standard call's) is worked instead.
const GeometryCase GEOMETRY_CASES[] = {
    {"sim:1x2x17,family,ext=2,2,0", {1, 2, 17}},
    {"sim:1x2x17,family,ext=2,2,1", {1, 2, 1}},
    {"sim:1x2x63,family,ext=2,2,63", {1, 2, 63}},
    {"sim:1x2x63,family,ext=2,2,64", {1, 2, 63}},
    {"sim:1x2x17,family,ext=2,2,255", {1, 2, 17}},
    {"sim:1x2x17,family,ext=2,0,17", {1, 2, 17}},
    {"sim:1x1x17,family,ext=2,1,17", {1, 1, 17}},
    {"sim:1x255x1,family,ext=2,255,1", {1, 255, 1}},
    {"sim:1x2x17,family,ext=1,2,17", {0, 2, 17}}, // no cylinder: cylinder 0 alone
    {"sim:1x2x17,family,ext=2,2,17", {1, 2, 17}},
    {"sim:1024x1x1,family,ext=1025,1,1", {1023, 1, 1}}, // 1024 cylinders: the last that ten bits carry
    {"sim:1x2x17,family,ext=0,2,17", {1, 2, 17}},       // 65535 cylinders, the figure less one
    {"sim:1x2x17,family,ext=65535,2,17", {1, 2, 17}},
    // The standard call: highest cylinder + 1 is the last one worked, up to 1023.
    {"sim:1x2x17,fault=params:*/*/*:01", REFUSED}, // a failed call: no sectors
    {"sim:1x2x1", {1, 2, 1}},
    {"sim:1x2x63", {1, 2, 63}},
    {"sim:1x1x17", {1, 1, 17}},
    {"sim:1x255x1", {1, 255, 1}},
    {"sim:1x1x1", {1, 1, 1}},
    {"sim:1024x1x1", {1023, 1, 1}},
};

enum Pass { FORMAT, VERIFY, ANALYSIS };

struct PassRun {
    const char* name;
    const char* keys;
};
const PassRun PASS_RUNS[] = {
    {"format", "1{Enter}{F10}"},
    {"verify", "2"},
    {"analysis", "3{Enter}"},
};

unsigned tracks_of(const Worked& w)
{
    return (w.last_cylinder + 1) * w.heads;
}

// The drive calls each pass makes on a clean drive.
unsigned pass_calls(Pass pass, const Worked& w)
{
    return pass == FORMAT ? 2 * tracks_of(w) : pass == VERIFY ? tracks_of(w) : 2 * tracks_of(w) * w.sectors;
}

// Track calls (format or whole-track verify) cover every track in order, each
// from sector 1 with the worked sector count; the last cylinder in ten bits.
void expect_tracks(const Trace& calls, const Worked& w)
{
    ASSERT_EQ(calls.size(), tracks_of(w));
    for (unsigned i = 0; i < calls.size(); ++i) {
        const DiskPlace place = place_of(calls[i]);
        ASSERT_EQ(place.cylinder, i / w.heads % 1024) << calls[i].raw;
        ASSERT_EQ(place.head, i % w.heads) << calls[i].raw;
        ASSERT_EQ(place.sector, 1u) << calls[i].raw;
        ASSERT_EQ(place.count, w.sectors) << calls[i].raw;
    }
}

// Sector calls (the analysis's writes or reads) cover every sector in order.
void expect_sectors(const Trace& calls, const Worked& w)
{
    ASSERT_EQ(calls.size(), tracks_of(w) * w.sectors);
    for (unsigned i = 0; i < calls.size(); ++i) {
        const unsigned track = i / w.sectors;
        const DiskPlace place = place_of(calls[i]);
        ASSERT_EQ(place.cylinder, track / w.heads % 1024) << calls[i].raw;
        ASSERT_EQ(place.head, track % w.heads) << calls[i].raw;
        ASSERT_EQ(place.sector, i % w.sectors + 1) << calls[i].raw;
        ASSERT_EQ(place.count, 1u) << calls[i].raw;
    }
}

class EveryGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(EveryGeometry, EachPassEndsAsDocumented)
{
    const GeometryCase& c = GetParam();
    const Worked& w = c.worked;
    const bool refused = w.heads == 0;
    for (Pass pass : {FORMAT, VERIFY, ANALYSIS}) {
        SCOPED_TRACE(PASS_RUNS[pass].name);
        // A pass that runs past its calls is stopped there with Esc; one that
        // ends leaves the script waiting for calls that never come.
        // A refused drive stops at the option's message.
        const std::string keys = refused ? std::string(1, PASS_RUNS[pass].keys[0]) : PASS_RUNS[pass].keys;
        const unsigned limit = refused ? 50 : 2 * pass_calls(pass, w) + 50;
        RunOptions options;
        options.host_args = drive(c.disk);
        options.keys = keys + "{disk:" + std::to_string(limit) + "}{Esc}";
        options.timer_latches = false;
        options.timeout_seconds = 60;
        const RunResult run = run_program("formatter", options);
        ASSERT_FALSE(run.timed_out) << run.command_line;
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;

        if (refused) {
            EXPECT_TRUE(run.screen.contains(" The BIOS reports no sectors on")) << run.screen.text();
            for (uint8_t function : {0x02, 0x03, 0x04, 0x05}) {
                EXPECT_EQ(count_of(run.trace, "int13", function), 0u) << (int)function;
            }
            continue;
        }
        switch (pass) {
        case FORMAT:
            expect_tracks(records_of(run.trace, "int13", 0x05), w);
            expect_tracks(records_of(run.trace, "int13", 0x04), w);
            EXPECT_TRUE(run.screen.contains("Press ESC to Exit"));
            EXPECT_EQ(list_row(run.screen, 3), "");
            break;
        case VERIFY:
            expect_tracks(records_of(run.trace, "int13", 0x04), w);
            EXPECT_TRUE(run.screen.contains("Press ESC to Exit"));
            EXPECT_EQ(list_row(run.screen, 3), "");
            break;
        case ANALYSIS:
            expect_sectors(records_of(run.trace, "int13", 0x03), w);
            expect_sectors(records_of(run.trace, "int13", 0x02), w);
            EXPECT_EQ(bar_item(run.screen), 3);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PassGeometry, EveryGeometry, testing::ValuesIn(GEOMETRY_CASES));

TEST(PassGeometry, ADriveWithNoSectorIsRefusedAndTheMenuComesBack)
{
    const auto machine = drive("sim:1x2x17,fault=params:*/*/*:01");
    const RunResult refused = run_formatter(machine, "2");
    ASSERT_EQ(refused.status, WAITING) << refused.stderr_text;
    expect_screen(refused, "formatter/no_sectors.screen");
    for (const char* key : {"{Enter}", "{Esc}"}) {
        const RunResult back = run_formatter(machine, std::string("2{idle}") + key);
        ASSERT_EQ(back.status, WAITING);
        EXPECT_EQ(bar_item(back.screen), 2);
        EXPECT_EQ(count_of(back.trace, "int21", 0x48), count_of(back.trace, "int21", 0x49) + 3);
    }
}

TEST(PassGeometry, ABiosThatReportsEveryCylinderGivesNoDefectPastThem)
{
    // The passes go on to the cylinder past the reported ones, which such a BIOS
    // refuses with 01h: each call there is refused, and none blames a sector.
    struct {
        const char* disk;
        const char* keys;
        unsigned refused_cylinder;
    } const cases[] = {
        {"sim:615x4x17,every-cylinder", "2", 615},
        {"sim:941x255x63,every-cylinder", "2", 941},
        {"sim:615x4x17,every-cylinder", "1{Enter}{F10}", 615},
        {"sim:615x4x17,every-cylinder", "3{Enter}", 615},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " " + c.keys);
        const std::string saved = scratch_directory() + "/every-cylinder.txt";
        RunOptions options;
        options.host_args = {"--disk=" + std::string(c.disk), "--save-defects=" + saved};
        options.keys = c.keys;
        options.timer_latches = false;
        const RunResult run = run_program("formatter", options);
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_FALSE(run.screen.contains("WARNING"));
        size_t refused = 0;
        for (const TraceRecord& call : disk_calls(run.trace)) {
            if (call.arg("ah") < 0x02 || call.arg("ah") > 0x05) {
                continue;
            }
            const bool past = place_of(call).cylinder == c.refused_cylinder;
            EXPECT_EQ(call.result("cf") == 1 && call.result("ah") == 0x01, past) << call.raw;
            EXPECT_FALSE(past && call.arg("ah") == 0x04 && call.arg("al") == 1)
                << "a sector pinned: " << call.raw;
            refused += past;
        }
        EXPECT_GT(refused, 0u);
        std::ifstream file(saved);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("# drive 80h, 0 entries\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\n" + std::to_string(c.refused_cylinder) + " "), std::string::npos) << text;
    }
}

TEST(PassGeometry, ADefectPastTheSixtyThirdSlotFlagsNothing)
{
    // The maker's 64 sectors are refused for the drive's own 63: BFI 38600 lies in
    // slot 63, past the track, and the format table keeps its 63 slots.
    const RunResult run =
        run_formatter(drive("sim:1x2x63,family,ext=2,2,64"), "1{Enter}0{Enter}0{Enter}38600{Enter}{F10}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const Trace formats = records_of(run.trace, "int13", 0x05);
    ASSERT_EQ(formats.size(), 4u);
    for (const TraceRecord& call : formats) {
        const auto table = format_table(call);
        ASSERT_EQ(table.size(), 63u) << call.raw;
        for (size_t s = 0; s < table.size(); ++s) {
            EXPECT_EQ(table[s].first, 0x00) << call.raw;
            EXPECT_EQ(table[s].second, s + 1) << call.raw;
        }
    }
    EXPECT_EQ(list_row(run.screen, 3), "");
}

} // namespace
