// The view over the PC's screen on a terminal with fewer than 25 rows.
#include "host/terminal/private/view.h"

namespace host {

namespace {

int clamp_top(const ScreenView& view, int top)
{
    int highest = VIEW_PC_ROWS - view.rows;
    return top < 0 ? 0 : top > highest ? highest : top;
}

// Adds the rows of `first`..`last` that are out of view to what waits.
void wait_for(ScreenView& view, int first, int last)
{
    if (first > last)
        return;
    int bottom = view.top + view.rows - 1;
    int out_first = VIEW_PC_ROWS, out_last = -1; // one span, whichever sides it takes
    if (first < view.top) {
        out_first = first;
        out_last = last < view.top ? last : view.top - 1;
    }
    if (last > bottom) {
        if (out_first == VIEW_PC_ROWS)
            out_first = first > bottom ? first : bottom + 1;
        out_last = last;
    }
    if (out_first > out_last)
        return;
    if (out_first < view.waiting_first)
        view.waiting_first = out_first;
    if (out_last > view.waiting_last)
        view.waiting_last = out_last;
}

// After a move, what waits and is in view now needs no more showing.
void drop_shown(ScreenView& view)
{
    int bottom = view.top + view.rows - 1;
    if (view.waiting_first >= view.top && view.waiting_first <= bottom)
        view.waiting_first = bottom + 1;
    if (view.waiting_last >= view.top && view.waiting_last <= bottom)
        view.waiting_last = view.top - 1;
    if (view.waiting_first > view.waiting_last) {
        view.waiting_first = VIEW_PC_ROWS;
        view.waiting_last = -1;
    }
}

} // namespace

ScreenView screen_view(int rows)
{
    ScreenView view;
    view.rows = rows < 1 ? 1 : rows > VIEW_PC_ROWS ? VIEW_PC_ROWS : rows;
    return view;
}

bool view_step(ScreenView& view, int first, int last, int64_t now_ms)
{
    if (first < 0)
        first = 0;
    if (last >= VIEW_PC_ROWS)
        last = VIEW_PC_ROWS - 1;
    const bool nothing_waited = view.waiting_first > view.waiting_last;
    const bool in_view = first <= last && first <= view.top + view.rows - 1 && last >= view.top;
    wait_for(view, first, last);
    if (view.waiting_first > view.waiting_last || now_ms - view.held_ms < VIEW_DWELL_MS)
        return false;
    if (nothing_waited && in_view) {
        // Rows in view changed with rows out of it after a quiet time (a new
        // screen): what changed in view is shown for the dwell first.
        view.held_ms = now_ms;
        return false;
    }

    int top;
    if (view.waiting_last - view.waiting_first + 1 > view.rows || view.waiting_first < view.top)
        top = view.waiting_first; // more than the view holds: its top first
    else
        top = view.waiting_last - view.rows + 1;
    top = clamp_top(view, top);
    bool moved = top != view.top;
    view.top = top;
    view.held_ms = now_ms;
    drop_shown(view);
    // This frame's rows that the move took out of view are not drawn yet.
    wait_for(view, first, last);
    return moved;
}

} // namespace host
