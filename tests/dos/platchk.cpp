// PLATCHK: checks the DOS platform on the machine it runs on. Prints one line
// per check, "ok NAME" or "FAIL NAME", and ends through its own Ctrl-Break
// handler (int 23h raised by itself) with status 23; any other status means
// the handler path failed.
#include "common/dos.h"
#include "common/platform.h"

#include <stddef.h>

extern "C" {
void far_routine();
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* left, const void* right, size_t count);
}

namespace {

constexpr uint8_t BREAK_STATUS = 23;
constexpr uint8_t TEST_VECTOR = 0x60;

const uint8_t probe[4] = {0x12, 0x34, 0x56, 0x78};
volatile uint16_t handler_calls;
uint16_t handler_data_segment;
uint32_t handler_stack_address;

void report(bool good, const char* name)
{
    dos_print(good ? "ok $" : "FAIL $");
    dos_print(name);
    dos_print("\r\n$");
}

bool check_far_memory()
{
    const DosAllocation block = dos_allocate(16);
    if (!block.ok) {
        return false;
    }
    for (uint16_t i = 0; i < 256; i += 2) {
        far_store16(block.segment, i, (uint16_t)(i * 257 + 1));
    }
    bool good = far_load8(block.segment, 2) == 0x03 && far_load8(block.segment, 3) == 0x02;
    for (uint16_t i = 0; i < 256; i += 2) {
        good = good && far_load16(block.segment, i) == (uint16_t)(i * 257 + 1);
    }
    far_store8(block.segment, 7, 0xA5);
    good = good && far_load16(block.segment, 6) == (uint16_t)(0xA500 | ((6 * 257 + 1) & 0xFF));
    // The same bytes seen through a segment one paragraph further on.
    good = good && far_load16((uint16_t)(block.segment + 1), 0) == (uint16_t)(16 * 257 + 1);
    return dos_free(block.segment) && good;
}

bool check_far_address()
{
    const FarPointer at = far_address(probe, sizeof(probe));
    bool good = at.segment == program_segment_prefix();
    for (uint16_t i = 0; i < sizeof(probe); ++i) {
        good = good && far_load8(at.segment, (uint16_t)(at.offset + i)) == probe[i];
    }
    // The command tail as DOS stored it: no tail is just the carriage return.
    return good && command_tail_char(0) == CARRIAGE_RETURN;
}

bool check_memory_block()
{
    uint8_t on_stack = 0;
    const uint32_t stack_end = (uint32_t)&on_stack + 1;
    if (stack_end > (uint32_t)program_paragraphs() * 16 || !dos_resize_program(program_paragraphs())) {
        return false;
    }
    // Everything past the image went back to DOS: a 64 KB block is there.
    const DosAllocation block = dos_allocate(0x1000);
    return block.ok && dos_free(block.segment);
}

bool check_flags()
{
    // Freeing a block DOS never gave out fails with the carry set and 9 in AX.
    Registers regs{};
    regs.ax = 0x4900;
    regs.es = 0x0001;
    dos_service(regs);
    const bool carry = regs.carry == 1 && regs.ax == 9;
    // A key stored in the BIOS buffer: seen with the zero flag clear, then taken.
    regs = Registers{};
    regs.ax = 0x0500;
    regs.cx = 0x2C7A;
    bios_keyboard(regs);
    regs = Registers{};
    regs.ax = 0x0100;
    bios_keyboard(regs);
    const bool waiting = regs.zero == 0 && regs.ax == 0x2C7A;
    regs = Registers{};
    regs.ax = 0x0000;
    bios_keyboard(regs);
    const bool taken = regs.ax == 0x2C7A;
    regs = Registers{};
    regs.ax = 0x0100;
    bios_keyboard(regs);
    return carry && waiting && taken && regs.zero == 1;
}

bool check_video_and_equipment()
{
    Registers regs{};
    regs.ax = 0x0F00;
    bios_video(regs);
    const bool columns = high_byte(regs.ax) == 80;
    regs = Registers{};
    regs.ax = 0x0200;
    regs.dx = 0x0A05;
    bios_video(regs);
    regs = Registers{};
    regs.ax = 0x0300;
    bios_video(regs);
    const bool cursor = regs.dx == 0x0A05;
    regs = Registers{};
    bios_equipment(regs);
    // Bits 4-5: the initial video mode, never 0 on a machine with a text display.
    return columns && cursor && (regs.ax & 0x30) != 0;
}

bool check_far_call()
{
    Registers regs{};
    regs.ax = 0x0241;
    regs.cx = 0x0010;
    regs.ds = 0x1234;
    far_call(FarPointer{(uint16_t)(uint32_t)far_routine, program_segment_prefix()}, regs);
    return regs.ax == 0x0242 && regs.cx == 0x0011 && regs.dx == 0x1234 && regs.carry == 1 &&
           far_address(&regs, 0).segment == program_segment_prefix();
}

bool check_timer()
{
    // Latch channel 0 twice; the count runs down between the two.
    interrupts_off();
    port_out(0x43, 0x00);
    io_settle();
    uint16_t first = port_in(0x40);
    io_settle();
    first = (uint16_t)(first | port_in(0x40) << 8);
    for (volatile uint16_t i = 0; i < 2000; i = (uint16_t)(i + 1)) {
    }
    port_out(0x43, 0x00);
    io_settle();
    uint16_t second = port_in(0x40);
    io_settle();
    second = (uint16_t)(second | port_in(0x40) << 8);
    interrupts_on();
    const uint16_t tick = bda_tick_word();
    return first != second && (tick != 0 || bda_tick_word() != 0);
}

void test_handler()
{
    ++handler_calls;
    handler_data_segment = far_address((const void*)&handler_calls, 0).segment;
    uint8_t local = 0;
    handler_stack_address = (uint32_t)&local;
}

bool check_handler()
{
    dos_set_vector(TEST_VECTOR, test_handler);
    const FarPointer vector = load_vector(TEST_VECTOR);
    if (vector.segment != program_segment_prefix()) {
        return false;
    }
    // The same handler keeps its entry.
    dos_set_vector(TEST_VECTOR, test_handler);
    if (load_vector(TEST_VECTOR).offset != vector.offset) {
        return false;
    }
    uint32_t a = 0x11112222, c = 0x33334444, d = 0x55556666;
    uint8_t carry;
    uint16_t es_after;
    asm volatile("pushw %%es\n\t"
                 "movw $0x1234, %%bx\n\t"
                 "movw %%bx, %%es\n\t"
                 "stc\n\t"
                 "int $0x60\n\t"
                 "setc %3\n\t"
                 "movw %%es, %4\n\t"
                 "popw %%es"
                 : "+a"(a), "+c"(c), "+d"(d), "=m"(carry), "=m"(es_after)
                 :
                 : "ebx", "memory", "cc");
    uint8_t here = 0;
    const uint32_t main_stack = (uint32_t)&here;
    // Called once, on a stack of its own, with the program's data segment, every register and flag kept.
    return handler_calls == 1 && handler_data_segment == program_segment_prefix() &&
           (handler_stack_address > main_stack + 256 || handler_stack_address + 256 < main_stack) &&
           a == 0x11112222 && c == 0x33334444 && d == 0x55556666 && carry == 1 && es_after == 0x1234;
}

bool check_memory_routines()
{
    // Through volatile pointers, so that the compiler calls the routines themselves.
    void* (*volatile move)(void*, const void*, size_t) = memmove;
    void* (*volatile set)(void*, int, size_t) = memset;
    int (*volatile compare)(const void*, const void*, size_t) = memcmp;
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    move(bytes + 2, bytes, 5);
    const uint8_t up[8] = {1, 2, 1, 2, 3, 4, 5, 8};
    bool good = compare(bytes, up, 8) == 0;
    move(bytes, bytes + 1, 7);
    const uint8_t down[8] = {2, 1, 2, 3, 4, 5, 8, 8};
    good = good && compare(bytes, down, 8) == 0 && compare(bytes, up, 8) > 0;
    set(bytes + 1, 0xEE, 3);
    return good && bytes[0] == 2 && bytes[1] == 0xEE && bytes[3] == 0xEE && bytes[4] == 4;
}

void on_break()
{
    report(true, "ctrl-break$");
    dos_exit(BREAK_STATUS);
}

} // namespace

void program_main()
{
    report(check_memory_block(), "memory block$");
    report(check_far_memory(), "far memory$");
    report(check_far_address(), "far address$");
    report(check_flags(), "flags$");
    report(check_video_and_equipment(), "video and equipment$");
    report(check_far_call(), "far call$");
    report(check_timer(), "timer$");
    report(check_handler(), "handler$");
    report(check_memory_routines(), "memory routines$");
    dos_set_vector(CTRL_BREAK_VECTOR, on_break);
    asm volatile("int $0x23" : : : "eax", "ecx", "edx", "memory", "cc");
    report(false, "ctrl-break$");
    dos_exit(1);
}

void quit_program()
{
    dos_exit(1);
}
