// The recording's pieces: the terminal output that redraws the cells that
// changed between two pages, and the asciicast v2 lines that carry it. No heap
// on the way of a frame: the last one is written at a crash's end too.
#include <cstring>

#include "host/outputs/outputs.h"
#include "host/terminal/terminal.h"

namespace host {

namespace {

// Unchanged cells up to this many between two changed ones on a row are drawn
// again rather than jumped over: that is no longer than a cursor move.
constexpr int SHORT_GAP = 4;

struct Output {
    char* at;
    void put(char c) { *at++ = c; }
    void put(const char* text)
    {
        size_t length = strlen(text);
        memcpy(at, text, length);
        at += length;
    }
    void number(uint64_t value, int least_digits = 1)
    {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = (char)('0' + value % 10);
            value /= 10;
        } while (value > 0 || n < least_digits);
        while (n > 0)
            put(digits[--n]);
    }
    void utf8(uint32_t point)
    {
        if (point < 0x80) {
            put((char)point);
        } else if (point < 0x800) {
            put((char)(0xC0 | (point >> 6)));
            put((char)(0x80 | (point & 0x3F)));
        } else {
            put((char)(0xE0 | (point >> 12)));
            put((char)(0x80 | ((point >> 6) & 0x3F)));
            put((char)(0x80 | (point & 0x3F)));
        }
    }
};

void put_colour(Output& out, const char* kind, uint8_t index)
{
    const PictureColour& colour = PICTURE_PALETTE[index];
    out.put(kind);
    out.number(colour.red);
    out.put(';');
    out.number(colour.green);
    out.put(';');
    out.number(colour.blue);
}

// The whole look every time (24-bit colours, the exact palette), so that a
// player's default colours and earlier styles never show through.
void put_sgr(Output& out, const CellPaint& paint)
{
    out.put("\x1b[0");
    put_colour(out, ";38;2;", paint.foreground);
    put_colour(out, ";48;2;", paint.background);
    if (paint.underline)
        out.put(";4");
    out.put('m');
}

struct Redraw {
    Output out;
    const uint8_t* page;
    bool mono;
    int row = -1; // where the terminal's cursor is; -1: not known
    int column = -1;
    bool have_look = false;
    CellPaint look{};

    void move(int to_row, int to_column)
    {
        out.put("\x1b[");
        out.number((uint64_t)to_row + 1);
        out.put(';');
        out.number((uint64_t)to_column + 1);
        out.put('H');
        row = to_row;
        column = to_column;
    }

    void draw(int at_row, int at_column)
    {
        const uint8_t* cell = page + 2 * (at_row * PAGE_COLUMNS + at_column);
        CellPaint paint = cell_paint(cell[1], mono);
        if (!have_look || !(paint == look)) {
            put_sgr(out, paint);
            look = paint;
            have_look = true;
        }
        // 00h is a blank on the PC.
        out.utf8(cell[0] == 0 ? ' ' : cp437_to_unicode(cell[0]));
        // Past the last column the terminal waits to wrap; the next row's
        // changes start with a move, so the wrap never happens.
        ++column;
    }
};

bool cell_changed(const uint8_t* before, const uint8_t* after, size_t cell)
{
    return !before || before[2 * cell] != after[2 * cell] || before[2 * cell + 1] != after[2 * cell + 1];
}

} // namespace

size_t screen_changes(const uint8_t* before, const uint8_t* after, bool mono, char* out)
{
    Redraw redraw{{out}, after, mono};
    if (!before)
        redraw.out.put("\x1b[?25l\x1b[0m\x1b[2J");
    for (int row = 0; row < PAGE_ROWS; ++row) {
        for (int column = 0; column < PAGE_COLUMNS; ++column) {
            if (!cell_changed(before, after, (size_t)(row * PAGE_COLUMNS + column)))
                continue;
            if (redraw.row == row && redraw.column <= column && column - redraw.column <= SHORT_GAP) {
                while (redraw.column < column)
                    redraw.draw(row, redraw.column);
            } else {
                redraw.move(row, column);
            }
            redraw.draw(row, column);
        }
    }
    return (size_t)(redraw.out.at - out);
}

std::string cast_header(uint64_t unix_time)
{
    return "{\"version\": 2, \"width\": " + std::to_string(PAGE_COLUMNS) +
           ", \"height\": " + std::to_string(PAGE_ROWS) + ", \"timestamp\": " + std::to_string(unix_time) +
           ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
}

size_t cast_event(uint64_t clocks, const char* text, size_t length, char* out)
{
    static const char HEX[] = "0123456789abcdef";
    Output line{out};
    line.put('[');
    line.number(clocks / CLOCKS_PER_SECOND);
    line.put('.');
    line.number(clocks % CLOCKS_PER_SECOND * 1000000 / CLOCKS_PER_SECOND, 6);
    line.put(", \"o\", \"");
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = (uint8_t)text[i];
        if (c == '"' || c == '\\') {
            line.put('\\');
            line.put((char)c);
        } else if (c < 0x20) {
            line.put("\\u00");
            line.put(HEX[c >> 4]);
            line.put(HEX[c & 15]);
        } else {
            line.put((char)c);
        }
    }
    line.put("\"]\n");
    return (size_t)(line.at - out);
}

} // namespace host
