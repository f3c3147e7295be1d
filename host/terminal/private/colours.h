// How an attribute byte looks on a terminal: colours for the depth the
// terminal offers, and the monochrome adapter's underline, intensity and
// reverse video.
#pragma once

#include <cstdint>
#include <string>

#include "host/pc/pc.h"

namespace host {

enum class ColourDepth : uint8_t {
    none,       // no colour at all: bold, underline and reverse only
    basic8,     // colours 0-7, the bright foregrounds by bold
    basic16,    // colours 0-15 in the terminal's own palette
    indexed256, // the fixed cube and grey ramp of colours 16-255
    direct,     // colour numbers are 0xRRGGBB
};

// The depth for a terminal that reports `colours` colours (tigetnum "colors",
// -1 without colour) and whether it has the direct-colour flag.
ColourDepth depth_for(int colours, bool direct_flag);

// The direct-colour entry of the family of terminal type `term`
// ("xterm-256color" gives "xterm-direct"); empty when it is one already.
std::string direct_colour_entry(const std::string& term);

// The colour of the 256-colour palette (16-255) nearest to `colour`.
uint8_t nearest_indexed256(Rgb colour);
// The terminal colour number that stands for a CGA colour at `depth`.
int colour_number(uint8_t cga_colour, ColourDepth depth);

// What one cell looks like: terminal colour numbers (-1: none) and styles.
struct CellLook {
    int foreground;
    int background;
    bool bold;
    bool underline;
    bool reverse;
    bool invisible; // show a blank, whatever the character
    bool operator==(const CellLook& other) const
    {
        return foreground == other.foreground && background == other.background && bold == other.bold &&
               underline == other.underline && reverse == other.reverse && invisible == other.invisible;
    }
};

// Colour adapter: foreground bits 0-3, background bits 4-6, bit 7 (blink) ignored.
CellLook colour_look(uint8_t attribute, ColourDepth depth);
// Monochrome adapter: 00h/08h/80h/88h invisible, x0h with background 7
// reverse, foreground 1 underlined, bit 3 intense; blink ignored.
CellLook mono_look(uint8_t attribute, ColourDepth depth);

} // namespace host
