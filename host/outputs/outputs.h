// What a run leaves besides the dump and the trace, and the interface of
// host/outputs/: pictures and recordings of the PC's text screen
// (--screenshot, --record) here; the report and the defect list files in
// private/report.h and private/defect_file.h, included below.
//
// Everything here works on plain data: the visible page (80 x 25 pairs of
// character and attribute, row by row), whether the adapter is the monochrome
// one, and machine time in timer clocks. The machine hands these over; the
// pictures and the recording read nothing of the machine themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/outputs/private/bad_blocks.h"
#include "host/outputs/private/defect_file.h"
#include "host/outputs/private/report.h"
#include "host/outputs/private/settings.h"
#include "host/pc/pc.h"

namespace host {

constexpr int PAGE_COLUMNS = 80;
constexpr int PAGE_ROWS = 25;
constexpr size_t PAGE_CELLS = PAGE_COLUMNS * PAGE_ROWS;
constexpr size_t PAGE_BYTES = 2 * PAGE_CELLS;
constexpr uint64_t CLOCKS_PER_SECOND = 1193182;

// ---- the font -------------------------------------------------------------

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_ROWS = 16;

// The glyph of every code page 437 character: one byte per pixel row, bit 7 the
// leftmost pixel. Converted at build time from the VGA console font of the
// console-data package (font_source.cpp); 00h is the blank glyph.
extern const uint8_t FONT_8X16[256][GLYPH_ROWS];

// ---- the picture ----------------------------------------------------------

constexpr int PICTURE_WIDTH = PAGE_COLUMNS * GLYPH_WIDTH;
constexpr int PICTURE_HEIGHT = PAGE_ROWS * GLYPH_ROWS;
static_assert(PICTURE_WIDTH == 640 && PICTURE_HEIGHT == 400, "one 8 x 16 cell per character");
// The monochrome adapter's underline: the cell's last pixel row.
constexpr int UNDERLINE_ROW = GLYPH_ROWS - 1;

using PictureColour = Rgb;

// The colour adapter's sixteen colours, by attribute nibble (bit 0 blue, bit 1
// green, bit 2 red, bit 3 intensity); also the palette of the picture file.
// The monochrome look uses three of them: black, green and light green.
constexpr int PALETTE_COLOURS = 16;
inline constexpr const PictureColour* PICTURE_PALETTE = CGA_PALETTE;
constexpr uint8_t MONO_BLACK = 0x0;
constexpr uint8_t MONO_NORMAL = 0x2;
constexpr uint8_t MONO_INTENSE = 0xA;

// How one cell is drawn: palette indexes of its glyph's pixels and of the rest.
struct CellPaint {
    uint8_t foreground;
    uint8_t background;
    bool underline;
    bool operator==(const CellPaint& other) const
    {
        return foreground == other.foreground && background == other.background &&
               underline == other.underline;
    }
};

// Colour adapter: foreground bits 0-3, background bits 4-6; bit 7 (blink) is
// left out, the glyph is drawn as in the blink's visible half.
// Monochrome adapter: 00h, 08h, 80h, 88h blank; x0h with background 7 reverse
// (black on green); foreground 1 underlined; bit 3 intense; blink left out.
CellPaint cell_paint(uint8_t attribute, bool mono);

// One palette index per pixel, row by row.
struct Picture {
    uint8_t pixel[PICTURE_HEIGHT][PICTURE_WIDTH];
};

void draw_page(const uint8_t* page, bool mono, Picture& picture);

// Writes `picture` to `file` as a 4-bit paletted PNG. Uses no heap and no
// stdio (the encoder gets memory of its own), so that a crash's end can still
// take it. False when the encoder or a write fails.
bool write_png(OutputFile& file, const Picture& picture);

// ---- the recording --------------------------------------------------------

// The most terminal output one change of the whole screen takes: a cursor move,
// a full SGR and a three-byte character for every cell, and what frames it.
constexpr size_t MOST_CHANGE_BYTES = PAGE_CELLS * (8 + 40 + 3) + 64;

// Writes to `out` (room for MOST_CHANGE_BYTES) the terminal output (cursor
// moves, SGR colours, UTF-8 text) that turns a screen showing `before` into
// one showing `after`; `before` null: a terminal in an unknown state, which is
// cleared and drawn whole. Returns the length (0: nothing changed).
size_t screen_changes(const uint8_t* before, const uint8_t* after, bool mono, char* out);

// The asciicast v2 header line for an 80 x 25 recording started at `unix_time`.
std::string cast_header(uint64_t unix_time);

// One asciicast output event, `[seconds, "o", "text"]` and a line end, written
// to `out` (room for 6 * length + 48: every byte may need a \u00XX escape).
size_t cast_event(uint64_t clocks, const char* text, size_t length, char* out);

// ---- the screen as text ---------------------------------------------------

// Room for 25 rows of 80 characters of up to three UTF-8 bytes, each row ended.
constexpr size_t PAGE_TEXT_BYTES = PAGE_ROWS * (PAGE_COLUMNS * 3 + 1);

// Writes the 25 rows of `page` to `out` as UTF-8 lines of 80 characters each
// (code page 437 as the terminal shows it, 00h a blank; no attributes, trailing
// blanks kept), each ended by a line feed. Returns the length. No heap, no stdio.
size_t page_text(const uint8_t* page, char* out);

// ---- the run's outputs ----------------------------------------------------

// Takes the picture and recording files the run opened (null: none) and drops
// the state of an earlier run. A recording listens to the clock for its sample
// points (set_time_listener).
void outputs_open(const OutputSettings& settings);

// Whether a recording is on; when so, the machine hands over its sample points:
// where machine time advances (a small cost, the start of a wait) and where the
// program waits for a key. The page is sampled at most once per FRAME_CLOCKS,
// at the first sample point, or moment within a wait, that is that far past
// the last sample; it makes a frame when it differs from the last frame.
bool recording_screen();
constexpr uint64_t FRAME_CLOCKS = CLOCKS_PER_SECOND / 50;
// `page` is on the screen from `clocks` until `until` (the same time, or the
// end of a wait); a frame due in that span carries the time it fell due.
void record_sample(uint64_t clocks, uint64_t until, const uint8_t* page);

// The end of the run: the recording's last frame, then the picture; completes
// both. Uses no heap and no stdio, so that it can run at a crash's end.
void outputs_finish(const uint8_t* page, uint64_t clocks);

} // namespace host
