// The one seam between the programs and the PC they run on.
//
// Everything the programs need from the machine goes through the free functions
// declared here: software interrupts with their registers, far loads and stores,
// I/O ports, the interrupt flag and the program's own place in memory. `host/`
// defines them on an emulated PC under Linux, `dos/` on real-mode DOS; CMake picks
// one. The programs' code never reaches the PC any other way.
#pragma once

#include <stdint.h>

// A real-mode address: segment × 16 + offset. Stored offset first, as in the
// interrupt vector table and in every far pointer the BIOS hands out.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};
static_assert(sizeof(FarPointer) == 4, "a far pointer is two words");

// The registers that carry a software interrupt's arguments and results.
// `carry` and `zero` are the flags the services report through.
struct Registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t ds;
    uint16_t es;
    uint8_t carry;
    uint8_t zero;
};

inline uint8_t high_byte(uint16_t word)
{
    return (uint8_t)(word >> 8);
}
inline uint8_t low_byte(uint16_t word)
{
    return (uint8_t)word;
}
inline uint16_t make_word(uint8_t high, uint8_t low)
{
    return (uint16_t)((high << 8) | low);
}
inline void set_high_byte(uint16_t& word, uint8_t value)
{
    word = make_word(value, low_byte(word));
}
inline void set_low_byte(uint16_t& word, uint8_t value)
{
    word = make_word(high_byte(word), value);
}

// Software interrupts. Each takes the registers as the caller set them and
// leaves the service's results in them.
void bios_video(Registers& regs); // int 10h: 00h set mode, 02h set cursor, 03h read cursor, 0Fh mode and page
void bios_equipment(Registers& regs); // int 11h: equipment list in AX
void bios_disk(Registers& regs);      // int 13h: fixed-disk services, buffers at ES:BX
void bios_system(Registers& regs);    // int 15h: 86h wait CX:DX microseconds
void bios_keyboard(Registers& regs);  // int 16h: 00h read key, 01h key waiting (zero flag clear when one is)
void dos_service(Registers& regs);    // int 21h: 09h, 25h, 48h, 49h, 4Ah, 4Ch

// A far call to an entry point that a service returned (the maker's drive BIOS
// hands one out through its identify call).
void far_call(FarPointer entry, Registers& regs);

// Memory by segment and offset: text video memory, the BIOS data area, the
// interrupt vector table, blocks DOS handed out.
uint8_t far_load8(uint16_t segment, uint16_t offset);
uint16_t far_load16(uint16_t segment, uint16_t offset);
void far_store8(uint16_t segment, uint16_t offset, uint8_t value);
void far_store16(uint16_t segment, uint16_t offset, uint16_t value);

// The far address of the program's own data, for a service that takes one
// (a format-track table, a parameter table, a "$"-ended text). `size` is the
// number of bytes the service may touch there.
FarPointer far_address(const void* data, uint16_t size);

// The far address of an interrupt handler of the program's own.
using InterruptHandler = void (*)();
FarPointer far_code_address(InterruptHandler handler);

// I/O ports: the interval timer (40h to 43h) and the speaker gate (61h).
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// A short pause between successive accesses to the same chip.
void io_settle();

void interrupts_off();
void interrupts_on();

// The program segment prefix (its command tail is at offset 80h) and the size of
// the loaded program, prefix included, in whole 16-byte paragraphs.
uint16_t program_segment_prefix();
uint16_t program_paragraphs();

// Each program defines its entry; the platform calls it once and ends the
// program with status 0 if it ever returns.
void program_main();

// ---- what the programs tell the host -----------------------------------------
//
// The programs report their state as it changes (a figure stored, a defect
// recorded, a pass begun or ended, a disk call that failed, the reason for
// ending) through report_event. The host keeps it for the run's report, its
// defect list file and its status line; DOS keeps none of it. Each event is a
// kind and the plain record of that kind.

enum ReportKind : uint8_t {
    REPORT_END,            // the program is about to end: `end`
    REPORT_DRIVE,          // the benchmark begins to measure a drive: `drive`
    REPORT_FAMILY,         // a drive answered the maker's geometry query: `drive.unit`
    REPORT_FIGURE,         // a test's figure, or the index (test 0), is on the screen: `figure`
    REPORT_FAILED_READ,    // a timed read of the benchmark failed: `read`
    REPORT_PASS_START,     // the format utility begins a pass over the drive: `pass`
    REPORT_PASS_END,       // that pass has ended: `pass`
    REPORT_DEFECT,         // a pass recorded a defect in the list: `defect`
    REPORT_FAILED_CALL,    // a transfer, verify, format or seek call failed: `call`
    REPORT_DEFECT_LIST,    // where the format utility keeps its defect list: `list`
    REPORT_PRESET_REFUSED, // an entry handed over by preset_defect is beyond the drive's limits: `preset`
    REPORT_VERSION,        // the program's version as it names itself: `version`, NUL-terminated
};

// Why the program ends. FINISHED: the benchmark measured to its end or showed
// its help; the format utility was left from its main menu.
enum ReportEnd : uint8_t {
    REPORT_END_FINISHED,
    REPORT_END_ESCAPE,        // Esc stopped the program
    REPORT_END_DRIVE_SILENT,  // a drive stopped responding
    REPORT_END_NO_FIXED_DISK, // there is no fixed disk to work on
    REPORT_END_BAD_OPTION,    // the command line was wrong
    REPORT_END_NO_MEMORY,     // DOS refused memory
};

enum ReportPassKind : uint8_t { REPORT_PASS_FORMAT, REPORT_PASS_VERIFY, REPORT_PASS_ANALYSIS };
enum ReportPassResult : uint8_t { REPORT_PASS_RUNNING, REPORT_PASS_COMPLETED, REPORT_PASS_STOPPED };

struct ReportDrive {
    uint8_t unit;   // BIOS drive number
    uint8_t number; // as the screen shows it, from 1
    uint16_t max_cylinder;
    uint8_t heads;
    uint8_t sectors_per_track;
    uint8_t sectors_per_block;
};

// A figure as shown: `value` with `places` decimals.
struct ReportFigure {
    uint8_t test; // 1 to 6; 0 the performance index
    uint8_t places;
    uint32_t value;
    uint32_t clocks;    // the timed intervals' total, in timer clocks
    uint32_t kilobytes; // read by a transfer test, as its counter on the screen shows them
    uint16_t moves;     // made by a seek test
    uint8_t abandoned;  // 1: the read-error dialog ended the transfer test; its figure is 0
};

struct ReportRead {
    uint8_t test; // 1 to 3
    uint8_t status;
    uint16_t cylinder;
    uint8_t head;
    uint8_t sector;
    uint8_t count;
};

struct ReportPass {
    uint8_t kind;   // ReportPassKind
    uint8_t result; // ReportPassResult
    uint8_t unit;
    uint16_t last_cylinder; // the pass covers cylinders 0 to this one
    uint8_t heads;
    uint8_t sectors_per_track;
};

struct ReportDefect {
    uint16_t cylinder;
    uint16_t head;
    uint16_t bfi;
    uint8_t sector; // the sector the BFI designates, from 1
};

struct ReportCall {
    uint8_t function; // AH of the call
    uint8_t status;
    uint8_t unit;
    uint8_t head;
    uint16_t place; // cylinder and sector as CX carries them
    uint8_t count;
};

// The list's three tables by slot (an empty field holds FFFFh), its entry
// count and its drive: the host reads them whenever the run ends.
struct ReportDefectList {
    const uint16_t* cylinder;
    const uint16_t* head;
    const uint16_t* bfi;
    const uint8_t* entry_count;
    const uint8_t* unit;
    uint16_t slots;
};

struct ReportPreset {
    uint16_t index; // as preset_defect numbers the entries
    uint8_t field;  // 0 cylinder, 1 head, 2 BFI
    uint16_t value;
    uint16_t limit; // the highest value the drive allows
};

struct ReportEvent {
    uint8_t kind; // ReportKind
    union {
        uint8_t end; // ReportEnd
        ReportDrive drive;
        ReportFigure figure;
        ReportRead read;
        ReportPass pass;
        ReportDefect defect;
        ReportCall call;
        ReportDefectList list;
        ReportPreset preset;
        const char* version;
    };
};

void report_event(const ReportEvent& event);

// The defect list entries the user handed the host before the start (as they are
// printed on the drive's label), numbered from 0: entry `index` into `entry`, or
// false past the last. DOS has none.
struct PresetDefect {
    uint16_t cylinder;
    uint16_t head;
    uint16_t bfi;
};
constexpr uint16_t MAX_PRESET_DEFECTS = 255;
bool preset_defect(uint16_t index, PresetDefect& entry);
