// The host's command line: one table of options drives parsing and help.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixed_disk.h"
#include "host/disks/disks.h"
#include "host/options.h"
#include "host/outputs/outputs.h"
#include "host/pc/pc.h"
#include "host/run_end.h"

namespace host {

// take_options sets this back to its defaults before it parses, so values stored earlier are lost.
HostOptions options;

namespace {

constexpr size_t LONGEST_TAIL = 126; // the prefix holds a length byte, the tail and a carriage return
// Segments count 16-byte paragraphs, 64 to a kilobyte: a pool from 1800h to A000h has 34816
// paragraphs, or 544 KB.
constexpr unsigned MOST_DOS_MEMORY_KB = (POOL_END_SEGMENT - POOL_SEGMENT) / 64;
constexpr size_t MOST_KEY_FILE_BYTES = 1 << 20; // a key script of a million keys is already absurd

// With `none` even an empty "=" is refused; `required` refuses an empty value, and `may_be_empty`
// hands it on to the apply function.
enum class Value { none, required, may_be_empty };

struct OptionRecord {
    // Without the leading dashes; apply_option compares it whole, so abbreviations do not match.
    const char* name;
    Value value;
    const char* value_name;
    // A plain function pointer: a lambda in the table cannot capture anything and has to work on
    // the file's globals.
    void (*apply)(const std::string& value);
    const char* help;
};

// Set by either key option, so a second one is refused even when it is the same option again.
bool keys_given = false;

// The first wrong option's line, and whether --help or --version was asked for.
// An option's apply function reports through reject() and returns: nothing here
// ends the process, so take_options can run inside a test or a fuzz target. The
// line is kept as typed; it is quoted where it is shown (printable_text).
std::string rejected;
// Set by -h, -V and the two show_ functions; take_options returns it to its caller, which does the
// printing.
OptionsResult asked = OptionsResult::run;

void reject(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reject(const char* format, ...)
{
    // The first complaint wins; later ones are dropped.
    if (!rejected.empty())
        return;
    va_list args;
    va_start(args, format);
    // The measuring call uses up `args`, so the second formatting pass needs a copy taken before
    // it.
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // Sized from the measured length, so a long value from the command line is not cut; a
    // formatting error leaves the line empty.
    std::string line(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0)
        vsnprintf(&line[0], (size_t)length + 1, format, again);
    va_end(again);
    rejected = line;
}

void set_keys(const std::string& script, const char* option)
{
    if (keys_given)
        return reject("%s: only one of --keys and --keys-file may be given", option);
    // Set before the script is parsed, so a script with an error still counts as given.
    keys_given = true;
    std::vector<ScriptEvent> events;
    // The parse only checks the script here: the events are dropped and the text is what the
    // options keep.
    std::string why = parse_key_script(script, events);
    if (!why.empty())
        return reject("%s: %s", option, why.c_str());
    // A separate flag, because --keys= with an empty script is allowed and still counts as having
    // keys.
    options.have_keys = true;
    options.keys = script;
}

void apply_disk(const std::string& description)
{
    // The limit is tested before the description, so one disk too many is reported as that even if
    // its description is also wrong.
    if (options.disks.size() == MAX_FIXED_DISKS)
        return reject("--disk=%s: at most %u fixed disks can be attached", description.c_str(),
                      (unsigned)MAX_FIXED_DISKS);
    std::string why = check_disk_description(description);
    if (!why.empty())
        return reject("--disk=%s: %s", description.c_str(), why.c_str());
    options.disks.push_back(description);
}

void apply_clock(const std::string& value)
{
    if (value == "real")
        options.clock = ClockKind::real;
    else if (value == "virtual")
        options.clock = ClockKind::virtual_clock;
    else if (value == "paced")
        options.clock = ClockKind::paced;
    else
        return reject("--clock=%s: the clock is 'paced', 'real' or 'virtual'", value.c_str());
}

// Read to its end, at most MOST_KEY_FILE_BYTES, without waiting for a writer
// that is not there.
void apply_keys_file(const std::string& path)
{
    std::string text;
    std::string why = read_input_file(path, MOST_KEY_FILE_BYTES,
                                      "longer than " + std::to_string(MOST_KEY_FILE_BYTES) +
                                          " bytes, the most a key script may have",
                                      text);
    if (!why.empty())
        return reject("--keys-file=%s: %s", path.c_str(), why.c_str());
    // Only a file that was read gets its path recorded; set_keys may still refuse the script in
    // it.
    options.keys_file_path = path;
    set_keys(text, "--keys-file");
}

void apply_dos_memory(const std::string& value)
{
    unsigned long kb = 0;
    for (char c : value) {
        // Testing the limit before each multiplication keeps `kb` small however many digits
        // follow: with a limit of 544 it never passes 5449.
        if (c < '0' || c > '9' || kb > MOST_DOS_MEMORY_KB)
            return reject("--dos-memory=%s: a number of kilobytes from 0 to %u", value.c_str(),
                          MOST_DOS_MEMORY_KB);
        kb = kb * 10 + (unsigned long)(c - '0');
    }
    // The loop tests the value before adding a digit, so a last digit that takes it over the limit
    // is caught only here.
    if (kb > MOST_DOS_MEMORY_KB)
        return reject("--dos-memory=%s: a number of kilobytes from 0 to %u", value.c_str(),
                      MOST_DOS_MEMORY_KB);
    options.dos_memory_kb = (unsigned)kb;
}

// SECONDS: a decimal number above 0 with at most nine places, up to 10^9 s;
// the run ends at the first timer clock at or after it.
void apply_max_time(const std::string& value)
{
    constexpr uint64_t MOST_SECONDS = 1000000000;
    constexpr uint64_t NS_PER_S = 1000000000;
    // Both the loop and the later range checks end through this one message.
    auto wrong = [&] {
        reject("--max-time=%s: a number of seconds of machine time above 0, up to %llu, with at most "
               "nine decimal places",
               value.c_str(), (unsigned long long)MOST_SECONDS);
    };
    // `scale` is the worth of the last decimal place read, in nanoseconds. It is divided by ten
    // before each use, so the 5 of "0.5" adds 5 * 100000000.
    uint64_t whole = 0, nanoseconds = 0, scale = NS_PER_S;
    bool point = false, digits = false;
    for (char c : value) {
        if (c == '.' && !point) {
            // A second point fails this test, falls into the next branch as a non-digit and is
            // refused.
            point = true;
        } else if (c < '0' || c > '9' || (point && scale == 1) || whole > MOST_SECONDS) {
            // `scale` is 1 after nine decimals, so a tenth is refused, even a zero. The test on
            // `whole` stops a long number before it can overflow.
            return wrong();
        } else if (point) {
            scale /= 10;
            nanoseconds += (uint64_t)(c - '0') * scale;
            digits = true;
        } else {
            whole = whole * 10 + (uint64_t)(c - '0');
            digits = true;
        }
    }
    // `digits` refuses a lone "."; ".5" and "5." both pass. Exactly 10^9 seconds is allowed, but
    // with no fraction above it.
    if (!digits || whole > MOST_SECONDS || (whole == MOST_SECONDS && nanoseconds))
        return wrong();
    // The fraction is rounded up to a whole clock: 0.5 s is exactly 596591 clocks, and 0.000000001
    // s becomes 1. At the largest value each product is about 1.2 * 10^15, well within 64 bits.
    uint64_t clocks = whole * TIMER_HZ + (nanoseconds * TIMER_HZ + NS_PER_S - 1) / NS_PER_S;
    // Rounding up makes a fraction above zero at least one clock, so only a value of zero gets
    // here.
    if (clocks == 0)
        return wrong();
    options.max_time_clocks = clocks;
    options.max_time_text = value;
}

// FILE[,BLOCKSIZE]: the block size a power of two from 512 to 65536 bytes.
void apply_save_bad_blocks(const std::string& value)
{
    // The last comma splits the value, so a path with a comma in it needs the block size as well:
    // in "a,b" the "b" is taken as the size and refused.
    size_t comma = value.rfind(',');
    std::string path = value.substr(0, comma);
    unsigned long size = 4096;
    if (comma != std::string::npos) {
        const std::string digits = value.substr(comma + 1);
        size = 0;
        for (char c : digits) {
            if (c < '0' || c > '9' || size > 65536) {
                // Zero marks a wrong digit or a number already too large; the range test below
                // then refuses it.
                size = 0;
                break;
            }
            size = size * 10 + (unsigned long)(c - '0');
        }
        // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 &
        // 2999 is not.
        if (digits.empty() || size < 512 || size > 65536 || (size & (size - 1)) != 0)
            return reject("--save-bad-blocks=%s: the block size is a power of two from 512 to 65536 bytes",
                          value.c_str());
    }
    // The value itself is not empty, but ",4096" leaves no name before the comma.
    if (path.empty())
        return reject("--save-bad-blocks=%s: needs a file name", value.c_str());
    options.save_bad_blocks_path = path;
    options.bad_block_size = (unsigned)size;
}

void show_help(const std::string&)
{
    // Only noted here: take_options stops at it, and parse_options prints the help and exits.
    asked = OptionsResult::help;
}

void show_version(const std::string&)
{
    asked = OptionsResult::version;
}

// apply_option searches these rows and print_help prints them in this order, so a new row is at
// once parsed and shown in the help.
const OptionRecord OPTIONS[] = {
    {"disk", Value::required, "SPEC", apply_disk,
     "attach a fixed disk: sim:MODEL, image:PATH, device:PATH or nbd:URI, each [,OPTION...]; up to 8"},
    {"no-disk", Value::none, nullptr, [](const std::string&) { options.no_disk = true; },
     "a machine with no fixed disk"},
    {"mono", Value::none, nullptr, [](const std::string&) { options.mono = true; },
     "a monochrome adapter: mode 7, text memory at B000h"},
    {"clock", Value::required, "paced|real|virtual", apply_clock,
     "paced (default): the virtual clock's time, never ahead of the wall clock; real: the host's clock; "
     "virtual: a deterministic machine clock that never waits"},
    {"keys", Value::may_be_empty, "SCRIPT", [](const std::string& script) { set_keys(script, "--keys"); },
     "take the keyboard from a key script (runs headless)"},
    {"keys-file", Value::required, "FILE", apply_keys_file, "take the key script from FILE"},
    {"dump", Value::required, "FILE", [](const std::string& path) { options.dump_path = path; },
     "at the end of the run write the visible text page (4000 bytes) to FILE"},
    {"trace", Value::required, "FILE", [](const std::string& path) { options.trace_path = path; },
     "write one line per platform call to FILE"},
    {"screenshot", Value::required, "FILE.png",
     [](const std::string& path) { options.screenshot_path = path; },
     "at the end of the run write a picture of the screen (PNG, 640 x 400) to FILE.png"},
    {"record", Value::required, "FILE.cast", [](const std::string& path) { options.record_path = path; },
     "record the screen over the run to FILE.cast (asciicast v2, machine time)"},
    {"max-time", Value::required, "SECONDS", apply_max_time,
     "end the run (status 75) after this much machine time, with the dump and the trace"},
    {"dos-memory", Value::required, "KB", apply_dos_memory,
     "memory DOS has free for the program's requests (default 512)"},
    {"refuse-resize", Value::none, nullptr, [](const std::string&) { options.refuse_resize = true; },
     "DOS refuses to resize the program's memory block"},
    {"quiet", Value::none, nullptr, [](const std::string&) { options.quiet = true; },
     "no terminal bell for the speaker"},
    // The run's report and the format utility's defect list files (host/outputs/).
    {"report", Value::required, "FILE", [](const std::string& path) { options.report_path = path; },
     "at every end write a JSON report of the run to FILE (-: standard output, the run headless)"},
    {"defects", Value::required, "FILE", [](const std::string& path) { options.defects_path = path; },
     "the format utility's defect list from FILE before the start (cylinder head bfi per line)"},
    {"save-defects", Value::required, "FILE",
     [](const std::string& path) { options.save_defects_path = path; },
     "at every end write the format utility's defect list to FILE"},
    {"save-bad-blocks", Value::required, "FILE[,BLOCKSIZE]", apply_save_bad_blocks,
     "at every end write the format utility's defects to FILE as block numbers (badblocks -o; default 4096)"},
    {"no-status", Value::none, nullptr, [](const std::string&) { options.no_status = true; },
     "no status line below the PC's screen in the terminal"},
    {"text", Value::required, "FILE|-", [](const std::string& path) { options.text_path = path; },
     "at every end write the screen as 25 lines of 80 characters of UTF-8 text to FILE "
     "(-: standard output, the run headless)"},
    {"help", Value::none, nullptr, show_help, "print this help and exit (also -h)"},
    {"version", Value::none, nullptr, show_version, "print the versions and exit (also -V)"},
};

// What --help and --version say of each program: its DOS options, as its own
// help screen gives them, and the version its title shows.
struct DosOption {
    const char* form;
    const char* meaning;
};

const DosOption BENCHMARK_OPTIONS[] = {
    {"/32 /16 /8 /4 /2 /1", "the block size of a read in KB (default 64 KB)"},
    {"/d:#", "test drives # and #+1 (drive 1 is unit 80h)"},
    {"/d:#,#", "test any two drives"},
    {"/?", "show the help screen and end"},
};

struct ProgramRecord {
    const char* name;
    const char* dos_usage; // the DOS part of the usage line
    const DosOption* dos_options;
    size_t dos_option_count; // 0: it reads no command tail
    const char* version;
    const char* headless; // a run without a terminal that shows the screen it leaves
};

// Found by the name the program was started under, so `name` must equal the last part of argv[0].
const ProgramRecord PROGRAMS[] = {
    {"vloquark", "[/1|/2|/4|/8|/16|/32] [/d:#[,#]] [/?]", BENCHMARK_OPTIONS,
     sizeof BENCHMARK_OPTIONS / sizeof BENCHMARK_OPTIONS[0], "Version 1.3",
     "vloquark --keys=x --text=- (about 80 s of measuring; --clock=virtual gives the figures at once)"},
    {"formatter", "", nullptr, 0, "IDE Hard Disk Series Format ver 1.01",
     "formatter --keys=2 --text=- (Verify Disk, which only reads)"},
};

// Null when the program runs under a name that is not in PROGRAMS; each caller then falls back to
// general text.
const ProgramRecord* program_record()
{
    for (const ProgramRecord& program : PROGRAMS)
        if (options.program_name == program.name)
            return &program;
    return nullptr;
}

std::string base_name(const char* path)
{
    // A std::string must not be built from a null pointer, so a null path becomes an empty name.
    std::string name = path ? path : "";
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The option named `argument` (--name or --name=value); a value it needs and
// is not given after "=" is the next argument, when there is one (`next`
// null: none, or a lone "--"), which is then taken (`took_next`).
void apply_option(const std::string& argument, const char* next, bool& took_next)
{
    took_next = false;
    size_t equals = argument.find('=');
    // In "--dump=out" the "=" is at 6, so four characters from 2 on give "dump". The first "="
    // splits, and later ones stay in the value.
    std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    for (const OptionRecord& option : OPTIONS) {
        if (name != option.name)
            continue;
        if (option.value == Value::none) {
            if (equals != std::string::npos)
                return reject("%s: --%s takes no value", argument.c_str(), option.name);
            option.apply("");
            return;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (next) {
            // The next argument is taken whatever it looks like: "--dump --quiet" writes the dump
            // to a file named "--quiet".
            value = next;
            took_next = true;
        } else {
            return reject("%s: needs a value: --%s=%s or --%s %s", argument.c_str(), option.name,
                          option.value_name, option.name, option.value_name);
        }
        // Holds for both forms, "--dump=" and an empty argument after "--dump"; the apply
        // functions of required options thus always get some text.
        if (value.empty() && option.value == Value::required)
            return reject("%s: the value is empty", argument.c_str());
        option.apply(value);
        return;
    }
    return reject("%s: unknown option (see --help)", argument.c_str());
}

constexpr int HELP_WIDTH = 80;
constexpr int HELP_INDENT = 24; // where an option's meaning begins

// `text` from column HELP_INDENT on (the cursor is there), wrapped at blanks
// so that no line passes HELP_WIDTH; each further line is indented as much.
void print_wrapped(std::FILE* out, const std::string& text)
{
    const size_t room = HELP_WIDTH - HELP_INDENT;
    size_t at = 0;
    for (;;) {
        size_t end = text.size();
        // The search for a blank starts just past the room, so a line that fills all 56 columns
        // exactly is kept whole.
        if (end - at > room) {
            end = text.rfind(' ', at + room);
            // A word longer than the line is cut at its edge; without this `at` might not move on
            // and the loop would not end.
            if (end == std::string::npos || end <= at)
                end = at + room;
        }
        fprintf(out, "%s\n", text.substr(at, end - at).c_str());
        at = end;
        // The blanks at the break are dropped, so the next line starts at the indent and trailing
        // blanks print no empty line.
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at >= text.size())
            return;
        fprintf(out, "%*s", HELP_INDENT, "");
    }
}

// One line (or more) of the help: "  FORM" and its meaning from HELP_INDENT;
// a form too long for that begins its meaning on the next line.
void print_entry(std::FILE* out, const std::string& form, const std::string& meaning)
{
    int column = fprintf(out, "  %s", form.c_str());
    // At least one blank must stand between form and meaning. "  --clock=paced|real|virtual" is 28
    // characters, so its meaning starts on the next line.
    if (column > HELP_INDENT - 1) {
        fprintf(out, "\n");
        column = 0;
    }
    fprintf(out, "%*s", HELP_INDENT - column, "");
    print_wrapped(out, meaning);
}

} // namespace

void print_help(std::FILE* out)
{
    const ProgramRecord* program = program_record();
    // The formatter's DOS part is empty, and the usage line then leaves out the "[--]" too.
    std::string dos = program ? program->dos_usage : "[DOS ARGUMENTS...]";
    fprintf(out, "usage: %s [HOST OPTIONS]%s%s\n\nhost options (--OPTION VALUE is --OPTION=VALUE):\n",
            options.program_name.c_str(), dos.empty() ? "" : " [--] ", dos.c_str());
    for (const OptionRecord& option : OPTIONS) {
        std::string form = std::string("--") + option.name;
        if (option.value != Value::none)
            form += std::string("=") + option.value_name;
        print_entry(out, form, option.help);
    }
    // Under an unknown name nothing can be said of DOS options or a manual page, so the help ends
    // with the host's part.
    if (!program)
        return;
    if (program->dos_option_count) {
        fprintf(out, "\nDOS options (after the host options or a lone --):\n");
        for (size_t i = 0; i < program->dos_option_count; ++i)
            print_entry(out, program->dos_options[i].form, program->dos_options[i].meaning);
    } else {
        fprintf(out, "\nDOS options: none (the program reads no command tail).\n");
    }
    fprintf(out, "\nSee %s(1).\n", program->name);
}

std::string headless_command()
{
    const ProgramRecord* program = program_record();
    return program ? program->headless : options.program_name + " --keys=SCRIPT --text=-";
}

void print_version(std::FILE* out)
{
    const ProgramRecord* program = program_record();
    fprintf(out, "%s%s%s%s on the emulated PC, host %s\n", options.program_name.c_str(), program ? " (" : "",
            program ? program->version : "", program ? ")" : "", HOST_VERSION);
}

OptionsResult take_options(int argc, char** argv, std::string& why)
{
    // All parsing state is cleared first, so a second call in the same process sees nothing of the
    // one before.
    options = HostOptions{};
    keys_given = false;
    rejected.clear();
    asked = OptionsResult::run;
    why.clear();
    options.program_name = base_name(argc > 0 ? argv[0] : "host");
    options.command_line.assign(argv, argv + (argc > 0 ? argc : 0));
    // From here a wrong option's line carries the program's name.
    install_run_end();
    // Stays at argc when there are no DOS arguments, and the loop that joins them then does
    // nothing.
    int first_dos_argument = argc;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") {
            first_dos_argument = i + 1;
            break;
        }
        if (argument == "-h" || argument == "-V") {
            // Returns at once: later arguments are not looked at, and no command tail is built.
            asked = argument == "-h" ? OptionsResult::help : OptionsResult::version;
            return asked;
        }
        // The first argument that does not start with "--" belongs to the DOS program, and so does
        // everything after it, even a later "--quiet".
        if (argument.compare(0, 2, "--") != 0) {
            first_dos_argument = i;
            break;
        }
        bool took_next = false;
        // A lone "--" is never a value: it still ends the host options.
        const char* next = i + 1 < argc && std::strcmp(argv[i + 1], "--") != 0 ? argv[i + 1] : nullptr;
        apply_option(argument, next, took_next);
        // Adds one when the option used the next argument as its value, so that it is not parsed
        // again as an option.
        i += took_next;
        if (!rejected.empty())
            break;
        if (asked != OptionsResult::run)
            return asked;
    }
    if (rejected.empty()) {
        for (int i = first_dos_argument; i < argc; ++i) {
            // Each argument gets a blank in front, the first one too: "/d:1,3" and "/32" become "
            // /d:1,3 /32", 11 characters towards the limit.
            options.command_tail += ' ';
            options.command_tail += argv[i];
        }
        // Conflicts between options are tested only now that all are stored, so their order on the
        // command line does not matter. Only the first that applies is reported.
        if (options.command_tail.size() > LONGEST_TAIL)
            reject("the DOS command tail has %zu characters; DOS takes at most %zu",
                   options.command_tail.size(), LONGEST_TAIL);
        else if (options.no_disk && !options.disks.empty())
            reject("--no-disk: cannot be given with --disk");
        else if (options.text_path == "-" && options.report_path == "-")
            reject("--text=-: cannot be given with --report=-: standard output holds one of them");
    }
    // The caller gets the quoted form, while `rejected` keeps the text as typed for parse_options.
    why = printable_text(rejected);
    return rejected.empty() ? OptionsResult::run : OptionsResult::wrong;
}

void parse_options(int argc, char** argv)
{
    std::string why;
    switch (take_options(argc, argv, why)) {
    case OptionsResult::run:
        break;
    case OptionsResult::help:
        print_help(stdout);
        exit(0);
    case OptionsResult::version:
        print_version(stdout);
        exit(0);
    case OptionsResult::wrong:
        // Passed as an argument and not as the format, because the line holds the user's own text
        // and may contain a percent sign.
        fail_usage("%s", rejected.c_str());
    }
    // The defect list file is read once every option is taken (it may end the run with 64).
    if (!options.defects_path.empty())
        load_defect_file(options.defects_path, options.preset_defects);
}

DiskSettings disk_settings()
{
    // The last value is true only when the program was started as "vloquark"; under another name
    // it is false. Parsing has to come first, since it fills in the name and the disks.
    return DiskSettings{options.disks, options.no_disk, options.program_name,
                        options.program_name == "vloquark"};
}

} // namespace host
