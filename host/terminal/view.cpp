// The view over the PC's screen on a terminal with fewer than 25 rows.
#include "host/terminal/view.h"

namespace host {

namespace {

int clamp_top(const ScreenView& view, int top)
{
    int highest = VIEW_PC_ROWS - view.rows;
    return top < 0 ? 0 : top > highest ? highest : top;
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
    // A change that reaches out of view waits whole, rows in view included:
    // they were just drawn, but the move must not hide them at once.
    if (first <= last && (first < view.top || last > view.top + view.rows - 1)) {
        if (first < view.waiting_first)
            view.waiting_first = first;
        if (last > view.waiting_last)
            view.waiting_last = last;
    }
    if (view.waiting_first > view.waiting_last || now_ms - view.moved_ms < VIEW_DWELL_MS)
        return false;

    int top;
    if (view.waiting_last - view.waiting_first + 1 > view.rows || view.waiting_first < view.top)
        top = view.waiting_first; // more than the view holds: its top first
    else
        top = view.waiting_last - view.rows + 1;
    top = clamp_top(view, top);
    bool moved = top != view.top;
    view.top = top;
    view.moved_ms = now_ms;
    drop_shown(view);
    return moved;
}

} // namespace host
