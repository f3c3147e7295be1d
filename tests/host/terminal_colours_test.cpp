// How attribute bytes look on terminals of each colour depth.
#include "host/terminal/private/colours.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Cube entries are numbered 16 + 36r + 6g + b, with r, g and b as level positions 0 to 5. Colour
// 6, AA5500h, has levels 3, 1, 0 and so becomes 16 + 108 + 6 = 130. Ramp entries start at 232: AAh
// is 170, nearest 168 at k = 16, hence 248.
TEST(TerminalColours, NearestOf256ForEachCgaColour)
{
    // Worked out by hand from the cube levels 0, 95, 135, 175, 215, 255 and the
    // grey ramp 8 + 10k: AAh is nearest 175, 55h nearest 95, the two greys fall
    // on the ramp.
    const uint8_t expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(nearest_indexed256(CGA_PALETTE[colour]), expected[colour]) << "colour " << colour;
}

TEST(TerminalColours, DepthFromWhatTheTerminalReports)
{
    struct Case {
        int colours;
        bool direct_flag;
        ColourDepth depth;
    };
    // A count between two depths falls to the lower one, so 88 colours are used as 16. The flag
    // outranks the count, making 256 with the flag direct, while a count of 2^24 is direct without
    // it. Both -1 and 2 mean no colour.
    const Case cases[] = {
        {-1, false, ColourDepth::none},    {2, false, ColourDepth::none},
        {8, false, ColourDepth::basic8},   {16, false, ColourDepth::basic16},
        {88, false, ColourDepth::basic16}, {256, false, ColourDepth::indexed256},
        {256, true, ColourDepth::direct},  {0x1000000, false, ColourDepth::direct},
    };
    for (const Case& c : cases)
        EXPECT_EQ(depth_for(c.colours, c.direct_flag), c.depth) << c.colours << " " << c.direct_flag;
}

// The low four bits of an attribute are the foreground and bits 4 to 6 the background. The
// expected colours change meaning with the depth: RGB values for direct, palette numbers for the
// indexed and basic depths, and -1 for both when there is no colour.
TEST(TerminalColours, ColourAttributes)
{
    struct Case {
        uint8_t attribute;
        ColourDepth depth;
        CellLook look; // foreground, background, bold, underline, reverse, invisible
    };
    // At the basic depths the red and blue bits trade places: 4Eh has foreground 14, whose low
    // bits 110 become 011, and brightness adds 8 to give 11; background 4 becomes 1. With eight
    // colours the same foreground is 3 plus bold. A hidden cell still gets a foreground unlike its
    // background: 0 on 4 for 11h, 7 on 0 for 00h.
    const Case cases[] = {
        // Bright white on blue; the blink bit changes nothing.
        {0x1F, ColourDepth::direct, {0xFFFFFF, 0x0000AA, false, false, false, false}},
        {0x9F, ColourDepth::direct, {0xFFFFFF, 0x0000AA, false, false, false, false}},
        {0x1D, ColourDepth::direct, {0xFF55FF, 0x0000AA, false, false, false, false}},
        {0x06, ColourDepth::direct, {0xAA5500, 0x000000, false, false, false, false}},
        {0x1F, ColourDepth::indexed256, {231, 19, false, false, false, false}},
        // The terminals' own order: red is 1, blue is 4.
        {0x4E, ColourDepth::basic16, {11, 1, false, false, false, false}},
        {0x71, ColourDepth::basic16, {4, 7, false, false, false, false}},
        // Eight colours: brightness by bold.
        {0x1E, ColourDepth::basic8, {3, 4, true, false, false, false}},
        {0x17, ColourDepth::basic8, {7, 4, false, false, false, false}},
        // Foreground equal to background: nothing shows.
        {0x11, ColourDepth::basic16, {0, 4, false, false, false, true}},
        {0x00, ColourDepth::basic16, {7, 0, false, false, false, true}},
        // No colour: light on dark plain, dark on light reversed.
        {0x07, ColourDepth::none, {-1, -1, false, false, false, false}},
        {0x1F, ColourDepth::none, {-1, -1, true, false, false, false}},
        {0x70, ColourDepth::none, {-1, -1, false, false, true, false}},
    };
    for (const Case& c : cases) {
        CellLook look = colour_look(c.attribute, c.depth);
        // The attribute is cast because a uint8_t would print as a character. std::hex stays in
        // force for the rest of the message, so the colours print in hexadecimal as well.
        EXPECT_TRUE(look == c.look) << std::hex << "attribute " << (int)c.attribute << " depth "
                                    << (int)c.depth << ": fg " << look.foreground << " bg " << look.background
                                    << " bold " << look.bold << " reverse " << look.reverse << " invisible "
                                    << look.invisible;
    }
}

TEST(TerminalColours, MonochromeAttributes)
{
    struct Case {
        uint8_t attribute;
        bool bold, underline, reverse, invisible;
        int foreground, background; // at 16 colours
    };
    // Only 70h and F0h swap the colours, and their reverse flag stays false because 0 on 7 already
    // shows the reversal. Underline needs the low three bits to be 1, which is why 01h and 09h
    // have it and 1Fh does not; the background bits of 1Fh change nothing. 00h, 08h, 80h and 88h
    // are all hidden, so neither the bright bit nor the blink bit brings such a cell back.
    const Case cases[] = {
        {0x07, false, false, false, false, 7, 0}, {0x0F, true, false, false, false, 15, 0},
        {0x01, false, true, false, false, 7, 0},  {0x09, true, true, false, false, 15, 0},
        {0x70, false, false, false, false, 0, 7}, {0xF0, false, false, false, false, 0, 7},
        {0x00, false, false, false, true, 7, 0},  {0x08, false, false, false, true, 7, 0},
        {0x80, false, false, false, true, 7, 0},  {0x88, false, false, false, true, 7, 0},
        {0x87, false, false, false, false, 7, 0}, {0x1F, true, false, false, false, 15, 0},
    };
    for (const Case& c : cases) {
        // The depth is fixed at 16 colours because the result depends on it: brightness shows here
        // both as bold and as colour 15.
        CellLook look = mono_look(c.attribute, ColourDepth::basic16);
        EXPECT_EQ(look.bold, c.bold) << std::hex << (int)c.attribute;
        EXPECT_EQ(look.underline, c.underline) << std::hex << (int)c.attribute;
        EXPECT_EQ(look.reverse, c.reverse) << std::hex << (int)c.attribute;
        EXPECT_EQ(look.invisible, c.invisible) << std::hex << (int)c.attribute;
        EXPECT_EQ(look.foreground, c.foreground) << std::hex << (int)c.attribute;
        EXPECT_EQ(look.background, c.background) << std::hex << (int)c.attribute;
    }
    // Without colour, reverse video is the terminal's own.
    EXPECT_TRUE(mono_look(0x70, ColourDepth::none).reverse);
}

// The family is the part of the name before the hyphen, or the whole name if there is none, and
// "-direct" is put after it. A name that is already a direct entry gives an empty result, so there
// is no further entry to switch to.
TEST(TerminalColours, DirectColourEntryOfTheFamily)
{
    EXPECT_EQ(direct_colour_entry("xterm-256color"), "xterm-direct");
    EXPECT_EQ(direct_colour_entry("tmux-256color"), "tmux-direct");
    EXPECT_EQ(direct_colour_entry("xterm"), "xterm-direct");
    EXPECT_EQ(direct_colour_entry("xterm-direct"), "");
    EXPECT_EQ(direct_colour_entry(""), "");
}

} // namespace
} // namespace host
