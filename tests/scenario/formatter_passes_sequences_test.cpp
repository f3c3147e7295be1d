// The windows of each option's sequence, opened and closed in order: every
// saved area is taken when its window opens and given back, last first.
#include <gtest/gtest.h>

#include <map>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

// Each expected step names a window, this table turns the name into the size of its saved screen
// area, and the traced memory calls are reduced to the same form, so the two lists compare as
// plain strings. A window is therefore known only by its area.
struct Window {
    const char* name;
    unsigned width;
    unsigned height;
};
// Sizes go in without the margins, which saved_paragraphs adds itself: drive_size gives (2 × 32 ×
// 5 + 50) / 16 + 1 = 24. Some areas coincide: formatting, verifying, browse_help and analyzing all
// give 28, entry_title and list_title both 21. Swapping names within such a group in an expected
// list changes nothing in the comparison.
const Window WINDOWS[] = {
    {"main_menu", 35, 11},  {"drive_size", 29, 4},   {"destroy_warning", 46, 5}, {"entry_help", 25, 7},
    {"entry_title", 31, 3}, {"defect_list", 31, 14}, {"formatting", 25, 6},      {"list_title", 31, 3},
    {"verifying", 25, 6},   {"browse_help", 25, 6},  {"analyzing", 25, 6},
};

uint32_t area_of(const std::string& name)
{
    for (const Window& window : WINDOWS) {
        if (name == window.name) {
            return saved_paragraphs(window.width, window.height);
        }
    }
    // A misspelt name fails the test here; the 0 returned matches no window, since
    // saved_paragraphs is at least 1.
    ADD_FAILURE() << "no window " << name;
    return 0;
}

// "+AREA" for each saved area taken and "-AREA" for each given back, after the
// first main menu; a block given back that is not the last one taken fails.
std::vector<std::string> window_events(const Trace& trace)
{
    std::vector<std::string> events;
    // Used as a stack. Blocks taken before the main menu go on it too, though they give no event,
    // so that a later release can still be matched.
    std::vector<std::pair<uint32_t, uint32_t>> open; // segment, area
    bool menu_seen = false;
    for (const TraceRecord& record : trace) {
        if (record.kind != "int21") {
            continue;
        }
        // A request that failed took no block, so it is neither stacked nor reported.
        if (record.arg("ah") == 0x48 && record.result("cf") == 0) {
            open.emplace_back(record.result("ax"), record.arg("bx"));
            if (menu_seen) {
                events.push_back("+" + std::to_string(record.arg("bx")));
            }
            // Set after the event is added, so the first main menu gives no "+61" and the first
            // event of an option is its "-61".
            menu_seen = menu_seen || record.arg("bx") == MAIN_MENU_AREA;
        } else if (record.arg("ah") == 0x49) {
            // The release passes its segment in ES, which must equal the one DOS returned in AX
            // for the newest open block. After a mismatch the stack no longer mirrors the program,
            // so the events so far are returned.
            if (open.empty() || open.back().first != record.arg("es")) {
                ADD_FAILURE() << "not the last block taken: " << record.raw;
                return events;
            }
            events.push_back("-" + std::to_string(open.back().second));
            open.pop_back();
        }
    }
    return events;
}

// Keeps the sign and replaces the name by its area: "+drive_size" becomes "+24".
std::vector<std::string> expected_events(const std::vector<std::string>& steps)
{
    std::vector<std::string> events;
    for (const std::string& step : steps) {
        events.push_back(step.substr(0, 1) + std::to_string(area_of(step.substr(1))));
    }
    return events;
}

TEST(OptionSequences, WindowsOpenAndCloseInOrder)
{
    struct {
        const char* what;
        const char* keys;
        std::vector<std::string> steps;
    } const cases[] = {
        {"Low Level Format to the browse and back",
         "1{Enter}{F10}{idle}{Esc}",
         {"-main_menu",   "+drive_size",  "+destroy_warning", "-destroy_warning", "-drive_size",
          "+drive_size",  "+entry_help",  "+entry_title",     "+defect_list",     "-defect_list",
          "-entry_title", "-entry_help",  "-drive_size",      "+formatting",      "-formatting",
          "+list_title",  "+defect_list", "+verifying",       "-verifying",       "+browse_help",
          "-browse_help", "-defect_list", "-list_title",      "+main_menu"}},
        {"Low Level Format, Esc at the warning",
         "1{Esc}",
         {"-main_menu", "+drive_size", "+destroy_warning", "-destroy_warning", "-drive_size", "+main_menu"}},
        {"Low Level Format, Esc in the editor",
         "1{Enter}{Esc}",
         {"-main_menu", "+drive_size", "+destroy_warning", "-destroy_warning", "-drive_size", "+drive_size",
          "+entry_help", "+entry_title", "+defect_list", "-defect_list", "-entry_title", "-entry_help",
          "-drive_size", "+main_menu"}},
        {"Low Level Format, Esc in the format",
         "1{Enter}{F10}{disk:2}{Esc}",
         {"-main_menu", "+drive_size", "+destroy_warning", "-destroy_warning", "-drive_size", "+drive_size",
          "+entry_help", "+entry_title", "+defect_list", "-defect_list", "-entry_title", "-entry_help",
          "-drive_size", "+formatting", "-formatting", "+main_menu"}},
        {"Verify Disk",
         "2{idle}{Esc}",
         {"-main_menu", "+list_title", "+defect_list", "+verifying", "-verifying", "+browse_help",
          "-browse_help", "-defect_list", "-list_title", "+main_menu"}},
        {"Surface Analysis",
         "3{Enter}",
         {"-main_menu", "+destroy_warning", "-destroy_warning", "+list_title", "+defect_list", "+analyzing",
          "-analyzing", "-defect_list", "-list_title", "+main_menu"}},
        {"Surface Analysis, Esc at the warning",
         "3{Esc}",
         {"-main_menu", "+destroy_warning", "-destroy_warning", "+main_menu"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = run_formatter(drive(SMALL), c.keys);
        // A run that ended any other way stops the whole test here, while a wrong sequence below
        // lets the remaining cases run.
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(window_events(run.trace), expected_events(c.steps));
    }
}

} // namespace
