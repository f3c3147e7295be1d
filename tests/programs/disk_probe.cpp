// A PC program for the disk tests: makes the int 13h calls its command tail
// names, one word each, and leaves the results to the trace.
//
//   r:UU:C:H:S:N      read N sectors of unit UU into the buffer
//   w:UU:C:H:S:N:BB   fill the buffer with byte BB, then write N sectors
//   v:UU:C:H:S:N      verify
//   k:UU:C:H          seek
//   K:UU:C:H          seek again and again until one succeeds
//   p:UU  i:UU  x:UU  drive parameters (08h), initialise (09h), geometry query (AAh)
//   d                 identify (DCh); when answered, far-call the entry point for the count
//   c:BB:N            print "same" when the first N sectors of the buffer all hold BB, else "different"
//   h                 hang: wait for ever
//   q:SS              end with status SS
//
// UU, BB and SS are hexadecimal; C, H, S and N decimal. The buffer is a 64 KB
// DOS block.
#include "common/platform.h"

namespace {

constexpr uint16_t BUFFER_PARAGRAPHS = 0x1000;

uint16_t buffer_segment;
const char SAME[] = "same$";
const char DIFFERENT[] = "different$";
const char NO_BUFFER[] = "no buffer$";

struct Tail {
    uint16_t segment;
    uint8_t at;
    uint8_t end;
};

uint8_t tail_char(const Tail& tail)
{
    return tail.at < tail.end ? far_load8(tail.segment, 0x81 + tail.at) : 0;
}

bool hex_digit(uint8_t c, uint8_t& value)
{
    if (c >= '0' && c <= '9') {
        value = (uint8_t)(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = (uint8_t)(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = (uint8_t)(c - 'A' + 10);
    } else {
        return false;
    }
    return true;
}

// The next field of the current word: skips one ':' before it.
uint16_t field(Tail& tail, uint8_t base)
{
    if (tail_char(tail) == ':') {
        ++tail.at;
    }
    uint16_t value = 0;
    uint8_t digit;
    while (hex_digit(tail_char(tail), digit) && digit < base) {
        value = (uint16_t)(value * base + digit);
        ++tail.at;
    }
    return value;
}

void end_program(uint8_t status)
{
    Registers regs{};
    regs.ax = make_word(0x4C, status);
    dos_service(regs);
}

void print(const char* text, uint16_t size)
{
    FarPointer at = far_address(text, size);
    Registers regs{};
    regs.ax = 0x0900;
    regs.ds = at.segment;
    regs.dx = at.offset;
    dos_service(regs);
}

bool disk_call(uint8_t function, uint8_t unit, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t count)
{
    Registers regs{};
    regs.ax = make_word(function, count);
    regs.cx = (uint16_t)(((cylinder & 0xFF) << 8) | (((cylinder >> 8) & 3) << 6) | (sector & 0x3F));
    regs.dx = make_word(head, unit);
    regs.es = buffer_segment;
    regs.bx = 0;
    bios_disk(regs);
    return !regs.carry;
}

void identify()
{
    Registers regs{};
    regs.ax = 0xDC00;
    regs.dx = 0x00FF;
    bios_disk(regs);
    if (!regs.carry && high_byte(regs.ax) == 0xCD) {
        FarPointer entry{regs.bx, regs.es};
        Registers count{};
        count.ax = 0x0200;
        far_call(entry, count);
    }
}

void fill(uint8_t value, uint16_t sectors)
{
    for (uint32_t i = 0; i < sectors * 512u && i < 0x10000; ++i) {
        far_store8(buffer_segment, (uint16_t)i, value);
    }
}

void check(uint8_t value, uint16_t sectors)
{
    for (uint32_t i = 0; i < sectors * 512u && i < 0x10000; ++i) {
        if (far_load8(buffer_segment, (uint16_t)i) != value) {
            print(DIFFERENT, sizeof DIFFERENT);
            return;
        }
    }
    print(SAME, sizeof SAME);
}

void hang()
{
    for (;;) {
        Registers regs{};
        regs.ax = 0x8600;
        regs.cx = 0x000F;
        regs.dx = 0x4240; // one second
        bios_system(regs);
    }
}

void run_word(Tail& tail)
{
    uint8_t command = tail_char(tail);
    ++tail.at;
    switch (command) {
    case 'r':
    case 'v':
    case 'w': {
        uint8_t unit = (uint8_t)field(tail, 16);
        uint16_t cylinder = field(tail, 10);
        uint8_t head = (uint8_t)field(tail, 10);
        uint8_t sector = (uint8_t)field(tail, 10);
        uint8_t count = (uint8_t)field(tail, 10);
        if (command == 'w') {
            fill((uint8_t)field(tail, 16), count);
        }
        disk_call(command == 'r' ? 0x02 : command == 'w' ? 0x03 : 0x04, unit, cylinder, head, sector, count);
        break;
    }
    case 'k': {
        uint8_t unit = (uint8_t)field(tail, 16);
        uint16_t cylinder = field(tail, 10);
        disk_call(0x0C, unit, cylinder, (uint8_t)field(tail, 10), 1, 0);
        break;
    }
    case 'K': {
        uint8_t unit = (uint8_t)field(tail, 16);
        uint16_t cylinder = field(tail, 10);
        uint8_t head = (uint8_t)field(tail, 10);
        while (!disk_call(0x0C, unit, cylinder, head, 1, 0)) {
        }
        break;
    }
    case 'p':
        disk_call(0x08, (uint8_t)field(tail, 16), 0, 0, 0, 0);
        break;
    case 'i':
        disk_call(0x09, (uint8_t)field(tail, 16), 0, 0, 0, 0);
        break;
    case 'x':
        disk_call(0xAA, (uint8_t)field(tail, 16), 0, 0, 0, 0);
        break;
    case 'd':
        identify();
        break;
    case 'c': {
        uint8_t value = (uint8_t)field(tail, 16);
        check(value, field(tail, 10));
        break;
    }
    case 'h':
        hang();
        break;
    case 'q':
        end_program((uint8_t)field(tail, 16));
        break;
    }
    while (tail.at < tail.end && tail_char(tail) != ' ') {
        ++tail.at;
    }
}

} // namespace

void program_main()
{
    Registers regs{};
    regs.ax = 0x4A00; // DOS gives memory out once the program has shrunk to its image
    regs.es = program_segment_prefix();
    regs.bx = program_paragraphs();
    dos_service(regs);
    regs = Registers{};
    regs.ax = 0x4800;
    regs.bx = BUFFER_PARAGRAPHS;
    dos_service(regs);
    if (regs.carry) {
        print(NO_BUFFER, sizeof NO_BUFFER);
        end_program(1);
    }
    buffer_segment = regs.ax;
    Tail tail{program_segment_prefix(), 0, 0};
    tail.end = far_load8(tail.segment, 0x80);
    while (tail.at < tail.end) {
        if (tail_char(tail) == ' ') {
            ++tail.at;
        } else {
            run_word(tail);
        }
    }
    end_program(0);
}
