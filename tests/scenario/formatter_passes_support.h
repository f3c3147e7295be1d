// What the scenarios of the passes, the defect list screens and the option
// sequences read from a run: the list window's rows and the drive calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/scenario/formatter_support.h"

namespace formatter_passes {

using namespace formatter_scenario;

constexpr int DRIVE_SILENT = 4;

// sim:small as the maker's drive: the passes cover cylinders 0 to 32 on 2 heads of 17 sectors.
const std::string SMALL = "sim:small,family";
constexpr unsigned SMALL_CYLINDERS = 33;
constexpr unsigned SMALL_HEADS = 2;
constexpr unsigned SMALL_SECTORS = 17;

inline std::vector<std::string> drive(const std::string& spec, const std::string& extra = "")
{
    return {"--disk=" + spec + extra};
}

// The list window's corner is column 10, row 9; its ten list rows are rows 12 to 21
// and the highlighted one is row 16. A row reads "cylinder head bfi" with what it shows.
constexpr int LIST_TOP = 9;
constexpr int LIST_LEFT = 10;
constexpr int HIGHLIGHTED_ROW = LIST_TOP + 7;

inline std::string field_text(const Screen& screen, int row, int column, int width)
{
    std::string text;
    for (int c = column; c < column + width; ++c) {
        text += (char)screen.chars[row][c];
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

inline std::string list_row(const Screen& screen, int line)
{
    const int row = LIST_TOP + 3 + line;
    std::string shown = field_text(screen, row, LIST_LEFT + 5, 4) + " " +
                        field_text(screen, row, LIST_LEFT + 15, 3) + " " +
                        field_text(screen, row, LIST_LEFT + 23, 5);
    while (!shown.empty() && shown.back() == ' ') {
        shown.pop_back();
    }
    return shown;
}

inline std::vector<std::string> list_rows(const Screen& screen)
{
    std::vector<std::string> rows;
    for (int line = 0; line < 10; ++line) {
        rows.push_back(list_row(screen, line));
    }
    return rows;
}

// A drive call's place: cylinder (ten bits), head, sector, count.
struct DiskPlace {
    unsigned cylinder;
    unsigned head;
    unsigned sector;
    unsigned count;
};

inline DiskPlace place_of(const TraceRecord& call)
{
    const uint32_t ch = call.arg("ch");
    const uint32_t cl = call.arg("cl");
    return DiskPlace{ch | ((cl & 0xC0) << 2), call.arg("dh"), cl & 0x3F, call.arg("al")};
}

// The (flag, sector) pairs of a format-track call, from its tbl= field.
inline std::vector<std::pair<uint8_t, uint8_t>> format_table(const TraceRecord& call)
{
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    const size_t at = call.raw.find(" tbl=");
    if (at == std::string::npos) {
        return pairs;
    }
    for (size_t i = at + 5; i + 4 <= call.raw.size() && call.raw[i] != ' '; i += 4) {
        pairs.emplace_back((uint8_t)std::stoul(call.raw.substr(i, 2), nullptr, 16),
                           (uint8_t)std::stoul(call.raw.substr(i + 2, 2), nullptr, 16));
    }
    return pairs;
}

// Whole-track and single-sector verifies.
inline size_t verifies_of(const Trace& trace, unsigned count)
{
    size_t found = 0;
    for (const TraceRecord& call : records_of(trace, "int13", 0x04)) {
        found += call.arg("al") == count;
    }
    return found;
}

// Windows are told apart in the trace by the size of the screen area saved
// under them: ⌊(2 × cells + 50) / 16⌋ + 1 paragraphs for (width + 3) × (height + 1) cells.
// Only these two areas belong to one window alone.
constexpr uint32_t saved_paragraphs(unsigned width, unsigned height)
{
    return (2 * (width + 3) * (height + 1) + 50) / 16 + 1;
}
constexpr uint32_t DESTROY_WARNING_AREA = saved_paragraphs(46, 5);
constexpr uint32_t MAIN_MENU_AREA = saved_paragraphs(35, 11);

inline size_t windows_opened(const Trace& trace, uint32_t area)
{
    size_t found = 0;
    for (const TraceRecord& request : records_of(trace, "int21", 0x48)) {
        found += request.arg("bx") == area;
    }
    return found;
}

} // namespace formatter_passes
