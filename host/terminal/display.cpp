// The screen in the terminal: curses set up for the terminal's colours, then
// every frame the cells of the visible page that changed, the cursor, and a
// bell for the speaker. All of it runs on the renderer thread.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include "host/pc/pc.h"
#include "host/terminal/private/state.h"

namespace host {

namespace term {

namespace {

// The type to start with: a terminal that says it has true colour (COLORTERM)
// while its entry has fewer colours gets the direct-colour entry of its family
// when one is installed.
std::string terminal_type()
{
    const char* term = getenv("TERM");
    const char* colour_term = getenv("COLORTERM");
    if (term == nullptr || colour_term == nullptr)
        return term ? term : "";
    if (strcmp(colour_term, "truecolor") != 0 && strcmp(colour_term, "24bit") != 0)
        return term;
    std::string direct = direct_colour_entry(term);
    if (direct.empty())
        return term;
    int error = 0;
    if (setupterm(direct.c_str(), STDOUT_FILENO, &error) != OK)
        return term;
    bool has_direct = tigetnum("colors") >= 0x1000000 || tigetflag("RGB") > 0;
    del_curterm(cur_term);
    return has_direct ? direct : term;
}

int pair_for(const CellLook& look)
{
    if (look.foreground < 0)
        return 0;
    int pair = alloc_pair(look.foreground, look.background);
    return pair < 0 ? 0 : pair;
}

void draw_cell(const Renderer& renderer, int row, int column, const uint8_t* cell)
{
    CellLook look = renderer.mono ? mono_look(cell[1], renderer.depth) : colour_look(cell[1], renderer.depth);
    wchar_t glyph[2] = {(wchar_t)(look.invisible ? ' ' : terminal_glyph(cell[0])), 0};
    attr_t attributes = A_NORMAL;
    if (look.bold)
        attributes |= A_BOLD;
    if (look.underline)
        attributes |= A_UNDERLINE;
    if (look.reverse)
        attributes |= A_REVERSE;
    int pair = pair_for(look);
    cchar_t character;
    setcchar(&character, glyph, attributes, (short)pair, &pair);
    // The bottom-right cell reports an error (the cursor cannot move on) but is drawn.
    mvadd_wch(row, column, &character);
}

void show_too_small()
{
    char size[64];
    snprintf(size, sizeof size, "this one has %d x %d", COLS, LINES);
    const char* message[] = {"The terminal is too small.", "The PC's screen needs 80 columns;", size,
                             "please make it wider."};
    int count = sizeof message / sizeof message[0];
    attrset(A_NORMAL);
    erase();
    for (int i = 0; i < count; ++i) {
        int length = (int)strlen(message[i]);
        int row = LINES / 2 - count / 2 + i;
        int column = length < COLS ? (COLS - length) / 2 : 0;
        if (row >= 0 && row < LINES)
            mvaddnstr(row, column, message[i], COLS - column);
    }
    curs_set(0);
    refresh();
}

// The first and last PC rows that differ from what was drawn (first > last
// when none does; all of them when nothing was).
void changed_rows(const Renderer& renderer, const uint8_t* page, int& first, int& last)
{
    first = SCREEN_ROWS;
    last = -1;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        int offset = row * SCREEN_COLUMNS * 2;
        if (renderer.drawn_valid && memcmp(page + offset, renderer.drawn + offset, SCREEN_COLUMNS * 2) == 0)
            continue;
        if (first > row)
            first = row;
        last = row;
    }
}

// On a terminal with fewer rows than the PC's screen, the last column of the
// first or last shown row says that rows are out of view on that side.
void draw_view_markers(const Renderer& renderer)
{
    static const wchar_t UP[] = {0x2191, 0}, DOWN[] = {0x2193, 0};
    cchar_t marker;
    if (view_hides_above(renderer.view)) {
        setcchar(&marker, UP, A_REVERSE | A_BOLD, 0, nullptr);
        mvadd_wch(0, SCREEN_COLUMNS - 1, &marker);
    }
    if (view_hides_below(renderer.view)) {
        setcchar(&marker, DOWN, A_REVERSE | A_BOLD, 0, nullptr);
        mvadd_wch(renderer.view.rows - 1, SCREEN_COLUMNS - 1, &marker);
    }
}

} // namespace

void draw_frame(Renderer& renderer)
{
    bool fits = LINES >= MIN_VIEW_ROWS && COLS >= SCREEN_COLUMNS;
    terminal.large_enough.store(fits);
    if (!fits) {
        if (!renderer.small_shown)
            show_too_small();
        renderer.small_shown = true;
        renderer.drawn_valid = false;
        return;
    }
    bool cleared = renderer.small_shown || !renderer.drawn_valid;
    if (cleared) {
        renderer.small_shown = false;
        attrset(A_NORMAL);
        clear(); // what the terminal shows is unknown after a resize
        renderer.cursor_row = -1;
        renderer.view = screen_view(LINES < SCREEN_ROWS ? LINES : SCREEN_ROWS);
    }

    // The program's thread stores into video memory while this copy is taken
    // (both sides byte by byte, relaxed atomics); a cell caught half-written
    // is drawn right on the next frame.
    uint8_t page[PAGE_BYTES];
    copy_visible_page(page);
    int first, last;
    changed_rows(renderer, page, first, last);
    bool moved = view_step(renderer.view, first, last, monotonic_ms());
    const int top = renderer.view.top;
    bool changed = moved;
    for (int row = top; row < top + renderer.view.rows; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            int offset = row * SCREEN_COLUMNS * 2 + column * 2;
            if (!moved && renderer.drawn_valid && page[offset] == renderer.drawn[offset] &&
                page[offset + 1] == renderer.drawn[offset + 1])
                continue;
            draw_cell(renderer, row - top, column, page + offset);
            changed = true;
        }
    }
    if (changed)
        draw_view_markers(renderer);
    memcpy(renderer.drawn, page, PAGE_BYTES);
    renderer.drawn_valid = true;
    if (draw_status_line(cleared))
        changed = true;

    uint8_t row, column;
    bios_cursor(row, column);
    if (changed || row != renderer.cursor_row || column != renderer.cursor_column) {
        if (row >= top && row < top + renderer.view.rows && column < SCREEN_COLUMNS) {
            move(row - top, column);
            curs_set(1);
        } else {
            curs_set(0);
        }
        renderer.cursor_row = row;
        renderer.cursor_column = column;
        refresh();
    }
}

// A terminal with fewer rows than the PC's screen is first asked to grow (the
// xterm window-size request, which many terminals honour); the size is read
// again after a short wait, and a terminal that stays small gets the view.
void ask_to_grow()
{
    if (LINES >= SCREEN_ROWS)
        return;
    char request[32];
    int length = snprintf(request, sizeof request, "\033[8;%d;%dt", SCREEN_ROWS,
                          COLS > SCREEN_COLUMNS ? COLS : SCREEN_COLUMNS);
    write_all(STDOUT_FILENO, request, (size_t)length);
    int64_t deadline = monotonic_ms() + GROW_WAIT_MS;
    while (monotonic_ms() < deadline) {
        winsize size;
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row >= SCREEN_ROWS) {
            resize_term(size.ws_row, size.ws_col);
            return;
        }
        usleep(FRAME_MS * 1000);
    }
}

void ring_for_tone(Renderer& renderer)
{
    uint32_t starts = speaker_starts();
    if (starts != renderer.speaker_starts_seen && !terminal.settings.quiet) {
        beep();
        refresh();
    }
    renderer.speaker_starts_seen = starts;
}

// Why the terminal cannot show the screen, or empty when it can: the same
// entry start_curses will use, looked up without touching the terminal.
std::string why_terminal_cannot_show()
{
    std::string type = terminal_type();
    if (type.empty())
        return "TERM is not set";
    int error = 0;
    if (setupterm(type.c_str(), STDOUT_FILENO, &error) != OK)
        return error == 0 ? "TERM=" + type + " is not in the terminal database"
                          : "the terminal database cannot be found (TERM=" + type + ")";
    char* addressing = tigetstr("cup");
    bool printing_only = tigetflag("hc") > 0;
    del_curterm(cur_term);
    if (printing_only)
        return "TERM=" + type + " is a hard-copy terminal";
    if (addressing == nullptr || addressing == (char*)-1)
        return "TERM=" + type + " cannot move the cursor";
    return "";
}

bool start_curses(Renderer& renderer)
{
    std::string type = terminal_type();
    if (type.empty())
        return false;
    SCREEN* screen = newterm(type.c_str(), stdout, stdin);
    if (screen == nullptr)
        return false;
    set_term(screen);
    char* addressing = tigetstr("cup");
    if (addressing == nullptr || addressing == (char*)-1) {
        endwin();
        delscreen(screen);
        return false;
    }
    append_reset("sgr0");
    append_reset("op");
    append_reset("cnorm");
    append_reset("rmkx");
    append_reset("rmcup");
    use_key_modes();
    if (has_colors() && start_color() == OK) {
        // Curses puts the terminal back to its normal colours after every
        // update; the terminal's own default is the shortest to go back to.
        use_default_colors();
        renderer.depth = depth_for(COLORS, tigetflag("RGB") > 0);
    }
    renderer.mono = terminal.settings.mono;
    return true;
}

// The wide-character library writes the glyphs in the locale's encoding; the
// glyphs need UTF-8, so a locale without it gets the C locale's UTF-8 variant.
void use_utf8_characters()
{
    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace term

} // namespace host
