// The boot floppy's DOS: just enough of DOS for the project's .COM programs
// and the key feeder that runs them (tests/dos/RUNKEYS.COM). The loader boots
// from a 1.44 MB floppy, runs the command of the floppy's directory sector
// and answers int 21h: console output, vectors, memory blocks (DOS's chain of
// memory control blocks), exec and program end, and files: the floppy's files
// can be read, a file created is sent to the report stream on COM1 (the test
// machine's serial port). When the command has ended, the loader reports the
// screen and the status and powers the machine off.
#pragma once

#include <stddef.h>
#include <stdint.h>

// --- far memory, through FS (gcc never uses FS)

inline uint8_t peek8(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

inline uint16_t peek16(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

inline void poke8(uint16_t segment, uint16_t offset, uint8_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"((uint32_t)offset), "q"(value)
                 : "memory");
}

inline void poke16(uint16_t segment, uint16_t offset, uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"((uint32_t)offset), "r"(value)
                 : "memory");
}

inline uint16_t loader_segment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

inline uint16_t offset_of(const void* object)
{
    return (uint16_t)(uint32_t)object;
}

void copy_from_far(void* to, uint16_t segment, uint16_t offset, uint16_t count);
void copy_to_far(uint16_t segment, uint16_t offset, const void* from, uint16_t count);

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

// Exec's parameter block (int 21h, 4B00h, ES:BX).
struct __attribute__((packed)) ExecBlock {
    uint16_t environment;
    FarPointer tail;
    FarPointer first_fcb;
    FarPointer second_fcb;
};
static_assert(sizeof(ExecBlock) == 14, "DOS's exec parameter block is 14 bytes");

FarPointer get_vector(uint8_t number);
void set_vector(uint8_t number, FarPointer value);

// --- the caller of int 21h: its registers as int21_entry (boot.S) pushes them

struct Frame {
    // PUSHAL: each register's low word, then its high word (kept as it was)
    uint16_t di, di_high, si, si_high, bp, bp_high, sp, sp_high;
    uint16_t bx, bx_high, dx, dx_high, cx, cx_high, ax, ax_high;
    uint16_t es, ds;
    uint16_t ip, cs, flags; // pushed by the INT instruction
};
static_assert(sizeof(Frame) == 42, "boot.S pushes 32 + 2 + 2 bytes on the interrupt's 6");

constexpr uint16_t FLAG_CARRY = 0x0001;

inline uint8_t high(uint16_t reg)
{
    return (uint8_t)(reg >> 8);
}
inline uint8_t low(uint16_t reg)
{
    return (uint8_t)reg;
}

// What int21_entry does once dos_call() has answered.
enum Action : uint32_t { RETURN_TO_CALLER = 0, START_PROGRAM = 1 };

extern "C" {
extern uint16_t frame_ss, frame_sp;
extern uint16_t program_segment; // the program START_PROGRAM starts
extern uint8_t break_ending;     // set by the default int 23h handler
Action dos_call();
void int20_entry();
void int21_entry();
void int23_default();
void int24_default();
uint32_t run_program(const char* path, const void* parameter_block);
[[noreturn]] void power_off(uint8_t status);
bool floppy_read(uint16_t sector, void* buffer);
}

// --- the report stream on COM1: one tag byte, then what the tag says

enum ReportTag : uint8_t {
    REPORT_CREATED = 'F', // handle byte, name, 00h: a file was created
    REPORT_DATA = 'D',    // handle byte, length word, bytes: written to a created file
    REPORT_CONSOLE = 'T', // length word, bytes: written to the console
    REPORT_ENDED = 'X',   // status byte, termination type byte: a program ended
    REPORT_SCREEN = 'S',  // 4000 bytes of text video memory, cursor row, column
    REPORT_UNKNOWN = 'U', // AH, AL: an int 21h function this DOS does not have
    REPORT_FAILED = 'E',  // text, 00h: the loader could not run the command
    REPORT_DONE = 'Q',    // the command's status: nothing follows
};

void report_start();
void report_byte(uint8_t value);
void report_word(uint16_t value);
void report_far(uint16_t segment, uint16_t offset, uint16_t count);
void report_text(const char* text); // with its 00h

// --- the floppy: the directory sector follows the loader's own sectors

constexpr uint16_t SECTOR_BYTES = 512;
constexpr uint8_t DIRECTORY_FILES = 12;

struct __attribute__((packed)) FloppyFile {
    char name[16]; // upper case, 00h-padded; empty: no file
    uint32_t first_sector;
    uint32_t size;
    uint8_t reserved[8];
};

struct __attribute__((packed)) Directory {
    char magic[4];     // "QDIR"
    char command[124]; // the program's name, then its command tail; 00h-ended
    FloppyFile files[DIRECTORY_FILES];
};
static_assert(sizeof(Directory) == SECTOR_BYTES, "the directory is one sector");

bool read_directory();
const Directory& directory();
// The file a DOS path names (drive and folders are ignored), or null.
const FloppyFile* find_file(uint16_t segment, uint16_t offset);
// Copies `count` bytes of the file from `position` to far memory.
bool read_file(const FloppyFile& file, uint32_t position, uint16_t count, uint16_t segment, uint16_t offset);

// --- memory: DOS's memory control blocks ('M' or 'Z', owner, size in paragraphs)

constexpr uint16_t NO_OWNER = 0;

struct MemoryAnswer {
    uint8_t ok;
    uint16_t value; // the segment, or the DOS error (08h no memory, 09h not a block)
    uint16_t most;  // on 08h: the most paragraphs there are
};

void arena_init(uint16_t first_segment, uint16_t end_segment);
MemoryAnswer arena_allocate(uint16_t paragraphs, uint16_t owner);
MemoryAnswer arena_free(uint16_t segment);
MemoryAnswer arena_resize(uint16_t segment, uint16_t paragraphs);
uint16_t arena_largest();
uint16_t arena_block_end(uint16_t segment);
void arena_set_owner(uint16_t segment, uint16_t owner);
void arena_free_owned(uint16_t owner);

// --- the DOS functions (dos.cpp)

// The loader itself is the first program: blocks it allocates are its own.
void dos_start(uint16_t root_psp);
