// The text adapter: BIOS video (int 10h), the equipment list (int 11h) and
// DOS's console output at the cursor.
#include <string>

#include "common/screen.h"
#include "host/base/base.h"
#include "host/pc/pc.h"

namespace host {

namespace {

// The screen's state lives in the PC's own memory: mode, cursors and active page in the BIOS data
// area, the cells in adapter memory. Only the choice of adapter is a host variable, and
// video_start sets it before any address is worked out from it. bios_video picks its work by AH,
// while teletype writes at the active page's cursor and scrolls when it leaves the last row.
constexpr uint8_t COLOUR_MODE = 0x03;
constexpr uint8_t MONO_MODE = 0x07;
constexpr uint8_t COLUMNS = 80;
constexpr uint8_t ROWS = 25;
constexpr uint8_t COLOUR_PAGES = 8;
// The attribute is the high byte and the character the low one, so the character sits at a cell's
// even offset.
constexpr uint16_t BLANK_CELL = 0x0720;
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
// One diskette drive, 80 x 25 colour (bits 4-5 = 2) or monochrome (3).
constexpr uint16_t COLOUR_EQUIPMENT = 0x0021;
constexpr uint16_t MONO_EQUIPMENT = 0x0031;
constexpr uint16_t COLOUR_CURSOR_SHAPE = 0x0607;
constexpr uint16_t MONO_CURSOR_SHAPE = 0x0B0C;
constexpr uint8_t TAB_STOP = 8;

bool mono = false; // the monochrome adapter, from the start

uint8_t page_count()
{
    return mono ? 1 : COLOUR_PAGES;
}

uint32_t page_base(uint8_t page)
{
    return adapter_base() + (uint32_t)page * VIDEO_PAGE_BYTES;
}

uint32_t cursor_slot(uint8_t page)
{
    // The mask keeps any page number within the eight slots: page 9 uses slot 1, and an unmasked
    // page 8 would land on BDA_CURSOR_SHAPE at BDA + 0x60.
    return BDA_CURSORS + 2u * (page & 7);
}

void set_cursor(uint8_t page, uint8_t row, uint8_t column)
{
    // Row in the high byte, column in the low: row 5, column 10 is stored as 050A.
    poke16(cursor_slot(page), make_word(row, column));
}

void clear_adapter()
{
    for (uint32_t offset = 0; offset < adapter_bytes(); offset += 2)
        poke16(adapter_base() + offset, BLANK_CELL);
}

// The mode number is only recorded; the size stays 80 x 25 and the cursor shape and port follow
// the adapter. With clear false the cells keep their contents, though the cursors still go home.
void set_mode(uint8_t mode, bool clear)
{
    poke8(BDA_VIDEO_MODE, mode);
    poke16(BDA_COLUMNS, COLUMNS);
    poke16(BDA_PAGE_SIZE, VIDEO_PAGE_BYTES);
    poke16(BDA_PAGE_START, 0);
    poke8(BDA_ACTIVE_PAGE, 0);
    poke8(BDA_ROWS, ROWS - 1);
    poke16(BDA_CURSOR_SHAPE, mono ? MONO_CURSOR_SHAPE : COLOUR_CURSOR_SHAPE);
    poke16(BDA_CRT_PORT, mono ? 0x3B4 : 0x3D4);
    for (uint8_t page = 0; page < COLOUR_PAGES; ++page)
        set_cursor(page, 0, 0);
    if (clear)
        clear_adapter();
}

void scroll_up(uint8_t page)
{
    uint32_t base = page_base(page);
    // Moves 24 rows, 3840 bytes, each from 160 bytes further on. Going upward in address reads
    // every byte before it is overwritten.
    for (uint32_t offset = 0; offset < (ROWS - 1u) * COLUMNS * 2; ++offset)
        poke8(base + offset, peek8(base + offset + COLUMNS * 2));
    for (uint32_t column = 0; column < COLUMNS; ++column)
        poke16(base + (ROWS - 1u) * COLUMNS * 2 + column * 2, make_word(BLANK_ATTRIBUTE, BLANK));
}

void trace_set_mode(const Registers& regs)
{
    trace("int10 ah=00 al=%02X", low_byte(regs.ax));
}

} // namespace

uint32_t adapter_base()
{
    return mono ? 0xB0000 : 0xB8000;
}
uint32_t adapter_bytes()
{
    return mono ? 0x1000 : 0x8000;
}
uint16_t video_segment_in_use()
{
    return mono ? 0xB000 : 0xB800;
}

uint8_t active_page()
{
    // The stored byte is checked on each read, since a page beyond the adapter's would put
    // page_base outside its memory. On the monochrome adapter any page but 0 becomes 0.
    uint8_t page = peek8(BDA_ACTIVE_PAGE);
    return page < page_count() ? page : 0;
}

void bios_cursor(uint8_t& row, uint8_t& column)
{
    uint16_t position = peek16(cursor_slot(active_page()));
    row = high_byte(position);
    column = low_byte(position);
}

void teletype(uint8_t character)
{
    uint8_t page = active_page();
    uint16_t position = peek16(cursor_slot(page));
    uint8_t row = high_byte(position), column = low_byte(position);
    switch (character) {
    case '\r':
        column = 0;
        break;
    case '\n':
        ++row;
        break;
    case '\b':
        // Moves the cursor only: the character stays, and column 0 does not step back to the row
        // above.
        if (column > 0)
            --column;
        break;
    case 0x07: // the bell: no change on the screen
        break;
    case '\t':
        // Writes at least one blank, then goes on to the next multiple of 8: from column 5 it
        // fills 5, 6 and 7 and stops at 8. From column 79 the wrap to column 0 ends it.
        do {
            teletype(BLANK);
            bios_cursor(row, column);
        } while (column % TAB_STOP != 0);
        // The nested calls have already stored the cursor and done any scrolling.
        return;
    default:
        // The character goes in, the cell keeps its attribute.
        if (row < ROWS && column < COLUMNS)
            poke8(page_base(page) + row * COLUMNS * 2u + column * 2u, character);
        // The wrap comes right after column 79 is written, not with the next character, so a full
        // last row scrolls at once.
        if (++column >= COLUMNS) {
            column = 0;
            ++row;
        }
    }
    // A line feed on row 24 gives row 25: the page moves up and the cursor stays on row 24.
    if (row >= ROWS) {
        scroll_up(page);
        row = ROWS - 1;
    }
    set_cursor(page, row, column);
}

void video_start(const PcSettings& settings)
{
    // Must come first: the adapter's base, size and page count all depend on it.
    mono = settings.mono;
    poke16(BDA_EQUIPMENT, mono ? MONO_EQUIPMENT : COLOUR_EQUIPMENT);
    poke16(BDA_MEMORY_KB, 640);
    set_mode(mono ? MONO_MODE : COLOUR_MODE, false);
    // What DOS leaves: the command as typed at the prompt, the cursor below it.
    for (uint32_t offset = 0; offset < adapter_bytes(); offset += 2)
        poke16(adapter_base() + offset, make_word(BLANK_ATTRIBUTE, BLANK));
    // Sent through teletype so that a long command wraps and the cursor ends up where the output
    // left it.
    std::string command = "C:\\>" + settings.program_name + settings.command_tail + "\r\n";
    for (char c : command)
        teletype((uint8_t)c);
}

} // namespace host

void bios_video(Registers& regs)
{
    using namespace host;
    note_platform_call();
    uint8_t function = high_byte(regs.ax);
    switch (function) {
    case 0x00:
        trace_set_mode(regs);
        // Bit 7 of AL asks to keep the screen: 83 sets mode 3 without clearing, 03 sets it and
        // clears.
        set_mode(low_byte(regs.ax) & 0x7F, !(low_byte(regs.ax) & 0x80));
        break;
    case 0x01:
        trace("int10 ah=01 cx=%04X", regs.cx);
        poke16(BDA_CURSOR_SHAPE, regs.cx);
        break;
    case 0x02: {
        uint8_t page = high_byte(regs.bx);
        trace("int10 ah=02 bh=%02X dh=%02X dl=%02X", page, high_byte(regs.dx), low_byte(regs.dx));
        // Checked against the eight cursor slots, not page_count(), so the monochrome adapter also
        // stores cursors for pages 1 to 7. Higher pages are ignored here, while function 03 masks
        // them.
        if (page < COLOUR_PAGES)
            set_cursor(page, high_byte(regs.dx), low_byte(regs.dx));
        break;
    }
    case 0x03: {
        uint8_t page = high_byte(regs.bx);
        regs.dx = peek16(cursor_slot(page));
        regs.cx = peek16(BDA_CURSOR_SHAPE);
        trace("int10 ah=03 bh=%02X -> dh=%02X dl=%02X cx=%04X", page, high_byte(regs.dx), low_byte(regs.dx),
              regs.cx);
        break;
    }
    case 0x05: {
        uint8_t page = low_byte(regs.ax);
        trace("int10 ah=05 al=%02X", page);
        if (page < page_count())
            poke8(BDA_ACTIVE_PAGE, page);
        break;
    }
    case 0x0F:
        // Columns go to AH and the mode to AL: 80 columns in mode 3 give 5003.
        regs.ax = make_word(COLUMNS, peek8(BDA_VIDEO_MODE));
        set_high_byte(regs.bx, active_page());
        trace("int10 ah=0F -> al=%02X ah=%02X bh=%02X", low_byte(regs.ax), high_byte(regs.ax),
              high_byte(regs.bx));
        break;
    default:
        trace("int10 ah=%02X", function);
    }
}

void bios_equipment(Registers& regs)
{
    using namespace host;
    note_platform_call();
    regs.ax = peek16(BDA_EQUIPMENT);
    trace("int11 -> ax=%04X", regs.ax);
}
