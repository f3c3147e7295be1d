// How the format utility ends: the DOS screen, the cursor and the vectors put back.
#include <gtest/gtest.h>

#include "tests/scenario/formatter_support.h"

using namespace formatter_scenario;

namespace {

// The vector stores and the drive initialisations (int 13h function 09h), with
// their places in the trace.
struct VectorWrites {
    std::vector<TraceRecord> vectors;
    std::vector<TraceRecord> inits;
    std::vector<size_t> vector_at;
    std::vector<size_t> init_at;
};

VectorWrites vector_writes(const Trace& trace)
{
    VectorWrites writes;
    for (size_t i = 0; i < trace.size(); ++i) {
        const TraceRecord& record = trace[i];
        if (record.kind == "vec") {
            writes.vectors.push_back(record);
            writes.vector_at.push_back(i);
        } else if (record.kind == "int13" && record.arg("ah") == 0x09) {
            writes.inits.push_back(record);
            writes.init_at.push_back(i);
        }
    }
    return writes;
}

TEST(FormatterExit, EscBringsBackTheDosScreenAndCursor)
{
    for (const std::vector<std::string>& machine :
         {ONE_DRIVE, BUILT_IN, std::vector<std::string>{"--mono"}}) {
        const RunResult run = run_formatter(machine, "{Esc}");
        EXPECT_EQ(run.status, LEFT_BY_USER) << run.stderr_text;
        expect_screen(run, "formatter/dos_prompt.screen");
        // The cursor was read, parked on row 30, and put back where it was.
        const Trace cursor_sets = records_of(run.trace, "int10", 0x02);
        ASSERT_EQ(cursor_sets.size(), 2u);
        EXPECT_EQ(cursor_sets[0].arg("dh"), 30u);
        EXPECT_EQ(cursor_sets[1].arg("dh"), 1u);
        EXPECT_EQ(cursor_sets[1].arg("dl"), 0u);
        // The display was already in a text mode the program uses.
        EXPECT_EQ(count_of(run.trace, "int10", 0x00), 0u);
        // Every saved area went back to DOS.
        EXPECT_EQ(count_of(run.trace, "int21", 0x49), 2u);
    }
}

TEST(FormatterExit, InstalledTableIsTakenBackAtTheEnd)
{
    const RunResult run = run_formatter(ONE_DRIVE, "{Esc}");
    EXPECT_EQ(run.status, LEFT_BY_USER);
    const VectorWrites writes = vector_writes(run.trace);
    ASSERT_EQ(writes.vectors.size(), 2u);
    ASSERT_EQ(writes.inits.size(), 2u);
    // Installed for the start: the table in the program's image, then initialised.
    EXPECT_EQ(writes.vectors[0].arg("vector"), 0x41u);
    EXPECT_EQ(writes.vectors[0].result("segment"), 0x0800u);
    EXPECT_LT(writes.vector_at[0], writes.init_at[0]);
    // Put back to the BIOS's own table in ROM, then the drive initialised again.
    EXPECT_EQ(writes.vectors[1].arg("vector"), 0x41u);
    EXPECT_EQ(writes.vectors[1].result("segment"), 0xF000u);
    EXPECT_EQ(writes.inits[1].arg("dl"), 0x80u);
    EXPECT_LT(writes.vector_at[1], writes.init_at[1]);
    EXPECT_EQ(run.trace.back().kind, "end");
}

TEST(FormatterExit, NothingInstalledNothingRestored)
{
    // The built-in machine starts on its second drive, which does not answer the maker's query.
    const RunResult run = run_formatter(BUILT_IN, "{Esc}");
    EXPECT_EQ(run.status, LEFT_BY_USER);
    const VectorWrites writes = vector_writes(run.trace);
    EXPECT_TRUE(writes.vectors.empty());
    EXPECT_TRUE(writes.inits.empty());
    EXPECT_EQ(count_of(run.trace, "int13", 0x08), 1u);
}

TEST(FormatterExit, SwitchingDrivesInstallsEachAndRestoresBoth)
{
    const RunResult run = run_formatter({"--disk=sim:ide40,family", "--disk=sim:small,family"}, "4142{Esc}");
    EXPECT_EQ(run.status, LEFT_BY_USER) << run.stderr_text;
    const VectorWrites writes = vector_writes(run.trace);
    struct {
        uint32_t vector;
        uint32_t segment;
    } const expected_vectors[] = {
        {0x46, 0x0800}, {0x41, 0x0800}, {0x46, 0x0800}, {0x41, 0xF000}, {0x46, 0xF000}};
    const uint32_t expected_inits[] = {0x81, 0x80, 0x81, 0x80, 0x81};
    ASSERT_EQ(writes.vectors.size(), 5u);
    ASSERT_EQ(writes.inits.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(writes.vectors[i].raw);
        EXPECT_EQ(writes.vectors[i].arg("vector"), expected_vectors[i].vector);
        EXPECT_EQ(writes.vectors[i].result("segment"), expected_vectors[i].segment);
        EXPECT_EQ(writes.inits[i].arg("dl"), expected_inits[i]);
        EXPECT_LT(writes.vector_at[i], writes.init_at[i]);
        if (i + 1 < 5) {
            EXPECT_LT(writes.init_at[i], writes.vector_at[i + 1]);
        }
    }
    // One table for both drives.
    EXPECT_EQ(writes.vectors[0].result("offset"), writes.vectors[1].result("offset"));
    EXPECT_NE(writes.vectors[3].result("offset"), writes.vectors[4].result("offset"));
}

TEST(FormatterExit, CtrlBreakLeavesTheDrivesAsEscDoes)
{
    const std::vector<std::string> TWO_FAMILY_DRIVES = {"--disk=sim:ide40,family", "--disk=sim:small,family"};
    const std::vector<std::string> SMALL_DRIVE = {"--disk=sim:small,family"};
    struct {
        const char* where;
        std::vector<std::string> machine;
        const char* keys;
        std::vector<uint32_t> restored; // the vectors put back, in order
    } const cases[] = {
        {"the main menu", ONE_DRIVE, "{CtrlBreak}", {0x41}},
        {"both drives set up", TWO_FAMILY_DRIVES, "4142{CtrlBreak}", {0x41, 0x46}},
        {"the drive menu", TWO_FAMILY_DRIVES, "41{idle}4{CtrlBreak}", {0x41, 0x46}},
        {"Verify Disk", SMALL_DRIVE, "2{disk:5}{CtrlBreak}", {0x41}},
        {"the browse", SMALL_DRIVE, "2{idle}{CtrlBreak}", {0x41}},
        {"the destroy warning", SMALL_DRIVE, "3{CtrlBreak}", {0x41}},
        {"Surface Analysis", SMALL_DRIVE, "3{Enter}{disk:7}{CtrlBreak}", {0x41}},
        {"the defect list editor", SMALL_DRIVE, "1{Enter}3{Enter}{CtrlBreak}", {0x41}},
        {"the format pass", SMALL_DRIVE, "1{Enter}{F10}{disk:3}{CtrlBreak}", {0x41}},
        {"a message", {"--disk=sim:small,family,fault=verify:6/0/1:10:1"}, "2{idle}{CtrlBreak}", {0x41}},
        {"nothing installed", BUILT_IN, "{CtrlBreak}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const RunResult run = run_formatter(c.machine, c.keys);
        EXPECT_EQ(run.status, STOPPED_BY_BREAK) << run.stderr_text;
        // The program's own handler: the DOS screen and cursor back, as after Esc.
        const std::vector<size_t> breaks = positions_of(run.trace, "break");
        ASSERT_EQ(breaks.size(), 1u);
        EXPECT_EQ(run.trace[breaks[0]].raw.find("int23=dos"), std::string::npos) << run.trace[breaks[0]].raw;
        expect_screen(run, "formatter/dos_prompt.screen");

        // After the break: each vector the program changed back to the BIOS's table in ROM,
        // each followed by 09h for its drive, then the end; no other drive call.
        const Trace after = slice(run.trace, breaks[0], run.trace.size());
        const VectorWrites writes = vector_writes(after);
        ASSERT_EQ(writes.vectors.size(), c.restored.size());
        ASSERT_EQ(writes.inits.size(), c.restored.size());
        for (size_t i = 0; i < c.restored.size(); ++i) {
            EXPECT_EQ(writes.vectors[i].arg("vector"), c.restored[i]);
            EXPECT_EQ(writes.vectors[i].result("segment"), 0xF000u);
            EXPECT_EQ(writes.inits[i].arg("dl"), c.restored[i] == 0x41 ? 0x80u : 0x81u);
            EXPECT_LT(writes.vector_at[i], writes.init_at[i]);
        }
        EXPECT_EQ(disk_calls(after).size(), c.restored.size());
        EXPECT_EQ(after.back().kind, "end");
    }
}

TEST(FormatterExit, RefusedSavedAreaEndsWithTheMemoryMessage)
{
    // Room for the screen image and the title's saved screen, not for main_menu's area.
    std::vector<std::string> args = ONE_DRIVE;
    args.push_back("--dos-memory=8");
    const RunResult run = run_formatter(args, "");
    EXPECT_EQ(run.status, MEMORY_ERROR) << run.stderr_text;
    const Trace requests = records_of(run.trace, "int21", 0x48);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].arg("bx"), 0x100u); // the screen image
    EXPECT_EQ(requests[1].arg("bx"), 0xFEu);  // the whole screen under title_window
    EXPECT_EQ(requests[2].arg("bx"), 0x3Du);  // main_menu: 38 × 12 cells
    EXPECT_EQ(requests[2].result("cf"), 1u);

    const Trace prints = records_of(run.trace, "int21", 0x09);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].text, "\r\nThere is a memory allocation error.\r\n");
    // Printed where DOS's cursor was, so it can be read, and the cursor left on the line
    // below it, where DOS's prompt comes; then the vector and the drive back.
    EXPECT_EQ(run.screen.find_row("There is a memory allocation error."), 2);
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_column, 0);
    EXPECT_LT(positions_of(run.trace, "int10", 0x02).back(), positions_of(run.trace, "int21", 0x09)[0]);
    const VectorWrites writes = vector_writes(run.trace);
    ASSERT_EQ(writes.vectors.size(), 2u);
    EXPECT_EQ(writes.vectors[1].result("segment"), 0xF000u);
    const size_t printed_at = positions_of(run.trace, "int21", 0x09)[0];
    EXPECT_GT(writes.vector_at[1], printed_at);
    ASSERT_EQ(writes.inits.size(), 2u);
}

TEST(FormatterExit, RefusedScreenImageEndsBeforeAnythingIsShown)
{
    const RunResult run = run_formatter({"--dos-memory=2"}, "");
    EXPECT_EQ(run.status, MEMORY_ERROR) << run.stderr_text;
    EXPECT_EQ(count_of(run.trace, "int10"), 0u);
    EXPECT_EQ(count_of(run.trace, "int13"), 0u);
    const Trace prints = records_of(run.trace, "int21", 0x09);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].text, "\r\nThere is a memory allocation error.\r\n");
    EXPECT_EQ(run.screen.find_row("There is a memory allocation error."), 2);
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_column, 0);
}

TEST(FormatterExit, RefusedShrinkEndsAtOnce)
{
    const RunResult run = run_formatter({"--refuse-resize"}, "");
    EXPECT_EQ(run.status, MEMORY_ERROR) << run.stderr_text;
    const Trace prints = records_of(run.trace, "int21", 0x09);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].text, "DOS Can not release Memory\r\n");
    EXPECT_EQ(count_of(run.trace, "int21", 0x48), 0u);
    EXPECT_EQ(count_of(run.trace, "int10"), 0u);
}

} // namespace
