// DOS (int 21h): console output, interrupt vectors, memory blocks, the end of
// the program; and the program segment prefix.
#include <string>
#include <vector>

#include "host/base/base.h"
#include "host/pc/pc.h"

namespace host {

namespace {

constexpr uint16_t ERROR_INVALID_FUNCTION = 0x0001;
constexpr uint16_t ERROR_NO_MEMORY = 0x0008;
constexpr uint16_t ERROR_BAD_BLOCK = 0x0009;
constexpr uint32_t LONGEST_TEXT = 0x10000;
constexpr uint16_t PARAGRAPHS_PER_KB = 64;
constexpr uint16_t DOS_DEFAULT_SEGMENT = 0x0070;

// Blocks lie back to back without headers: the program's own from the prefix,
// the program's requests in the pool above its image.
struct Block {
    uint16_t segment;
    uint16_t paragraphs;
};

uint16_t program_block = 0; // paragraphs the program's own block has
std::vector<Block> blocks;  // handed out, by segment
uint16_t pool_end = 0;      // first segment past DOS's memory
bool refuse_resize = false; // the program's block keeps its size

uint16_t pool_start()
{
    return POOL_SEGMENT;
}

// Where the program's requests may begin: above its image, and above its own
// block for as long as it has not given that memory back.
uint16_t free_start()
{
    uint32_t above_program = (uint32_t)PSP_SEGMENT + program_block;
    uint32_t start = above_program > pool_start() ? above_program : pool_start();
    return start > pool_end ? pool_end : (uint16_t)start;
}

struct Gap {
    uint16_t segment;
    uint16_t paragraphs;
};

std::vector<Gap> free_gaps()
{
    std::vector<Gap> gaps;
    uint16_t at = free_start();
    for (const Block& block : blocks) {
        if (block.segment > at)
            gaps.push_back({at, (uint16_t)(block.segment - at)});
        uint16_t end = (uint16_t)(block.segment + block.paragraphs);
        if (end > at)
            at = end;
    }
    if (pool_end > at)
        gaps.push_back({at, (uint16_t)(pool_end - at)});
    return gaps;
}

uint16_t largest_gap()
{
    uint16_t largest = 0;
    for (const Gap& gap : free_gaps())
        if (gap.paragraphs > largest)
            largest = gap.paragraphs;
    return largest;
}

Block* block_at(uint16_t segment)
{
    for (Block& block : blocks)
        if (block.segment == segment)
            return &block;
    return nullptr;
}

// How far a block at `segment` could reach: up to the next block or the end.
uint16_t room_from(uint16_t segment)
{
    uint16_t limit = pool_end;
    for (const Block& block : blocks)
        if (block.segment > segment && block.segment < limit)
            limit = block.segment;
    return limit > segment ? (uint16_t)(limit - segment) : 0;
}

void fail(Registers& regs, uint16_t error)
{
    regs.carry = 1;
    regs.ax = error;
}

void print_text(Registers& regs)
{
    std::string text;
    for (uint32_t i = 0; i < LONGEST_TEXT; ++i) {
        uint8_t c = peek8(linear(regs.ds, (uint16_t)(regs.dx + i)));
        if (c == '$')
            break;
        text += (char)c;
    }
    if (tracing()) {
        std::string shown;
        for (char c : text) {
            uint8_t byte = (uint8_t)c;
            if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
                shown += c;
            } else {
                char escape[8];
                snprintf(escape, sizeof escape, "\\x%02X", byte);
                shown += escape;
            }
        }
        trace("int21 ah=09 \"%s\"", shown.c_str());
    }
    for (char c : text)
        teletype((uint8_t)c);
}

void set_vector(Registers& regs)
{
    uint8_t number = low_byte(regs.ax);
    trace("int21 ah=25 al=%02X", number);
    poke16(number * 4u, regs.dx);
    poke16(number * 4u + 2, regs.ds);
}

void allocate(Registers& regs)
{
    uint16_t wanted = regs.bx ? regs.bx : 1;
    for (const Gap& gap : free_gaps()) {
        if (gap.paragraphs < wanted)
            continue;
        Block block{gap.segment, wanted};
        auto place = blocks.begin();
        while (place != blocks.end() && place->segment < block.segment)
            ++place;
        blocks.insert(place, block);
        regs.carry = 0;
        regs.ax = block.segment;
        trace("int21 ah=48 bx=%04X -> cf=0 ax=%04X", regs.bx, regs.ax);
        return;
    }
    uint16_t asked = regs.bx;
    fail(regs, ERROR_NO_MEMORY);
    regs.bx = largest_gap();
    trace("int21 ah=48 bx=%04X -> cf=1 ax=%04X bx=%04X", asked, regs.ax, regs.bx);
}

void free_block(Registers& regs)
{
    for (auto block = blocks.begin(); block != blocks.end(); ++block) {
        if (block->segment == regs.es) {
            blocks.erase(block);
            regs.carry = 0;
            trace("int21 ah=49 es=%04X -> cf=0", regs.es);
            return;
        }
    }
    fail(regs, ERROR_BAD_BLOCK);
    trace("int21 ah=49 es=%04X -> cf=1 ax=%04X", regs.es, regs.ax);
}

void resize(Registers& regs)
{
    uint16_t asked = regs.bx;
    bool done = false;
    uint16_t largest = 0;
    bool known = true;
    if (regs.es == PSP_SEGMENT) {
        // The program's block may reach up to the first block handed out.
        uint32_t limit = blocks.empty() ? pool_end : blocks.front().segment;
        largest = (uint16_t)(limit - PSP_SEGMENT);
        if (refuse_resize) {
            largest = program_block;
        } else if (asked <= largest) {
            program_block = asked;
            done = true;
        }
    } else if (Block* block = block_at(regs.es)) {
        largest = room_from(block->segment);
        if (asked <= largest) {
            block->paragraphs = asked;
            done = true;
        }
    } else {
        known = false;
    }
    if (done) {
        regs.carry = 0;
        trace("int21 ah=4A es=%04X bx=%04X -> cf=0", regs.es, asked);
    } else if (!known) {
        fail(regs, ERROR_BAD_BLOCK);
        trace("int21 ah=4A es=%04X bx=%04X -> cf=1 ax=%04X", regs.es, asked, regs.ax);
    } else {
        fail(regs, ERROR_NO_MEMORY);
        regs.bx = largest;
        trace("int21 ah=4A es=%04X bx=%04X -> cf=1 ax=%04X bx=%04X", regs.es, asked, regs.ax, regs.bx);
    }
}

void write_prefix(const std::string& tail)
{
    uint32_t psp = (uint32_t)PSP_SEGMENT << 4;
    poke8(psp, 0xCD); // int 20h, as DOS puts there
    poke8(psp + 1, 0x20);
    poke16(psp + 2, pool_end);
    size_t length = tail.size() > 126 ? 126 : tail.size();
    poke8(psp + 0x80, (uint8_t)length);
    for (size_t i = 0; i < length; ++i)
        poke8(psp + 0x81 + (uint32_t)i, (uint8_t)tail[i]);
    poke8(psp + 0x81 + (uint32_t)length, 0x0D);
}

} // namespace

void dos_start(const PcSettings& settings)
{
    refuse_resize = settings.refuse_resize;
    uint32_t end = (uint32_t)POOL_SEGMENT + (uint32_t)settings.dos_memory_kb * PARAGRAPHS_PER_KB;
    pool_end = (uint16_t)(end > POOL_END_SEGMENT ? POOL_END_SEGMENT : end);
    // A program starts owning all the memory there is, as on DOS.
    program_block = (uint16_t)(pool_end - PSP_SEGMENT);
    blocks.clear();
    write_prefix(settings.command_tail);
    // The break, error and terminate vectors point into DOS.
    for (uint8_t vector : {0x22, 0x23, 0x24}) {
        poke16(vector * 4u, (uint16_t)(0x0100 + 0x10 * (vector - 0x22)));
        poke16(vector * 4u + 2, DOS_DEFAULT_SEGMENT);
    }
}

} // namespace host

void dos_service(Registers& regs)
{
    using namespace host;
    note_platform_call();
    uint8_t function = high_byte(regs.ax);
    switch (function) {
    case 0x09:
        print_text(regs);
        break;
    case 0x25:
        set_vector(regs);
        break;
    case 0x48:
        allocate(regs);
        break;
    case 0x49:
        free_block(regs);
        break;
    case 0x4A:
        resize(regs);
        break;
    case 0x4C:
        trace("int21 ah=4C al=%02X", low_byte(regs.ax));
        end_run(low_byte(regs.ax));
    default:
        trace("int21 ah=%02X -> cf=1 ax=0001", function);
        fail(regs, ERROR_INVALID_FUNCTION);
    }
}
