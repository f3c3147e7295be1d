// The platform on real-mode DOS, for a .COM program on a 386 or later: the
// program's code, data and stack share one segment (CS = DS = ES = SS = the
// program segment prefix) and gcc's -m16 code addresses it with 32-bit offsets
// below 64 KB. Far memory goes through FS, which the compiler never uses.
#include "common/platform.h"

extern "C" {
void interrupt_10(Registers* regs);
void interrupt_11(Registers* regs);
void interrupt_13(Registers* regs);
void interrupt_15(Registers* regs);
void interrupt_16(Registers* regs);
void interrupt_21(Registers* regs);
void far_call_entry(Registers* regs, const FarPointer* entry);

void handler_thunk_0();
void handler_thunk_1();
void handler_thunk_2();
void handler_thunk_3();
extern InterruptHandler handler_table[4];

// From the linker script: the first offset past the image, its data and its stack.
extern char __image_end[];
}

namespace {

constexpr uint16_t PARAGRAPH = 16;
constexpr uint16_t SETTLE_PORT = 0x80;

using Thunk = void (*)();
constexpr Thunk thunks[] = {handler_thunk_0, handler_thunk_1, handler_thunk_2, handler_thunk_3};
constexpr unsigned THUNK_COUNT = sizeof(thunks) / sizeof(thunks[0]);
static_assert(sizeof(void*) == 4, "gcc -m16 keeps 32-bit pointers");

uint16_t offset_of(const void* object)
{
    return (uint16_t)(uint32_t)object;
}

uint16_t data_segment()
{
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

uint16_t code_segment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// The thunk already serving this handler, else the first free one; when all
// are taken the last is given to the new handler.
unsigned thunk_for(InterruptHandler handler)
{
    for (unsigned i = 0; i < THUNK_COUNT; ++i) {
        if (handler_table[i] == handler || handler_table[i] == nullptr) {
            return i;
        }
    }
    return THUNK_COUNT - 1;
}

} // namespace

void bios_video(Registers& regs)
{
    interrupt_10(&regs);
}
void bios_equipment(Registers& regs)
{
    interrupt_11(&regs);
}
void bios_disk(Registers& regs)
{
    interrupt_13(&regs);
}
void bios_system(Registers& regs)
{
    interrupt_15(&regs);
}
void bios_keyboard(Registers& regs)
{
    interrupt_16(&regs);
}
void dos_service(Registers& regs)
{
    interrupt_21(&regs);
}

void far_call(FarPointer entry, Registers& regs)
{
    far_call_entry(&regs, &entry);
}

uint8_t far_load8(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

uint16_t far_load16(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

void far_store8(uint16_t segment, uint16_t offset, uint8_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"((uint32_t)offset), "q"(value)
                 : "memory");
}

void far_store16(uint16_t segment, uint16_t offset, uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"((uint32_t)offset), "r"(value)
                 : "memory");
}

FarPointer far_address(const void* data, uint16_t)
{
    return FarPointer{offset_of(data), data_segment()};
}

FarPointer far_code_address(InterruptHandler handler)
{
    const unsigned slot = thunk_for(handler);
    handler_table[slot] = handler;
    return FarPointer{offset_of((const void*)thunks[slot]), code_segment()};
}

uint8_t port_in(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_out(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// A write to the unused diagnostic port takes about a microsecond on the ISA bus.
void io_settle()
{
    asm volatile("outb %%al, %w0" : : "Nd"(SETTLE_PORT) : "eax");
}

void interrupts_off()
{
    asm volatile("cli" : : : "memory");
}

void interrupts_on()
{
    asm volatile("sti" : : : "memory");
}

uint16_t program_segment_prefix()
{
    return code_segment();
}

uint16_t program_paragraphs()
{
    return (uint16_t)(((uint32_t)__image_end + PARAGRAPH - 1) / PARAGRAPH);
}

// DOS keeps no report and hands over no defect list.
void report_event(const ReportEvent&) {}

bool preset_defect(uint16_t, PresetDefect&)
{
    return false;
}

// Called by the start-up code once the segments, the stack and the data are set.
extern "C" void run_program()
{
    program_main();
}
