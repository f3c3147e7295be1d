// The view over the PC's screen on a terminal of fewer rows, and the status
// line fit to the terminal's width.
#include "host/terminal/private/status_text.h"
#include "host/terminal/private/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace host {
namespace {

// Stands in both first and last for a frame that changed no row; such a frame still reaches
// view_step, because time alone can move the view.
constexpr int NONE = -1;

struct Frame {
    // Both ends count, so 5 to 10 is six rows. The values may lie outside 0 to 24, as the case
    // with -5 and 40 does.
    int first, last; // PC rows changed (NONE: none)
    // Time since the start of the case, not since the previous frame.
    int64_t ms;
    int top; // the view's top after the frame
};

struct ViewCase {
    const char* what;
    int rows;
    std::vector<Frame> frames;
};

// Each case plays its frames in order on one view, since a step depends on earlier changes and on
// when the view last moved. With 24 rows, row 24 changing at 100 ms moves the top to 1; row 0
// changing at 200 ms has to wait, and the top returns to 0 at 1100 ms, 1000 ms after that move.
TEST(TerminalView, FollowsWhatChanged)
{
    // The top can't pass 25 minus the view's rows, so ten rows pan 0, 10, 15. The smallest move
    // that shows rows 12 to 14 in ten rows is to top 5, as 5 + 9 = 14.
    const ViewCase cases[] = {
        {"a whole screen: its top, then the rest once the view has stayed",
         24,
         {{0, 24, 0, 0}, {NONE, NONE, 999, 0}, {NONE, NONE, 1000, 1}, {NONE, NONE, 9000, 1}}},
        {"changes in view keep it; one out of view moves it at once, the next after the dwell",
         24,
         {{5, 10, 0, 0}, {24, 24, 100, 1}, {0, 0, 200, 1}, {5, 10, 700, 1}, {NONE, NONE, 1100, 0}}},
        {"changes at both ends take turns",
         24,
         {{0, 24, 0, 0}, {0, 24, 500, 0}, {0, 24, 1000, 1}, {0, 24, 1500, 1}, {0, 24, 2000, 0}}},
        {"a small view pans over a whole screen, the last move as little as it takes",
         10,
         {{0, 24, 0, 0}, {NONE, NONE, 1000, 10}, {NONE, NONE, 2000, 15}, {NONE, NONE, 3000, 15}}},
        {"as little as it takes, down and up; a span that fits in view keeps it",
         10,
         {{12, 14, 0, 5}, {3, 3, 2000, 3}, {3, 12, 4000, 3}, {13, 13, 6000, 4}}},
        {"rows beyond the screen are ignored",
         10,
         {{-5, 40, 0, 0}, {NONE, NONE, 1000, 10}, {NONE, NONE, 2000, 15}}},
        {"a terminal of 25 rows never moves", 25, {{0, 24, 0, 0}, {24, 24, 5000, 0}}},
    };
    for (const ViewCase& c : cases) {
        ScreenView view = screen_view(c.rows);
        int previous = view.top;
        for (const Frame& frame : c.frames) {
            bool moved = view_step(view, frame.first, frame.last, frame.ms);
            EXPECT_EQ(view.top, frame.top) << c.what << " at " << frame.ms << " ms";
            // The result must be true exactly when the top changed, so previous has to follow
            // every frame.
            EXPECT_EQ(moved, view.top != previous) << c.what << " at " << frame.ms << " ms";
            previous = view.top;
        }
    }
}

TEST(TerminalView, MarksTheSideOutOfView)
{
    struct Case {
        int rows, top;
        bool above, below;
    };
    // Ten rows from 7 show rows 7 to 16, which leaves rows hidden on both sides.
    const Case cases[] = {
        {24, 0, false, true}, {24, 1, true, false}, {10, 7, true, true}, {25, 0, false, false}};
    for (const Case& c : cases) {
        ScreenView view = screen_view(c.rows);
        // Set directly, so that no dwell or change history plays a part.
        view.top = c.top;
        EXPECT_EQ(view_hides_above(view), c.above) << c.rows << " rows from " << c.top;
        EXPECT_EQ(view_hides_below(view), c.below) << c.rows << " rows from " << c.top;
    }
    // The row count is held between 1 and the PC's 25.
    EXPECT_EQ(screen_view(40).rows, 25);
    EXPECT_EQ(screen_view(0).rows, 1);
}

// The capacity must not exceed the 200 bytes of the local buffer.
std::string fit(const std::vector<StatusPart>& parts, size_t width, size_t capacity = 200)
{
    char out[200];
    // The capacity includes the closing zero: with 12, the twelve characters of "  verify 99%"
    // don't fit and only "  verify" is left.
    size_t length = fit_status_parts(parts.data(), parts.size(), width, out, capacity);
    EXPECT_EQ(length, strlen(out));
    return out;
}

TEST(TerminalStatusLine, DropsTheLowestRanksFirstAndCutsOnlyAtWordEnds)
{
    // A verify pass as the status line composes it: call, cylinder, head, rate, progress, time left.
    const std::vector<StatusPart> pass = {{" 80h verify", 4},
                                          {" cyl  977", 2},
                                          {" head  15", 1},
                                          {"   12.34 MB/s", 3},
                                          {"  verify 99% of 978 cylinders", 5},
                                          {", 0:13 left", 5}};
    struct Case {
        size_t width;
        const char* shown;
    };
    // All six parts take 82 columns. Width 81 drops the head (rank 1) and leaves 73; width 70
    // drops the cylinder too and leaves 64. Between the two parts of rank 5 the later goes first,
    // and only the last part left is cut.
    const Case cases[] = {
        {100, " 80h verify cyl  977 head  15   12.34 MB/s  verify 99% of 978 cylinders, 0:13 left"},
        {82, " 80h verify cyl  977 head  15   12.34 MB/s  verify 99% of 978 cylinders, 0:13 left"},
        {81, " 80h verify cyl  977   12.34 MB/s  verify 99% of 978 cylinders, 0:13 left"},
        {80, " 80h verify cyl  977   12.34 MB/s  verify 99% of 978 cylinders, 0:13 left"},
        {70, " 80h verify   12.34 MB/s  verify 99% of 978 cylinders, 0:13 left"},
        {60, " 80h verify  verify 99% of 978 cylinders, 0:13 left"},
        {45, "  verify 99% of 978 cylinders, 0:13 left"},
        {30, "  verify 99% of 978 cylinders"},
        {20, "  verify 99% of 978"}, // the blank after the word is left out
        {19, "  verify 99% of 978"}, // the word ends at the width
        {18, "  verify 99% of"},     // never part of a word
        {3, ""},
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit(pass, c.width), c.shown) << "width " << c.width;

    // The room in the buffer is a limit as the width is.
    EXPECT_EQ(fit(pass, 80, 12), "  verify");
    EXPECT_EQ(fit({{" no disk call yet", 5}}, 12), " no disk");
    // With no parts, data() may be null and the count is 0.
    EXPECT_EQ(fit({}, 80), "");
}

} // namespace
} // namespace host
