// The screen as plain text lines, for the terminal's normal screen when a run
// ends. Works in a caller's buffer without allocating, so a signal handler may
// use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Room for 25 rows of 80 cells of up to three UTF-8 bytes, each row ended.
constexpr size_t SCREEN_TEXT_CAPACITY = 25 * (80 * 3 + 1);

// What a character code shows on the terminal: its code page 437 glyph, and
// a blank for 00h, as on the PC.
uint32_t terminal_glyph(uint8_t code);

// UTF-8 of `character` into `out` (room for 4 bytes); returns the length.
size_t encode_utf8(uint32_t character, char* out);

// Writes the 25 rows of `page` (character, attribute pairs) as UTF-8 lines,
// each ended by a line feed, without trailing blanks and without the blank
// rows at the bottom. Cells whose attribute hides them show as blanks.
// Returns the number of bytes written.
size_t screen_text(const uint8_t* page, bool mono, char* out);

} // namespace host
