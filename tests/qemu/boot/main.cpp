// The loader's start: the DOS vectors, the memory arena from the end of the
// loader to the top of conventional memory, then the directory's command run
// as DOS's shell would run it; at its end the screen and the status go to the
// report and the machine powers off with the status.
#include "tests/qemu/boot/loader.h"

extern "C" char __image_end[]; // from the linker script

namespace {

constexpr uint16_t PARAGRAPH = 16;
constexpr uint16_t KILOBYTE_PARAGRAPHS = 64;
constexpr uint16_t SCREEN_BYTES = 4000;
constexpr uint16_t COLOUR_VIDEO = 0xB800;
constexpr uint16_t MONO_VIDEO = 0xB000;
constexpr uint8_t MONO_MODE = 7;
constexpr uint8_t LOADER_FAILED = 0x7E;

char program_name[64];
uint8_t tail[128];
uint8_t empty_fcbs[16 + 20];

[[noreturn]] void give_up(const char* why)
{
    report_byte(REPORT_FAILED);
    report_text(why);
    power_off(LOADER_FAILED);
}

// Conventional memory in paragraphs, from the BIOS (int 12h: kilobytes).
uint16_t memory_top()
{
    uint16_t kilobytes;
    asm volatile("int $0x12" : "=a"(kilobytes) : : "memory", "cc");
    return (uint16_t)(kilobytes * KILOBYTE_PARAGRAPHS);
}

// The command: the program's name, then its tail as DOS passes it (the
// blank before the first argument included, a carriage return after).
void split_command(const char* command)
{
    uint8_t i = 0;
    while (command[i] != 0 && command[i] != ' ' && i < sizeof(program_name) - 1) {
        program_name[i] = command[i];
        ++i;
    }
    program_name[i] = 0;
    uint8_t length = 0;
    while (command[i] != 0 && length < 126) {
        tail[1 + length++] = (uint8_t)command[i++];
    }
    tail[0] = length;
    tail[1 + length] = '\r';
}

void report_screen()
{
    uint16_t mode;
    asm volatile("int $0x10" : "=a"(mode) : "a"((uint16_t)0x0F00) : "ebx", "memory", "cc");
    uint16_t cursor;
    asm volatile("int $0x10"
                 : "=d"(cursor)
                 : "a"((uint16_t)0x0300), "b"((uint16_t)0)
                 : "ecx", "memory", "cc");
    report_byte(REPORT_SCREEN);
    report_far(low(mode) == MONO_MODE ? MONO_VIDEO : COLOUR_VIDEO, 0, SCREEN_BYTES);
    report_byte(high(cursor));
    report_byte(low(cursor));
}

} // namespace

extern "C" void loader_main()
{
    report_start();
    const uint16_t own = loader_segment();
    set_vector(0x20, FarPointer{offset_of((const void*)int20_entry), own});
    set_vector(0x21, FarPointer{offset_of((const void*)int21_entry), own});
    set_vector(0x23, FarPointer{offset_of((const void*)int23_default), own});
    set_vector(0x24, FarPointer{offset_of((const void*)int24_default), own});
    const uint16_t first = (uint16_t)(own + ((uint32_t)__image_end + PARAGRAPH - 1) / PARAGRAPH);
    arena_init(first, memory_top());
    dos_start(own);

    if (!read_directory()) {
        give_up("no directory sector after the loader");
    }
    split_command(directory().command);
    ExecBlock block{};
    block.tail = FarPointer{offset_of(tail), own};
    block.first_fcb = FarPointer{offset_of(empty_fcbs), own};
    block.second_fcb = block.first_fcb;
    const uint32_t exec = run_program(program_name, &block);
    if (exec & 0x10000) {
        give_up(exec == 0x10002 ? "the command's program is not on the floppy" : "the command cannot be run");
    }
    uint16_t ending;
    asm volatile("int $0x21" : "=a"(ending) : "a"((uint16_t)0x4D00) : "memory", "cc");
    report_screen();
    report_byte(REPORT_DONE);
    report_byte(low(ending));
    power_off(low(ending));
}
