// The growing and shrinking animations, step by step.
#include <gtest/gtest.h>

#include <vector>

#include "formatter/windows/private/animation.h"
#include "formatter/windows/private/window_drawing.h"

// gtest compares and prints outlines from inside its own templates, where argument-dependent
// lookup finds these operators only in the namespace of Outline. Moved into the unnamed namespace
// below, they would no longer be found.
bool operator==(const Outline& a, const Outline& b)
{
    return a.left == b.left && a.top == b.top && a.half_width == b.half_width &&
           a.half_height == b.half_height;
}

std::ostream& operator<<(std::ostream& out, const Outline& o)
{
    return out << "{left " << +o.left << ", top " << +o.top << ", half width " << +o.half_width
               << ", half height " << +o.half_height << "}";
}

namespace {

std::vector<Outline> steps(ScreenArea area, bool reveal)
{
    // Each outline is recorded before the advance, so the first one is what the begin function set
    // up, and the state left by the advance that sets finished is not recorded. The cap of 1000
    // ends an animation that never finishes, which then fails the size checks instead of hanging.
    std::vector<Outline> outlines;
    Animation animation = reveal ? begin_reveal(area) : begin_collapse(area);
    while (!animation.finished && outlines.size() < 1000) {
        outlines.push_back(animation.outline);
        if (reveal) {
            advance_reveal(animation);
        } else {
            advance_collapse(animation);
        }
    }
    return outlines;
}

// For each cell, the step (from 1) at which an outline first covered it; 0 for never.
struct StepMap {
    int step[25][80] = {};
};

StepMap first_copied(const std::vector<Outline>& outlines)
{
    StepMap map;
    int number = 0;
    auto mark = [&](int row, int column) {
        // The widest full-screen outline has left 0 and half width 40, so its right edge is column
        // 80, one past the last cell, and must be skipped. Testing for 0 keeps the earliest step
        // when later outlines cross the same cell.
        if (row < 25 && column < 80 && map.step[row][column] == 0) {
            map.step[row][column] = number;
        }
    };
    for (const Outline& o : outlines) {
        ++number;
        const int right = o.left + 2 * o.half_width;
        const int bottom = o.top + 2 * o.half_height;
        for (int column = o.left; column <= right; ++column) {
            mark(o.top, column);
            mark(bottom, column);
        }
        for (int row = o.top; row <= bottom; ++row) {
            mark(row, o.left);
            mark(row, right);
        }
    }
    return map;
}

TEST(Animation, FullScreenRevealGrowsFromTheCentreIn42Steps)
{
    const std::vector<Outline> outlines = steps(WHOLE_SCREEN, true);
    ASSERT_EQ(outlines.size(), 42u);
    EXPECT_EQ(outlines.front(), (Outline{40, 12, 0, 0}));
    EXPECT_EQ(outlines[3], (Outline{37, 11, 3, 1})); // rows grow every third step
    // The half width grows by one a step and the half height by one every third, so index 36 is
    // where the rows reach 12 while the columns still lack 4.
    EXPECT_EQ(outlines[36], (Outline{4, 0, 36, 12}));
    EXPECT_EQ(outlines.back(), (Outline{0, 0, 40, 12}));

    const StepMap map = first_copied(outlines);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            ASSERT_NE(map.step[row][column], 0) << "never revealed: " << row << "," << column;
        }
    }
    // Steps count from 1, so step 40 is outlines[39]: left 1, half width 39, right edge 1 + 78 =
    // 79. It reaches column 79 one step before column 0.
    struct {
        int row, column, step;
    } const order[] = {
        {12, 40, 1}, {12, 39, 2},  {12, 41, 2},  {12, 42, 3}, {11, 40, 4}, {13, 37, 4},
        {0, 40, 37}, {24, 40, 37}, {24, 79, 40}, {0, 1, 40},  {0, 0, 41},  {24, 0, 41},
    };
    for (const auto& cell : order) {
        EXPECT_EQ(map.step[cell.row][cell.column], cell.step) << cell.row << "," << cell.column;
    }
}

TEST(Animation, MainMenuRevealTakes21Steps)
{
    // main_menu at column 23, row 8, 35 × 11: the window and its shadow.
    const std::vector<Outline> outlines = steps(ScreenArea{8, 23, 37, 12}, true);
    // Half width 18 and half height 6 are both reached at index 18, and that group of three steps
    // is completed: 18 + 3 = 21.
    ASSERT_EQ(outlines.size(), 21u);
    EXPECT_EQ(outlines.front(), (Outline{41, 14, 0, 0}));
    // The last three steps copy the whole outline; with an even height it
    // reaches one row below the area.
    EXPECT_EQ(outlines[18], (Outline{23, 8, 18, 6}));
    EXPECT_EQ(outlines.back(), (Outline{23, 8, 18, 6}));
}

TEST(Animation, CollapseRunsFromTheOuterRingIn)
{
    const std::vector<Outline> full = steps(WHOLE_SCREEN, false);
    ASSERT_EQ(full.size(), 42u);
    EXPECT_EQ(full.front(), (Outline{0, 0, 40, 12}));
    EXPECT_EQ(full[3], (Outline{3, 1, 37, 11}));
    EXPECT_EQ(full.back(), (Outline{40, 12, 0, 0}));

    // main_menu's saved area: 38 × 12 from row 8, column 23.
    const std::vector<Outline> menu = steps(ScreenArea{8, 23, 38, 12}, false);
    ASSERT_EQ(menu.size(), 21u);
    EXPECT_EQ(menu.front(), (Outline{23, 8, 19, 6}));
    // The centre is 23 + 19 = 42, one column right of the reveal's 41, because the saved area is
    // one column wider.
    EXPECT_EQ(menu.back(), (Outline{42, 14, 0, 0}));
}

TEST(Animation, StepCountsOfSmallAreas)
{
    // Counts are whole groups of three. For 27 × 8 the half width 13 needs indices 0 to 13, which
    // is 14 steps, rounded up to 15.
    struct {
        ScreenArea area;
        size_t reveal, collapse;
    } const cases[] = {
        {{5, 5, 1, 1}, 3, 3},    // one cell: one phase of three steps
        {{0, 0, 80, 1}, 42, 42}, // a row waits for its columns
        {{0, 0, 1, 25}, 39, 39}, // rows move every third step
        {{16, 48, 27, 8}, 15, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(steps(c.area, true).size(), c.reveal) << +c.area.width << "x" << +c.area.height;
        EXPECT_EQ(steps(c.area, false).size(), c.collapse) << +c.area.width << "x" << +c.area.height;
    }
}

} // namespace
