// The int 21h functions: console output, vectors, version, files, memory,
// exec and program end. Errors come back as DOS gives them: carry set, the
// error code in AX.
#include "tests/qemu/boot/loader.h"

namespace {

// Answers int 21h on a copy of the caller's registers: dos_call() reads the frame from the
// caller's stack, dispatch() picks the function by AH, and the changed frame is written back to
// wherever frame_ss:frame_sp then points. Exec and program end rely on that last step: exec()
// saves the caller's frame address in a stack of processes, and terminate() makes the parent's
// frame current again, so the return goes to the parent. Console and created-file output is also
// copied to the report stream, while reads come from the floppy. The open files, the process stack
// and the current PSP are state shared between calls, and dos_start() must set the PSP before it
// is used as an owner or parent.
constexpr uint16_t ERROR_BAD_FUNCTION = 0x01;
constexpr uint16_t ERROR_FILE_NOT_FOUND = 0x02;
constexpr uint16_t ERROR_TOO_MANY_FILES = 0x04;
constexpr uint16_t ERROR_BAD_HANDLE = 0x06;
constexpr uint16_t ERROR_NOT_ENOUGH_MEMORY = 0x08;
constexpr uint16_t ERROR_READ_FAULT = 0x1E;

constexpr uint8_t TERMINATE_VECTOR = 0x22;
constexpr uint8_t BREAK_VECTOR = 0x23;
constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;

// The program segment prefix: the fields this DOS fills.
constexpr uint16_t PSP_INT20 = 0x00;
constexpr uint16_t PSP_MEMORY_TOP = 0x02;
constexpr uint16_t PSP_TERMINATE = 0x0A; // the parent's int 22h, 23h and 24h vectors
constexpr uint16_t PSP_PARENT = 0x16;
constexpr uint16_t PSP_HANDLES = 0x18;
constexpr uint16_t PSP_ENVIRONMENT = 0x2C;
constexpr uint16_t PSP_HANDLE_COUNT = 0x32;
constexpr uint16_t PSP_HANDLE_TABLE = 0x34;
constexpr uint16_t PSP_DOS_CALL = 0x50;
constexpr uint16_t PSP_FIRST_FCB = 0x5C;
constexpr uint16_t PSP_SECOND_FCB = 0x6C;
constexpr uint16_t PSP_TAIL = 0x80;
constexpr uint16_t PSP_BYTES = 0x100;
constexpr uint16_t FCB_BYTES = 12;
constexpr uint16_t TAIL_BYTES = 128;
constexpr uint16_t STACK_TOP = 0xFFFE;
// Needs 32 bits: 10000h does not fit a 16-bit word, and exec() compares a whole file size with it.
constexpr uint32_t SEGMENT_BYTES = 0x10000;

// Handles 0 to 4 are the standard devices; all but input are the console here.
constexpr uint16_t STANDARD_OUTPUT = 1;
constexpr uint16_t STANDARD_ERROR = 2;
constexpr uint16_t FIRST_FILE_HANDLE = 5;
constexpr uint8_t FILE_HANDLES = 8;

enum HandleKind : uint8_t { CLOSED, READING, CREATED };

struct OpenFile {
    HandleKind kind;
    const FloppyFile* file;
    uint32_t position;
};

// Indexed by handle minus 5, so handle 5 is files[0] and handle 12 is files[7]. Static storage
// starts as zero, which is CLOSED.
OpenFile files[FILE_HANDLES];

// The running programs: each with its parent and the parent's frame, the exec
// call it returns from.
struct Process {
    uint16_t psp;
    uint16_t parent;
    // Address of the parent's saved registers; terminate() reloads them from here, so the parent's
    // stack must stay untouched while the child runs.
    uint16_t parent_ss;
    uint16_t parent_sp;
};
// Limits nested exec calls; the program set by dos_start() has no entry here, so depth 0 means
// that one is running.
constexpr uint8_t MOST_PROCESSES = 4;
Process processes[MOST_PROCESSES];
uint8_t depth;
uint16_t current_psp;
uint16_t last_ending; // status and termination type, for 4Dh
// Static because console_write() takes a far address and the character must lie in the loader's
// own segment.
uint8_t one_char;     // the character of function 02h

// Changes the flags word that the INT instruction pushed, not the processor's flags, so the caller
// sees the carry only after the interrupt returns.
void set_carry(Frame& f, bool carry)
{
    f.flags = carry ? (uint16_t)(f.flags | FLAG_CARRY) : (uint16_t)(f.flags & ~FLAG_CARRY);
}

void fail(Frame& f, uint16_t error)
{
    f.ax = error;
    set_carry(f, true);
}

void succeed(Frame& f, uint16_t ax)
{
    f.ax = ax;
    set_carry(f, false);
}

// --- the console: the BIOS's teletype, and a copy in the report

void bios_teletype(uint8_t c)
{
    asm volatile("int $0x10" : : "a"((uint16_t)(0x0E00 | c)), "b"((uint16_t)0x0007) : "memory", "cc");
}

// BIOS function 03h returns the row in DH and the column in DL, so the low byte of DX is the
// column. It also returns the cursor shape in CX, hence the clobber.
uint8_t cursor_column()
{
    uint16_t position;
    asm volatile("int $0x10"
                 : "=d"(position)
                 : "a"((uint16_t)0x0300), "b"((uint16_t)0)
                 : "ecx", "memory", "cc");
    return (uint8_t)position;
}

// A tab moves to the next multiple of 8 columns, as DOS's console does.
void console_char(uint8_t c)
{
    if (c == '\t') {
        // Writes at least one blank, so a tab at column 8 goes on to 16, while one at column 5
        // writes three blanks and stops at 8.
        do {
            bios_teletype(' ');
        } while (cursor_column() % 8 != 0);
        return;
    }
    bios_teletype(c);
}

void console_write(uint16_t segment, uint16_t offset, uint16_t count)
{
    // The report gets the bytes as the program wrote them, tabs included; only the screen sees
    // tabs expanded.
    report_byte(REPORT_CONSOLE);
    report_word(count);
    report_far(segment, offset, count);
    for (uint16_t i = 0; i < count; ++i) {
        console_char(peek8(segment, (uint16_t)(offset + i)));
    }
}

void print_dollar_text(Frame& f)
{
    uint16_t length = 0;
    while (peek8(f.ds, (uint16_t)(f.dx + length)) != '$') {
        ++length;
    }
    console_write(f.ds, f.dx, length);
    // DOS leaves the terminating character in AL after function 09h.
    f.ax = (uint16_t)(0x0900 | '$');
}

// --- files

OpenFile* open_file(uint16_t handle)
{
    // The standard handles have no entry in the table, so they come back as null just like a
    // closed or out-of-range handle.
    if (handle < FIRST_FILE_HANDLE || handle >= FIRST_FILE_HANDLE + FILE_HANDLES) {
        return nullptr;
    }
    OpenFile& open = files[handle - FIRST_FILE_HANDLE];
    return open.kind == CLOSED ? nullptr : &open;
}

// Gives the lowest closed handle, or -1 when all are in use; the result is signed to leave room
// for that value.
int free_handle()
{
    for (uint8_t i = 0; i < FILE_HANDLES; ++i) {
        if (files[i].kind == CLOSED) {
            return FIRST_FILE_HANDLE + i;
        }
    }
    return -1;
}

// 3Ch: the new file's bytes go to the report stream.
void create_file(Frame& f)
{
    const int handle = free_handle();
    if (handle < 0) {
        fail(f, ERROR_TOO_MANY_FILES);
        return;
    }
    files[handle - FIRST_FILE_HANDLE] = OpenFile{CREATED, nullptr, 0};
    report_byte(REPORT_CREATED);
    report_byte((uint8_t)handle);
    // The name is sent without its end byte, which follows separately so that the reader knows
    // where it stops.
    for (uint16_t at = f.dx; peek8(f.ds, at) != 0; ++at) {
        report_byte(peek8(f.ds, at));
    }
    report_byte(0);
    succeed(f, (uint16_t)handle);
}

// 3Dh: a floppy file, for reading.
void open_floppy_file(Frame& f)
{
    const FloppyFile* file = find_file(f.ds, f.dx);
    const int handle = free_handle();
    // The missing file is tested first, so it gives error 02h even when no handle is free.
    if (file == nullptr) {
        fail(f, ERROR_FILE_NOT_FOUND);
    } else if (handle < 0) {
        fail(f, ERROR_TOO_MANY_FILES);
    } else {
        files[handle - FIRST_FILE_HANDLE] = OpenFile{READING, file, 0};
        succeed(f, (uint16_t)handle);
    }
}

void close_file(Frame& f)
{
    OpenFile* open = open_file(f.bx);
    if (open == nullptr) {
        fail(f, ERROR_BAD_HANDLE);
        return;
    }
    open->kind = CLOSED;
    succeed(f, 0);
}

void read_from_file(Frame& f)
{
    OpenFile* open = open_file(f.bx);
    if (open == nullptr || open->kind != READING) {
        // Standard input has nothing to read.
        if (f.bx == 0) {
            succeed(f, 0);
        } else {
            fail(f, ERROR_BAD_HANDLE);
        }
        return;
    }
    // At the end of the file nothing is left, so count becomes 0 and the call succeeds with AX =
    // 0, which is how DOS signals the end. With 700 bytes, position 512 and CX = 512, the read
    // returns 188.
    uint32_t left = open->file->size - open->position;
    const uint16_t count = left < f.cx ? (uint16_t)left : f.cx;
    if (!read_file(*open->file, open->position, count, f.ds, f.dx)) {
        fail(f, ERROR_READ_FAULT);
        return;
    }
    // Moved only after a successful read, so a failed one leaves the position where it was.
    open->position += count;
    succeed(f, count);
}

void write_to_file(Frame& f)
{
    const uint16_t handle = f.bx;
    const uint16_t count = f.cx;
    if (handle == STANDARD_OUTPUT || handle == STANDARD_ERROR) {
        console_write(f.ds, f.dx, count);
        succeed(f, count);
        return;
    }
    OpenFile* open = open_file(handle);
    if (open == nullptr || open->kind != CREATED) {
        fail(f, ERROR_BAD_HANDLE);
        return;
    }
    // Each write is a record of its own with the handle in it, so data of several created files
    // can be mixed in the stream and still be told apart.
    report_byte(REPORT_DATA);
    report_byte((uint8_t)handle);
    report_word(count);
    report_far(f.ds, f.dx, count);
    succeed(f, count);
}

// --- memory

void answer_memory(Frame& f, const MemoryAnswer& answer)
{
    if (answer.ok) {
        succeed(f, answer.value);
        return;
    }
    fail(f, answer.value);
    if (answer.value == ERROR_NOT_ENOUGH_MEMORY) {
        // Tells the caller the largest size it could have had, so a request that is too big on
        // purpose serves as a query.
        f.bx = answer.most;
    }
}

// --- exec and program end

void copy_far(uint16_t to_segment, uint16_t to_offset, FarPointer from, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        poke8(to_segment, (uint16_t)(to_offset + i), peek8(from.segment, (uint16_t)(from.offset + i)));
    }
}

void build_psp(uint16_t psp, const Frame& f, const ExecBlock& block)
{
    // Clears the whole prefix first; fields not set below stay zero, and the steps after it must
    // not move above it.
    for (uint16_t i = 0; i < PSP_BYTES; i += 2) {
        poke16(psp, i, 0);
    }
    // Stored low byte first, so offset 0 holds CD 20, the INT 20h instruction.
    poke16(psp, PSP_INT20, 0x20CD);
    poke16(psp, PSP_MEMORY_TOP, arena_block_end(psp));
    // DOS's int 22h is the parent's return address; 23h and 24h as the parent left them.
    poke16(psp, PSP_TERMINATE, f.ip);
    poke16(psp, PSP_TERMINATE + 2, f.cs);
    // Entry 1 puts int 23h at 0Eh and entry 2 puts int 24h at 12h. terminate() reads the same
    // slots to undo changes the child makes to these vectors.
    for (uint8_t i = 1; i < 3; ++i) {
        const FarPointer vector = get_vector((uint8_t)(TERMINATE_VECTOR + i));
        poke16(psp, (uint16_t)(PSP_TERMINATE + 4 * i), vector.offset);
        poke16(psp, (uint16_t)(PSP_TERMINATE + 4 * i + 2), vector.segment);
    }
    poke16(psp, PSP_PARENT, current_psp);
    // Handles 0-4 (input, output, error, auxiliary, printer), the rest closed.
    const uint8_t handles[20] = {1,    1,    1,    0,    2,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The 20 bytes fill 18h to 2Bh, ending just before the environment field.
    copy_to_far(psp, PSP_HANDLES, handles, sizeof(handles));
    poke16(psp, PSP_ENVIRONMENT, 0);
    poke16(psp, PSP_HANDLE_COUNT, sizeof(handles));
    poke16(psp, PSP_HANDLE_TABLE, PSP_HANDLES);
    poke16(psp, PSP_HANDLE_TABLE + 2, psp);
    poke8(psp, PSP_DOS_CALL, 0xCD); // INT 21h, RETF
    poke8(psp, PSP_DOS_CALL + 1, 0x21);
    poke8(psp, PSP_DOS_CALL + 2, 0xCB);
    copy_far(psp, PSP_FIRST_FCB, block.first_fcb, FCB_BYTES);
    copy_far(psp, PSP_SECOND_FCB, block.second_fcb, FCB_BYTES);
    // Copies the length byte along with the text, filling 80h to FFh, right up to the program's
    // first byte.
    copy_far(psp, PSP_TAIL, block.tail, TAIL_BYTES);
}

// 4B00h: loads the .COM file into the largest free block, as DOS does, and
// starts it; the caller's frame stays on its stack until the program ends.
Action exec(Frame& f)
{
    if (low(f.ax) != 0) {
        fail(f, ERROR_BAD_FUNCTION);
        return RETURN_TO_CALLER;
    }
    const FloppyFile* file = find_file(f.ds, f.dx);
    if (file == nullptr) {
        fail(f, ERROR_FILE_NOT_FOUND);
        return RETURN_TO_CALLER;
    }
    ExecBlock block;
    copy_from_far(&block, f.es, f.bx, sizeof(block));
    const uint16_t largest = arena_largest();
    // Rounds up to whole paragraphs of 16 bytes: a 1000-byte file gives (256 + 1000 + 15) / 16 =
    // 79, which is 1264 bytes for the 1256 needed.
    const uint32_t needed = (PSP_BYTES + file->size + 15) / 16;
    // The prefix and the file must stay below 64 KB together, which also keeps the cast of the
    // file size to 16 bits below from losing anything.
    if (depth == MOST_PROCESSES || file->size + PSP_BYTES >= SEGMENT_BYTES || largest < needed) {
        fail(f, ERROR_NOT_ENOUGH_MEMORY);
        return RETURN_TO_CALLER;
    }
    const MemoryAnswer memory = arena_allocate(largest, current_psp);
    const uint16_t psp = memory.value;
    if (!read_file(*file, 0, (uint16_t)file->size, psp, PSP_BYTES)) {
        (void)arena_free(psp);
        fail(f, ERROR_READ_FAULT);
        return RETURN_TO_CALLER;
    }
    // The block was allocated in the parent's name; once the program owns itself,
    // arena_free_owned() in terminate() finds it.
    arena_set_owner(psp, psp);
    build_psp(psp, f, block);
    // A near RET that pops this zero goes to offset 0 of the PSP, where INT 20h ends the program.
    poke16(psp, STACK_TOP, 0);
    set_vector(TERMINATE_VECTOR, FarPointer{f.ip, f.cs});
    // Must run before current_psp changes, since it records the parent's PSP and frame.
    processes[depth++] = Process{psp, current_psp, frame_ss, frame_sp};
    current_psp = psp;
    program_segment = psp;
    return START_PROGRAM;
}

// 4Ch (and int 20h, and the default int 23h): the current program ends; its
// memory is freed, the vectors it may have changed come back from its PSP,
// and its parent's exec call returns.
void terminate(Frame& f, uint8_t status)
{
    const uint8_t type = break_ending;
    // Cleared at once so that the next ending is not reported with this one's type.
    break_ending = 0;
    report_byte(REPORT_ENDED);
    report_byte(status);
    report_byte(type);
    // With no exec call to return to, the machine is powered off; power_off() does not return, so
    // the decrement below never starts from 0.
    if (depth == 0) {
        power_off(status);
    }
    const Process ending = processes[--depth];
    for (uint8_t i = 0; i < 3; ++i) {
        set_vector((uint8_t)(TERMINATE_VECTOR + i),
                   FarPointer{peek16(ending.psp, (uint16_t)(PSP_TERMINATE + 4 * i)),
                              peek16(ending.psp, (uint16_t)(PSP_TERMINATE + 4 * i + 2))});
    }
    arena_free_owned(ending.psp);
    // Type in the high byte, status in the low one: type 1 with status 23h gives 0123h.
    last_ending = (uint16_t)(type << 8 | status);
    current_psp = ending.parent;
    frame_ss = ending.parent_ss;
    frame_sp = ending.parent_sp;
    // Replaces the dying program's registers with the parent's, as they were at its exec call.
    // dos_call() then writes them back to the parent's stack.
    copy_from_far(&f, frame_ss, frame_sp, sizeof(f));
    set_carry(f, false);
}

// Functions that cannot fail leave the carry as the caller had it; the others set or clear it
// through fail() and succeed().
Action dispatch(Frame& f)
{
    const uint8_t function = high(f.ax);
    switch (function) {
    case 0x02:
        one_char = low(f.dx);
        console_write(loader_segment(), offset_of(&one_char), 1);
        f.ax = (uint16_t)(0x0200 | low(f.dx));
        break;
    case 0x09:
        print_dollar_text(f);
        break;
    case 0x25:
        set_vector(low(f.ax), FarPointer{f.dx, f.ds});
        break;
    case 0x30:
        f.ax = 0x0005; // DOS 5.0
        f.bx = 0;
        f.cx = 0;
        break;
    case 0x35: {
        const FarPointer vector = get_vector(low(f.ax));
        f.bx = vector.offset;
        f.es = vector.segment;
        break;
    }
    case 0x3C:
        create_file(f);
        break;
    case 0x3D:
        open_floppy_file(f);
        break;
    case 0x3E:
        close_file(f);
        break;
    case 0x3F:
        read_from_file(f);
        break;
    case 0x40:
        write_to_file(f);
        break;
    case 0x48:
        answer_memory(f, arena_allocate(f.bx, current_psp));
        break;
    case 0x49:
        answer_memory(f, arena_free(f.es));
        break;
    case 0x4A:
        answer_memory(f, arena_resize(f.es, f.bx));
        break;
    case 0x4B:
        return exec(f);
    case 0x4C:
        // The frame now belongs to the parent, so the ordinary return below resumes the parent and
        // not the program that ended.
        terminate(f, low(f.ax));
        break;
    case 0x4D:
        succeed(f, last_ending);
        // The ending can be asked for once; a second 4Dh gets 0.
        last_ending = 0;
        break;
    case 0x51:
    case 0x62:
        f.bx = current_psp;
        break;
    default:
        report_byte(REPORT_UNKNOWN);
        report_byte(function);
        report_byte(low(f.ax));
        fail(f, ERROR_BAD_FUNCTION);
        break;
    }
    return RETURN_TO_CALLER;
}

} // namespace

void copy_from_far(void* to, uint16_t segment, uint16_t offset, uint16_t count)
{
    uint8_t* bytes = (uint8_t*)to;
    for (uint16_t i = 0; i < count; ++i) {
        // The offset wraps within 64 KB, as 16-bit addressing does.
        bytes[i] = peek8(segment, (uint16_t)(offset + i));
    }
}

void copy_to_far(uint16_t segment, uint16_t offset, const void* from, uint16_t count)
{
    const uint8_t* bytes = (const uint8_t*)from;
    for (uint16_t i = 0; i < count; ++i) {
        poke8(segment, (uint16_t)(offset + i), bytes[i]);
    }
}

// The vector table starts at 0000:0000 with four bytes for each interrupt, offset first: int 21h
// is at 84h.
FarPointer get_vector(uint8_t number)
{
    return FarPointer{peek16(0, (uint16_t)(number * 4)), peek16(0, (uint16_t)(number * 4 + 2))};
}

void set_vector(uint8_t number, FarPointer value)
{
    // An interrupt between the two writes could otherwise jump through a new offset with an old
    // segment.
    asm volatile("cli" : : : "memory");
    poke16(0, (uint16_t)(number * 4), value.offset);
    poke16(0, (uint16_t)(number * 4 + 2), value.segment);
    asm volatile("sti" : : : "memory");
}

void dos_start(uint16_t root_psp)
{
    current_psp = root_psp;
}

// Called by int21_entry with the caller's frame at frame_ss:frame_sp.
extern "C" Action dos_call()
{
    Frame f;
    copy_from_far(&f, frame_ss, frame_sp, sizeof(f));
    const Action action = dispatch(f);
    // Uses frame_ss and frame_sp afresh, because terminate() may have changed them since the frame
    // was read.
    copy_to_far(frame_ss, frame_sp, &f, sizeof(f));
    return action;
}
