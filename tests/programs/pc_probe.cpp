// A PC program for the host's own tests: runs the commands of its DOS command
// tail one after another and prints what each got back through DOS, so that a
// test reads the results off the screen.
//
//   say TEXT     print TEXT (\r \n \b \a \t \\ escapes), no line end
//   lines N      print N lines "line 1" ... "line N"
//   keys N       read N keys (int 16h 00h): "XXXX" each
//   poll N       N times: check (01h) until a key waits, then take it
//   peek         one check: "none" or the waiting key
//   shrink       resize the program's block to its image (4Ah)
//   alloc P      ask for P paragraphs (48h): "at SSSS" or "fail EEEE BBBB"
//   resize P     resize the last block given to P paragraphs
//   free         give the last block back; freeseg S gives back segment S
//   rate         timer channel 0 to the rate generator
//   stamps N     N time stamps one after another: the differences
//   wait US      int 15h 86h for US microseconds
//   disk N       N drive-parameter calls on unit 80h
//   break        point int 23h at a handler that prints "break" and ends with 23h
//   cursor R C   set the cursor;  mode M  set the video mode
//   paint A R    give every cell of row R attribute A (straight into video memory)
//   exit N       end with status N
//
// Numbers are decimal, or hexadecimal with a trailing h (1000h).
#include "common/dos.h"
#include "common/platform.h"
#include "common/timer.h"

namespace {

constexpr uint8_t TAIL_LENGTH_OFFSET = 0x80;
constexpr uint8_t BREAK_STATUS = 0x23;
constexpr char HEX[] = "0123456789ABCDEF";

char tail[128];
uint8_t tail_length;
uint8_t position;
char word[128];
char out[160];
uint16_t last_block;

void print(const char* text)
{
    uint16_t n = 0;
    while (text[n] && n < sizeof out - 1) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '$';
    dos_print(out);
}

void print_hex(uint16_t value)
{
    char text[6];
    for (int i = 0; i < 4; ++i)
        text[i] = HEX[(value >> (12 - 4 * i)) & 15];
    text[4] = ' ';
    text[5] = 0;
    print(text);
}

void print_decimal(uint32_t value)
{
    char text[12];
    int n = 11;
    text[n] = 0;
    text[--n] = ' ';
    do {
        text[--n] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    print(text + n);
}

void end_line()
{
    print("\r\n");
}

// The next blank-separated word of the tail, or false at its end.
bool next_word()
{
    while (position < tail_length && tail[position] == ' ')
        ++position;
    if (position >= tail_length)
        return false;
    uint8_t n = 0;
    while (position < tail_length && tail[position] != ' ')
        word[n++] = tail[position++];
    word[n] = 0;
    return true;
}

bool same(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

uint32_t number()
{
    if (!next_word())
        return 0;
    uint8_t n = 0;
    while (word[n])
        ++n;
    bool hex = n > 0 && (word[n - 1] == 'h' || word[n - 1] == 'H');
    uint32_t value = 0;
    for (uint8_t i = 0; i < (hex ? n - 1 : n); ++i) {
        char c = word[i];
        uint32_t digit = c >= '0' && c <= '9'   ? (uint32_t)(c - '0')
                         : c >= 'a' && c <= 'f' ? (uint32_t)(c - 'a' + 10)
                                                : (uint32_t)(c - 'A' + 10);
        value = value * (hex ? 16 : 10) + digit;
    }
    return value;
}

uint16_t read_key_now()
{
    Registers regs{};
    regs.ax = 0x0000;
    bios_keyboard(regs);
    return regs.ax;
}

bool key_waiting(uint16_t& key)
{
    Registers regs{};
    regs.ax = 0x0100;
    bios_keyboard(regs);
    key = regs.ax;
    return !regs.zero;
}

void say()
{
    if (!next_word())
        return;
    char text[128];
    uint8_t n = 0;
    for (uint8_t i = 0; word[i]; ++i) {
        char c = word[i];
        if (c == '\\' && word[i + 1]) {
            char e = word[++i];
            c = e == 'r' ? '\r' : e == 'n' ? '\n' : e == 'b' ? '\b' : e == 'a' ? '\a' : e == 't' ? '\t' : e;
        }
        text[n++] = c;
    }
    text[n] = 0;
    print(text);
}

void show_failure(const Registers& regs, bool with_largest)
{
    print("fail ");
    print_hex(regs.ax);
    if (with_largest)
        print_hex(regs.bx);
}

void allocate(uint16_t paragraphs)
{
    DosAllocation got = dos_allocate(paragraphs);
    if (got.ok) {
        last_block = got.segment;
        print("at ");
        print_hex(got.segment);
    } else {
        print("fail ");
        print_hex(got.error);
        print_hex(got.largest);
    }
}

void resize(uint16_t segment, uint16_t paragraphs)
{
    Registers regs{};
    regs.ax = 0x4A00;
    regs.es = segment;
    regs.bx = paragraphs;
    dos_service(regs);
    if (regs.carry)
        show_failure(regs, true);
    else
        print("ok ");
}

void free_block(uint16_t segment)
{
    Registers regs{};
    regs.ax = 0x4900;
    regs.es = segment;
    dos_service(regs);
    if (regs.carry)
        show_failure(regs, false);
    else
        print("ok ");
}

void on_break()
{
    print("break\r\n");
    dos_exit(BREAK_STATUS);
}

void run(const char* command)
{
    if (same(command, "say")) {
        say();
    } else if (same(command, "lines")) {
        uint32_t n = number();
        for (uint32_t i = 1; i <= n; ++i) {
            print("line ");
            print_decimal(i);
            end_line();
        }
    } else if (same(command, "keys")) {
        for (uint32_t n = number(); n > 0; --n)
            print_hex(read_key_now());
        end_line();
    } else if (same(command, "poll")) {
        for (uint32_t n = number(); n > 0; --n) {
            uint16_t key;
            while (!key_waiting(key)) {
            }
            print_hex(read_key_now());
        }
        end_line();
    } else if (same(command, "peek")) {
        uint16_t key;
        if (key_waiting(key))
            print_hex(key);
        else
            print("none ");
        end_line();
    } else if (same(command, "shrink")) {
        print("shrink ");
        resize(program_segment_prefix(), program_paragraphs());
        end_line();
    } else if (same(command, "alloc")) {
        allocate((uint16_t)number());
        end_line();
    } else if (same(command, "resize")) {
        resize(last_block, (uint16_t)number());
        end_line();
    } else if (same(command, "free")) {
        free_block(last_block);
        end_line();
    } else if (same(command, "freeseg")) {
        free_block((uint16_t)number());
        end_line();
    } else if (same(command, "rate")) {
        set_rate_generator();
    } else if (same(command, "stamps")) {
        uint32_t n = number();
        Timestamp before = read_timestamp();
        for (uint32_t i = 0; i < n; ++i) {
            Timestamp now = read_timestamp();
            print_decimal(now - before);
            before = now;
        }
        end_line();
    } else if (same(command, "wait")) {
        uint32_t us = number();
        Registers regs{};
        regs.ax = 0x8600;
        regs.cx = (uint16_t)(us >> 16);
        regs.dx = (uint16_t)us;
        bios_system(regs);
    } else if (same(command, "disk")) {
        for (uint32_t n = number(); n > 0; --n) {
            Registers regs{};
            regs.ax = 0x0800;
            regs.dx = 0x0080;
            bios_disk(regs);
        }
    } else if (same(command, "break")) {
        dos_set_vector(CTRL_BREAK_VECTOR, on_break);
    } else if (same(command, "cursor")) {
        Registers regs{};
        regs.ax = 0x0200;
        regs.dx = (uint16_t)(number() << 8);
        regs.dx = (uint16_t)(regs.dx | (number() & 0xFF));
        bios_video(regs);
    } else if (same(command, "mode")) {
        Registers regs{};
        regs.ax = (uint16_t)(number() & 0xFF);
        bios_video(regs);
    } else if (same(command, "paint")) {
        uint8_t attribute = (uint8_t)number();
        uint8_t row = (uint8_t)number();
        for (uint16_t column = 0; column < 80; ++column)
            far_store8(0xB800, (uint16_t)(row * 160 + column * 2 + 1), attribute);
    } else if (same(command, "exit")) {
        dos_exit((uint8_t)number());
    } else {
        print("unknown ");
        print(command);
        end_line();
    }
}

} // namespace

void program_main()
{
    uint16_t psp = program_segment_prefix();
    tail_length = far_load8(psp, TAIL_LENGTH_OFFSET);
    for (uint8_t i = 0; i < tail_length && i < sizeof tail; ++i)
        tail[i] = (char)far_load8(psp, (uint16_t)(COMMAND_TAIL_OFFSET + i));
    char command[128];
    while (next_word()) {
        uint8_t i = 0;
        for (; word[i]; ++i)
            command[i] = word[i];
        command[i] = 0;
        run(command);
    }
}
