// Nothing is written to a drive or formatted on it unless the destroy warning
// was answered with Enter, and then only until the main menu is back.
#include <gtest/gtest.h>

#include <random>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

// Empty when every write (03h) and format-track (05h) call in the trace follows an
// Enter that answered destroy_warning, with no main menu shown in between; else
// the first call that does not.
std::string unconfirmed_write(const Trace& trace)
{
    bool warning_waiting = false;
    bool confirmed = false;
    for (const TraceRecord& record : trace) {
        if (record.kind == "int21" && record.arg("ah") == 0x48) {
            if (record.arg("bx") == DESTROY_WARNING_AREA) {
                warning_waiting = true;
                confirmed = false;
            } else if (record.arg("bx") == MAIN_MENU_AREA) {
                warning_waiting = false;
                confirmed = false;
            }
        } else if (record.kind == "int16" && record.arg("ah") == 0x00 && warning_waiting) {
            const uint32_t character = record.result("ax") & 0xFF;
            if (character == 0x0D || character == 0x1B) {
                warning_waiting = false;
                confirmed = character == 0x0D;
            }
        } else if (record.kind == "int13" && (record.arg("ah") == 0x03 || record.arg("ah") == 0x05) &&
                   !confirmed) {
            return record.raw;
        }
    }
    return "";
}

size_t writes_and_formats(const Trace& trace)
{
    return count_of(trace, "int13", 0x03) + count_of(trace, "int13", 0x05);
}

// A drive of the maker's family small enough for many runs, and a second one.
const std::vector<std::string> TWO_SMALL_DRIVES = {"--disk=sim:6x2x17,family", "--disk=sim:5x2x17"};

struct ScriptCase {
    const char* keys;
    bool writes; // whether the drive is written or formatted at all
};

const ScriptCase SCRIPT_CASES[] = {
    {"1", false},
    {"1{Esc}", false},
    {"1x{Up}{F10}{Esc}", false},
    {"1{Enter}", false},
    {"1{Enter}3{Enter}1{Enter}5{Enter}{Esc}", false},
    {"1{Enter}{F10}", true},
    {"1x{Tab}{Enter}{F10}", true},
    {"1{Enter}{F10}{disk:3}{Esc}{idle}2{idle}{Esc}", true},
    {"2", false},
    {"2{idle}{Up}{Down}{Esc}2{idle}{Esc}", false},
    {"{Down}{Enter}{idle}{Esc}", false},
    {"3", false},
    {"3{Esc}", false},
    {"3{Esc}2{idle}{Esc}", false},
    {"3{Enter}", true},
    {"3{Enter}{disk:7}{Esc}{idle}2{idle}{Esc}", true},
    {"41{idle}3{Enter}{idle}1{Enter}{F10}", true},
    {"1{Esc}3{Esc}1{Enter}{Esc}2{idle}{Esc}4{Esc}", false},
};

void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.keys;
}

// One run per script, so that the scripts run side by side.
class ScriptedSequences : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedSequences, WritesOnlyAfterTheConfirmedWarning)
{
    const ScriptCase& c = GetParam();
    SCOPED_TRACE(c.keys);
    const RunResult run = run_formatter(TWO_SMALL_DRIVES, c.keys);
    ASSERT_TRUE(run.status == WAITING || run.status == LEFT_BY_USER) << run.stderr_text;
    EXPECT_EQ(unconfirmed_write(run.trace), "");
    EXPECT_EQ(writes_and_formats(run.trace) > 0, c.writes);
}

INSTANTIATE_TEST_SUITE_P(DriveSafety, ScriptedSequences, testing::ValuesIn(SCRIPT_CASES));

TEST(DriveSafety, VerifyDiskNeverWrites)
{
    for (const char* keys : {"2{idle}{Esc}", "2{idle}{Esc}{Enter}{idle}{Esc}"}) {
        SCOPED_TRACE(keys);
        const RunResult run = run_formatter(drive(SMALL, ",bad=3/1/5"), keys);
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(writes_and_formats(run.trace), 0u);
        EXPECT_GT(count_of(run.trace, "int13", 0x04), 0u);
    }
}

// Random key scripts, weighted towards the options and the keys of their screens.
std::string random_script(std::mt19937& random)
{
    static const char* const KEYS[] = {
        "1",      "1",      "2",     "3",    "3",      "4",      "{Enter}", "{Enter}", "{Enter}",  "{Esc}",
        "{Esc}",  "{F10}",  "{F10}", "{Up}", "{Down}", "{Left}", "{Right}", "{Tab}",   "{Bksp}",   "{Del}",
        "{PgUp}", "{PgDn}", "0",     "5",    "9",      "x",      "{idle}",  "{idle}",  "{disk:4}",
    };
    constexpr size_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];
    std::uniform_int_distribution<size_t> pick(0, KEY_COUNT - 1);
    std::uniform_int_distribution<int> length(4, 40);
    std::string script;
    for (int n = length(random); n > 0; --n) {
        script += KEYS[pick(random)];
    }
    return script;
}

// Each seed gives five scripts, so that the sets run side by side. Every failure
// names its seed and script, so that the run can be repeated.
class RandomScripts : public testing::TestWithParam<unsigned> {};

TEST_P(RandomScripts, NeverWriteBeforeTheWarningIsConfirmed)
{
    const unsigned seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    size_t runs_that_wrote = 0;
    for (int run_number = 0; run_number < 5; ++run_number) {
        // The first script starts a confirmed analysis, so that random keys also
        // fall during and after a pass that writes.
        const std::string keys = (run_number == 0 ? "3{Enter}" : "") + random_script(random);
        SCOPED_TRACE("script " + std::to_string(run_number + 1) + " of seed " + std::to_string(seed) + ": " +
                     keys);
        const RunResult run = run_formatter(TWO_SMALL_DRIVES, keys);
        ASSERT_TRUE(run.status == WAITING || run.status == LEFT_BY_USER) << run.stderr_text;
        EXPECT_EQ(unconfirmed_write(run.trace), "");
        runs_that_wrote += writes_and_formats(run.trace) > 0;
    }
    EXPECT_GT(runs_that_wrote, 0u);
}

INSTANTIATE_TEST_SUITE_P(DriveSafety, RandomScripts, testing::Values(11u, 23u, 37u, 41u, 53u, 67u, 79u, 97u));

} // namespace
