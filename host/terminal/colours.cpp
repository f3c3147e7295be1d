/*
 * Turns a PC attribute byte into terminal colour numbers and styles. A caller picks a depth once
 * with depth_for, then asks colour_look or mono_look for each cell; both go through look_of and
 * colour_number, and then adjust the styles that the depth cannot express as colour. The functions
 * keep no state, so the result depends only on the arguments and the constant tables.
 */
#include "host/terminal/private/colours.h"

namespace host {

namespace {

constexpr uint8_t CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};
constexpr uint8_t BLACK = 0;
constexpr uint8_t LIGHT_GREY = 7;
constexpr uint8_t WHITE = 15;

Rgb indexed256_colour(int index)
{
    if (index >= 232) {
        uint8_t level = (uint8_t)(8 + 10 * (index - 232));
        return {level, level, level};
    }
    // Valid from 16 up; red is the most significant base-6 digit. 208 gives 192, digits 5, 2, 0,
    // so {255, 135, 0}.
    int cube = index - 16;
    return {CUBE_LEVELS[cube / 36], CUBE_LEVELS[cube / 6 % 6], CUBE_LEVELS[cube % 6]};
}

int distance(Rgb a, Rgb b)
{
    int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// The terminals' colour order has red in bit 0 and blue in bit 2.
int ansi_index(uint8_t cga_colour)
{
    // Swaps bits 0 and 2 and keeps green and intensity: 1 becomes 4, 6 becomes 3.
    return ((cga_colour & 1) << 2) | (cga_colour & 2) | ((cga_colour & 4) >> 2) | (cga_colour & 8);
}

int luma(uint8_t cga_colour)
{
    // Not masked here, so the caller must pass 0-15.
    const Rgb& c = CGA_PALETTE[cga_colour];
    return 299 * c.red + 587 * c.green + 114 * c.blue;
}

CellLook look_of(uint8_t foreground, uint8_t background, ColourDepth depth)
{
    CellLook look{};
    look.foreground = colour_number(foreground, depth);
    look.background = colour_number(background, depth);
    // At this depth colour_number drops bit 3, so bold has to carry the brightness.
    look.bold = depth == ColourDepth::basic8 && (foreground & 8);
    return look;
}

} // namespace

ColourDepth depth_for(int colours, bool direct_flag)
{
    if (direct_flag || colours >= 0x1000000)
        return ColourDepth::direct;
    if (colours >= 256)
        return ColourDepth::indexed256;
    if (colours >= 16)
        return ColourDepth::basic16;
    if (colours >= 8)
        return ColourDepth::basic8;
    return ColourDepth::none;
}

std::string direct_colour_entry(const std::string& term)
{
    if (term.empty() || term.find("direct") != std::string::npos)
        return "";
    // Without a hyphen, find gives npos and the whole name is kept: "xterm" becomes
    // "xterm-direct".
    return term.substr(0, term.find('-')) + "-direct";
}

uint8_t nearest_indexed256(Rgb colour)
{
    int best = 16;
    // The strict comparison keeps the lowest index on a tie.
    for (int index = 17; index < 256; ++index)
        if (distance(indexed256_colour(index), colour) < distance(indexed256_colour(best), colour))
            best = index;
    return (uint8_t)best;
}

int colour_number(uint8_t cga_colour, ColourDepth depth)
{
    const Rgb& c = CGA_PALETTE[cga_colour & 15];
    switch (depth) {
    case ColourDepth::direct:
        return (c.red << 16) | (c.green << 8) | c.blue;
    case ColourDepth::indexed256:
        return nearest_indexed256(c);
    case ColourDepth::basic16:
        return ansi_index(cga_colour & 15);
    case ColourDepth::basic8:
        return ansi_index(cga_colour & 7);
    case ColourDepth::none:
        break;
    }
    // Negative means no colour; pair_for then uses pair 0.
    return -1;
}

CellLook colour_look(uint8_t attribute, ColourDepth depth)
{
    uint8_t foreground = attribute & 0x0F;
    uint8_t background = (attribute >> 4) & 0x07;
    // The background has three bits, so a bright foreground never matches: 44h is hidden, 4Ch is
    // not.
    if (foreground == background) {
        // Nothing of the glyph shows; a blank on a pair that other cells use anyway.
        CellLook look = look_of(background == BLACK ? LIGHT_GREY : BLACK, background, depth);
        look.invisible = true;
        // Without colour, a blank can show a light background only by reverse video.
        look.reverse = depth == ColourDepth::none && luma(background) > luma(LIGHT_GREY) / 2;
        return look;
    }
    CellLook look = look_of(foreground, background, depth);
    if (depth == ColourDepth::none) {
        // The brighter side decides: 70h is reversed, while 1Fh stays normal and gets bold.
        look.reverse = luma(background) > luma(foreground);
        look.bold = !look.reverse && (foreground & 8);
    }
    return look;
}

CellLook mono_look(uint8_t attribute, ColourDepth depth)
{
    CellLook look;
    // The mask leaves out blink and intensity, so 08h, 80h and 88h land here too.
    if ((attribute & 0x77) == 0x00) {
        look = look_of(LIGHT_GREY, BLACK, depth);
        look.invisible = true;
    } else if ((attribute & 0x77) == 0x70) {
        look = look_of(BLACK, LIGHT_GREY, depth);
        // With colours, the black on light grey pair already looks reversed; setting this too
        // would swap it back.
        look.reverse = depth == ColourDepth::none;
    } else {
        bool intense = attribute & 0x08;
        look = look_of(intense ? WHITE : LIGHT_GREY, BLACK, depth);
        // Replaces the bold from look_of, so intensity shows as bold at every depth.
        look.bold = intense;
        look.underline = (attribute & 0x07) == 0x01;
    }
    return look;
}

} // namespace host
