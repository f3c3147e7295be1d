// Which rows of the PC's 25 a terminal with fewer rows shows: the view follows
// what changed, so that every row is shown at some time, and says which side
// holds rows out of view. Plain data and a pure step, so the choice can be
// tried without a terminal.
#pragma once

#include <cstdint>

namespace host {

constexpr int VIEW_PC_ROWS = 25;
// A view moves again only after it has stayed this long, so that changes at
// both ends take turns instead of the view flickering between them, and what
// a new screen shows in view is seen before the view moves on.
constexpr int64_t VIEW_DWELL_MS = 1000;

struct ScreenView {
    int rows = VIEW_PC_ROWS; // terminal rows the view has
    int top = 0;             // the PC row on the view's first row
    // PC rows that changed out of view and are not shown yet; none when
    // waiting_first > waiting_last.
    int waiting_first = VIEW_PC_ROWS;
    int waiting_last = -1;
    int64_t held_ms = INT64_MIN / 2; // the view last moved, or was held for a new screen
};

// A view of `rows` terminal rows (at most 25) at the top, with nothing waiting.
ScreenView screen_view(int rows);

// One frame: the PC rows `first`..`last` changed since the last one (none when
// first > last). Rows that changed out of view wait; the view moves to bring
// them in once it has stayed VIEW_DWELL_MS (at once after a quiet time, unless
// rows in view changed too): as little as it takes, or, for more than it
// holds, the top first and the rest after the next dwell. True when it moved.
bool view_step(ScreenView& view, int first, int last, int64_t now_ms);

// PC rows out of view above the first shown row, and below the last.
inline bool view_hides_above(const ScreenView& view)
{
    return view.top > 0;
}
inline bool view_hides_below(const ScreenView& view)
{
    return view.top + view.rows < VIEW_PC_ROWS;
}

} // namespace host
