// RUNKEYS JOBFILE: runs a program under DOS with scripted keys and saves the
// screen it leaves. The job file has five lines:
//   the program's path (C:\VLOQUARK.COM)
//   its command tail as DOS passes it, leading blank included (may be empty)
//   the DOS screen's first row before the program starts (C:\>vloquark /32)
//   the key script, words separated by blanks: XXXX a key (scan code, ASCII,
//     hex), I idle, Dn n disk calls, Mn n milliseconds, B Ctrl-Break
//   the file the result goes to
// Before the run the screen is blanked (20h/07h) with the first row written and
// the cursor at row 1, column 0, as the host's machine starts. The result file
// holds the screen after the run (4000 bytes), its cursor row and column, the
// program's exit code and termination type, the screen and cursor as they
// were before the run, the program's stack reserve and the deepest part of it
// the program used (two words; 0 when the program's image has no stack header,
// see dos/crt0.S, or the program was not seen at all), then the number of
// fixed-disk calls it made (a double word) and of those with function 00h to
// 0Fh (sixteen double words).
//
// Keys follow the host's key scripts: one key at a time, each waiting until the
// one before it was taken; a pause holds the keys after it. When the script is
// used up and the program waits for a key, the program is ended with status 3.
#include "common/dos.h"
#include "common/platform.h"

extern "C" {
void int16_hook();
void int13_hook();
void int21_hook();
uint32_t exec_program(const char* path, const void* parameter_block);
extern FarPointer old_int16;
extern FarPointer old_int13;
extern FarPointer old_int21;
extern uint16_t child_segment;
extern volatile uint32_t disk_calls;
extern uint32_t function_calls[16];
}

namespace {

constexpr uint16_t JOB_BYTES = 2048;
constexpr uint16_t MAX_KEYS = 400;
constexpr uint16_t SCREEN_BYTES = 4000;
constexpr uint16_t COLOUR_VIDEO = 0xB800;
constexpr uint16_t MONO_VIDEO = 0xB000;
constexpr uint8_t KEYBOARD_VECTOR = 0x16;
constexpr uint8_t DISK_VECTOR = 0x13;
constexpr uint8_t DOS_VECTOR = 0x21;
constexpr uint16_t IMAGE_START = 0x100;
constexpr uint8_t STACK_FILL = 0xCC;
constexpr uint8_t SCRIPT_USED_UP = 3;
constexpr uint16_t BLANK_CELL = 0x0720;

enum EntryKind : uint8_t { KEY, IDLE, DISK, MILLISECONDS, BREAK };

struct Entry {
    EntryKind kind;
    uint16_t value;
};

struct Script {
    Entry entries[MAX_KEYS];
    uint16_t count;
    uint16_t next;
    // The pause at `next`, once reached: what releases it.
    uint32_t disk_target;
    uint16_t tick_target;
    // The last keyboard check that found nothing, for the idle rule.
    uint8_t empty_check_pending;
    uint32_t empty_check_disk_calls;
};

struct Job {
    char text[JOB_BYTES + 1];
    const char* lines[5];
};

struct ExecBlock {
    uint16_t environment;
    FarPointer tail;
    FarPointer first_fcb;
    FarPointer second_fcb;
} __attribute__((packed));
static_assert(sizeof(ExecBlock) == 14, "the exec parameter block is 14 bytes");

struct Result {
    uint8_t after[SCREEN_BYTES];
    uint8_t after_row;
    uint8_t after_column;
    uint8_t exit_code;
    uint8_t exit_type;
    uint8_t before[SCREEN_BYTES];
    uint8_t before_row;
    uint8_t before_column;
    uint16_t stack_reserve;
    uint16_t stack_used;
    uint32_t disk_calls;
    uint32_t function_calls[16];
} __attribute__((packed));
static_assert(sizeof(Result) == 2 * SCREEN_BYTES + 10 + 17 * 4,
              "tests/dos/dosbox_tests.py reads this layout");

Script script;
Job job;
Result result;
char program_path[128];
uint8_t tail[130];
uint8_t empty_fcb[16 + 20];

// --- DOS services of the feeder's own

Registers dos(uint8_t function, uint8_t al = 0)
{
    Registers regs{};
    regs.ax = make_word(function, al);
    regs.ds = far_address(&regs, 0).segment;
    regs.es = regs.ds;
    return regs;
}

void print(const char* text)
{
    while (*text != 0) {
        Registers regs = dos(0x02);
        regs.dx = (uint8_t)*text++;
        dos_service(regs);
    }
}

// The job's name with .ERR in place of its extension: where a failure is told.
char error_file[84] = "RUNKEYS.ERR";

bool write_file(const char* name, const void* data, uint16_t length)
{
    Registers regs = dos(0x3C);
    regs.dx = far_address(name, 0).offset;
    dos_service(regs);
    if (regs.carry) {
        return false;
    }
    const uint16_t handle = regs.ax;
    regs = dos(0x40);
    regs.bx = handle;
    regs.cx = length;
    regs.dx = far_address(data, length).offset;
    dos_service(regs);
    const bool written = !regs.carry && regs.ax == length;
    regs = dos(0x3E);
    regs.bx = handle;
    dos_service(regs);
    return written;
}

[[noreturn]] void fail(const char* why)
{
    print("RUNKEYS: ");
    print(why);
    print("\r\n");
    uint16_t length = 0;
    while (why[length] != 0) {
        ++length;
    }
    write_file(error_file, why, length);
    dos_exit(1);
}

uint16_t read_job(const char* name)
{
    Registers regs = dos(0x3D, 0x00);
    regs.dx = far_address(name, 0).offset;
    dos_service(regs);
    if (regs.carry) {
        fail("cannot open the job file");
    }
    const uint16_t handle = regs.ax;
    regs = dos(0x3F);
    regs.bx = handle;
    regs.cx = JOB_BYTES;
    regs.dx = far_address(job.text, JOB_BYTES).offset;
    dos_service(regs);
    const uint16_t length = regs.carry ? 0 : regs.ax;
    regs = dos(0x3E);
    regs.bx = handle;
    dos_service(regs);
    return length;
}

// --- the job

// Splits the text into its lines (CR, LF or both end one).
void split_job(uint16_t length)
{
    job.text[length] = 0;
    uint8_t line = 0;
    job.lines[line++] = job.text;
    for (uint16_t i = 0; i < length; ++i) {
        if (job.text[i] == '\r' || job.text[i] == '\n') {
            const bool pair = job.text[i] == '\r' && job.text[i + 1] == '\n';
            job.text[i] = 0;
            if (pair) {
                job.text[++i] = 0;
            }
            if (line < 5) {
                job.lines[line++] = &job.text[i + 1];
            }
        }
    }
    if (line < 5) {
        fail("the job file needs five lines");
    }
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int8_t hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return (int8_t)(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return (int8_t)(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return (int8_t)(c - 'a' + 10);
    }
    return -1;
}

void parse_keys(const char* text)
{
    while (*text != 0) {
        while (is_blank(*text)) {
            ++text;
        }
        if (*text == 0) {
            break;
        }
        if (script.count == MAX_KEYS) {
            fail("too many keys");
        }
        Entry& entry = script.entries[script.count++];
        const char tag = *text;
        if (tag == 'I' || tag == 'B' || tag == 'D' || tag == 'M') {
            ++text;
            entry.kind = tag == 'I' ? IDLE : tag == 'B' ? BREAK : tag == 'D' ? DISK : MILLISECONDS;
            entry.value = 0;
            while (*text >= '0' && *text <= '9') {
                entry.value = (uint16_t)(entry.value * 10 + (*text++ - '0'));
            }
        } else {
            entry.kind = KEY;
            entry.value = 0;
            for (uint8_t i = 0; i < 4; ++i) {
                const int8_t digit = hex_digit(*text++);
                if (digit < 0) {
                    fail("a key is four hex digits");
                }
                entry.value = (uint16_t)(entry.value << 4 | digit);
            }
        }
        if (*text != 0 && !is_blank(*text)) {
            fail("keys are separated by blanks");
        }
    }
}

void copy_path(const char* from)
{
    uint8_t i = 0;
    while (from[i] != 0 && i < sizeof(program_path) - 1) {
        program_path[i] = from[i];
        ++i;
    }
    program_path[i] = 0;
}

void build_tail(const char* from)
{
    uint8_t length = 0;
    while (from[length] != 0 && length < 126) {
        tail[1 + length] = (uint8_t)from[length];
        ++length;
    }
    tail[0] = length;
    tail[1 + length] = '\r';
}

// --- the keyboard

uint16_t tick_now()
{
    return bda_tick_word();
}

// Moves past the key just taken or the pause just released and starts the
// next pause's count.
void advance()
{
    ++script.next;
    script.empty_check_pending = 0;
    if (script.next < script.count) {
        const Entry& entry = script.entries[script.next];
        if (entry.kind == DISK) {
            script.disk_target = disk_calls + entry.value;
        } else if (entry.kind == MILLISECONDS) {
            // 18.2 ticks a second; a part tick counts as a whole one.
            script.tick_target = (uint16_t)(tick_now() + ((uint32_t)entry.value * 182 + 9999) / 10000);
        }
    }
}

void raise_ctrl_break()
{
    asm volatile("int $0x23" : : : "eax", "ecx", "edx", "memory", "cc");
}

// Releases every pause whose condition holds; `waiting` when the program
// waits for a key by the idle rule. Returns the entry now at the head.
const Entry* head(bool waiting)
{
    while (script.next < script.count) {
        Entry& entry = script.entries[script.next];
        bool released = false;
        switch (entry.kind) {
        case KEY:
            return &entry;
        case IDLE:
            released = waiting;
            break;
        case DISK:
            released = disk_calls >= script.disk_target;
            break;
        case MILLISECONDS:
            released = (int16_t)(tick_now() - script.tick_target) >= 0;
            break;
        case BREAK:
            // The BIOS stores a zero key, then DOS runs int 23h.
            entry.kind = KEY;
            entry.value = 0;
            raise_ctrl_break();
            return &entry;
        }
        if (!released) {
            return &entry;
        }
        advance();
    }
    return nullptr;
}

// The program waits for a key: the next key once the pauses let it through.
// A script used up, or held by disk calls that cannot come, ends the program.
const Entry& waited_key()
{
    for (;;) {
        const Entry* entry = head(true);
        if (entry == nullptr || entry->kind == DISK) {
            dos_exit(SCRIPT_USED_UP);
        }
        if (entry->kind == KEY) {
            return *entry;
        }
        // A pause in milliseconds: time passes while the program waits.
    }
}

// The idle rule: a check that finds nothing, after another with no disk call between.
bool second_empty_check()
{
    const bool waiting = script.empty_check_pending && script.empty_check_disk_calls == disk_calls;
    script.empty_check_pending = 1;
    script.empty_check_disk_calls = disk_calls;
    return waiting;
}

uint32_t answer(uint16_t ax, bool no_key)
{
    return (uint32_t)ax | (no_key ? 0x10000u : 0u);
}

} // namespace

// Int 16h functions 00h/10h (read) and 01h/11h (check): AX and, in bit 16,
// the zero flag to return.
extern "C" uint32_t keyboard_request(uint32_t ax)
{
    const bool read = (high_byte((uint16_t)ax) & 0x0F) == 0;
    const Entry* entry = head(false);
    if (entry != nullptr && entry->kind == KEY) {
        if (read) {
            const uint16_t key = entry->value;
            advance();
            return answer(key, false);
        }
        return answer(entry->value, false);
    }
    if (read) {
        const uint16_t key = waited_key().value;
        advance();
        return answer(key, false);
    }
    if (second_empty_check()) {
        return answer(waited_key().value, false);
    }
    return answer((uint16_t)ax, true);
}

namespace {

uint16_t video_segment()
{
    Registers regs{};
    regs.ax = 0x0F00;
    bios_video(regs);
    return low_byte(regs.ax) == 7 ? MONO_VIDEO : COLOUR_VIDEO;
}

void read_cursor(uint8_t& row, uint8_t& column)
{
    Registers regs{};
    regs.ax = 0x0300;
    bios_video(regs);
    row = high_byte(regs.dx);
    column = low_byte(regs.dx);
}

void save_screen(uint8_t* to, uint8_t& row, uint8_t& column)
{
    const uint16_t segment = video_segment();
    for (uint16_t i = 0; i < SCREEN_BYTES; ++i) {
        to[i] = far_load8(segment, i);
    }
    read_cursor(row, column);
}

void prepare_screen(const char* first_row)
{
    const uint16_t segment = video_segment();
    for (uint16_t i = 0; i < SCREEN_BYTES; i += 2) {
        far_store16(segment, i, BLANK_CELL);
    }
    for (uint16_t i = 0; first_row[i] != 0 && i < 80; ++i) {
        far_store8(segment, (uint16_t)(2 * i), (uint8_t)first_row[i]);
    }
    Registers regs{};
    regs.ax = 0x0200;
    regs.dx = 0x0100;
    bios_video(regs);
}

// The start-up code's header: a short jump over "STACK" and the stack's bounds.
void measure_stack(uint16_t segment)
{
    const char signature[] = "STACK";
    if (segment == 0 || far_load8(segment, IMAGE_START) != 0xEB) {
        return;
    }
    for (uint8_t i = 0; i < 5; ++i) {
        if (far_load8(segment, (uint16_t)(IMAGE_START + 2 + i)) != (uint8_t)signature[i]) {
            return;
        }
    }
    const uint16_t bottom = far_load16(segment, IMAGE_START + 7);
    const uint16_t top = far_load16(segment, IMAGE_START + 9);
    uint16_t deepest = bottom;
    while (deepest < top && far_load8(segment, deepest) == STACK_FILL) {
        ++deepest;
    }
    result.stack_reserve = (uint16_t)(top - bottom);
    result.stack_used = (uint16_t)(top - deepest);
}

void hook(uint8_t vector, InterruptHandler handler, FarPointer& old)
{
    interrupts_off();
    old = load_vector(vector);
    store_vector(vector, FarPointer{far_address((const void*)handler, 0).offset, program_segment_prefix()});
    interrupts_on();
}

void unhook(uint8_t vector, const FarPointer& old)
{
    interrupts_off();
    store_vector(vector, old);
    interrupts_on();
}

} // namespace

void program_main()
{
    if (!dos_resize_program(program_paragraphs())) {
        fail("cannot shrink its memory");
    }
    // The job file's name is the command tail.
    char name[80];
    uint8_t length = 0;
    for (uint8_t i = 0; i < 79; ++i) {
        const char c = (char)command_tail_char(i);
        if (c == '\r') {
            break;
        }
        if (!is_blank(c)) {
            name[length++] = c;
        }
    }
    name[length] = 0;
    if (length == 0) {
        fail("usage: RUNKEYS JOBFILE");
    }
    uint8_t stem = 0;
    while (stem < length && name[stem] != '.') {
        error_file[stem] = name[stem];
        ++stem;
    }
    const char extension[] = ".ERR";
    for (uint8_t i = 0; i < sizeof(extension); ++i) {
        error_file[stem + i] = extension[i];
    }
    split_job(read_job(name));
    copy_path(job.lines[0]);
    build_tail(job.lines[1]);
    parse_keys(job.lines[3]);
    script.next = (uint16_t)-1;
    advance();

    prepare_screen(job.lines[2]);
    save_screen(result.before, result.before_row, result.before_column);

    ExecBlock block{};
    const uint16_t own = program_segment_prefix();
    block.environment = 0;
    block.tail = FarPointer{far_address(tail, sizeof(tail)).offset, own};
    block.first_fcb = FarPointer{far_address(empty_fcb, sizeof(empty_fcb)).offset, own};
    block.second_fcb = block.first_fcb;

    hook(DISK_VECTOR, int13_hook, old_int13);
    hook(KEYBOARD_VECTOR, int16_hook, old_int16);
    hook(DOS_VECTOR, int21_hook, old_int21);
    const uint32_t exec = exec_program(program_path, &block);
    unhook(DOS_VECTOR, old_int21);
    unhook(KEYBOARD_VECTOR, old_int16);
    unhook(DISK_VECTOR, old_int13);
    // The program's memory is free again but not yet reused.
    measure_stack(child_segment);
    result.disk_calls = disk_calls;
    for (uint8_t i = 0; i < 16; ++i) {
        result.function_calls[i] = function_calls[i];
    }

    save_screen(result.after, result.after_row, result.after_column);
    if (exec & 0x10000) {
        fail("cannot run the program");
    }
    Registers regs = dos(0x4D);
    dos_service(regs);
    result.exit_code = low_byte(regs.ax);
    result.exit_type = high_byte(regs.ax);
    if (!write_file(job.lines[4], &result, sizeof(result))) {
        fail("cannot write the result file");
    }
    dos_exit(0);
}

void quit_program()
{
    dos_exit(1);
}
