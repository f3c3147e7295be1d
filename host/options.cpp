// The host's command line: one table of options drives parsing and help.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/fixed_disk.h"
#include "host/disks/disks.h"
#include "host/pc/key_script.h"
#include "host/pc/memory.h"
#include "host/run.h"

namespace host {

HostOptions options;

namespace {

constexpr const char* HOST_VERSION = "1.0";
constexpr size_t LONGEST_TAIL = 126; // the prefix holds a length byte, the tail and a carriage return
constexpr unsigned MOST_DOS_MEMORY_KB = (POOL_END_SEGMENT - POOL_SEGMENT) / 64;

enum class Value { none, required, may_be_empty };

struct OptionRecord {
    const char* name;
    Value value;
    const char* value_name;
    void (*apply)(const std::string& value);
    const char* help;
};

bool keys_given = false;

// The first wrong option's line, and whether --help or --version was asked for.
// An option's apply function reports through reject() and returns: nothing here
// ends the process, so take_options can run inside a test or a fuzz target.
std::string rejected;
OptionsResult asked = OptionsResult::run;

void reject(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reject(const char* format, ...)
{
    if (!rejected.empty())
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0)
        vsnprintf(&line[0], (size_t)length + 1, format, again);
    va_end(again);
    // What the user typed is quoted: a control byte in it cannot break the line
    // or move the terminal's cursor.
    for (char c : line) {
        if ((unsigned char)c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", (unsigned)(unsigned char)c);
            rejected += escape;
        } else {
            rejected += c;
        }
    }
}

void set_keys(const std::string& script, const char* option)
{
    if (keys_given)
        return reject("%s: only one of --keys and --keys-file may be given", option);
    keys_given = true;
    std::vector<ScriptEvent> events;
    std::string why = parse_key_script(script, events);
    if (!why.empty())
        return reject("%s: %s", option, why.c_str());
    options.have_keys = true;
    options.keys = script;
}

void apply_disk(const std::string& description)
{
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
    else
        return reject("--clock=%s: the clock is 'real' or 'virtual'", value.c_str());
}

void apply_keys_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return reject("--keys-file=%s: %s", path.c_str(), strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    set_keys(text.str(), "--keys-file");
}

void apply_dos_memory(const std::string& value)
{
    unsigned long kb = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || kb > MOST_DOS_MEMORY_KB)
            return reject("--dos-memory=%s: a number of kilobytes from 0 to %u", value.c_str(),
                          MOST_DOS_MEMORY_KB);
        kb = kb * 10 + (unsigned long)(c - '0');
    }
    if (kb > MOST_DOS_MEMORY_KB)
        return reject("--dos-memory=%s: a number of kilobytes from 0 to %u", value.c_str(),
                      MOST_DOS_MEMORY_KB);
    options.dos_memory_kb = (unsigned)kb;
}

void show_help(const std::string&)
{
    asked = OptionsResult::help;
}

void show_version(const std::string&)
{
    asked = OptionsResult::version;
}

const OptionRecord OPTIONS[] = {
    {"disk", Value::required, "SPEC", apply_disk,
     "attach a fixed disk (sim:MODEL[,OPTION...] or image:PATH[,OPTION...]); repeat for more, up to 8"},
    {"no-disk", Value::none, nullptr, [](const std::string&) { options.no_disk = true; },
     "a machine with no fixed disk"},
    {"mono", Value::none, nullptr, [](const std::string&) { options.mono = true; },
     "a monochrome adapter: mode 7, text memory at B000h"},
    {"clock", Value::required, "real|virtual", apply_clock,
     "real (default): the host's clock; virtual: a deterministic machine clock"},
    {"keys", Value::may_be_empty, "SCRIPT", [](const std::string& script) { set_keys(script, "--keys"); },
     "take the keyboard from a key script (runs headless)"},
    {"keys-file", Value::required, "FILE", apply_keys_file, "take the key script from FILE"},
    {"dump", Value::required, "FILE", [](const std::string& path) { options.dump_path = path; },
     "at the end of the run write the visible text page (4000 bytes) to FILE"},
    {"trace", Value::required, "FILE", [](const std::string& path) { options.trace_path = path; },
     "write one line per platform call to FILE"},
    {"dos-memory", Value::required, "KB", apply_dos_memory,
     "memory DOS has free for the program's requests (default 512)"},
    {"refuse-resize", Value::none, nullptr, [](const std::string&) { options.refuse_resize = true; },
     "DOS refuses to resize the program's memory block"},
    {"quiet", Value::none, nullptr, [](const std::string&) { options.quiet = true; },
     "no terminal bell for the speaker"},
    {"help", Value::none, nullptr, show_help, "print this help and exit"},
    {"version", Value::none, nullptr, show_version, "print the version and exit"},
};

std::string base_name(const char* path)
{
    std::string name = path ? path : "";
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void apply_option(const std::string& argument)
{
    size_t equals = argument.find('=');
    std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    for (const OptionRecord& option : OPTIONS) {
        if (name != option.name)
            continue;
        if (option.value == Value::none) {
            if (equals != std::string::npos)
                return reject("%s: --%s takes no value", argument.c_str(), option.name);
            option.apply("");
        } else {
            if (equals == std::string::npos)
                return reject("%s: needs a value: --%s=%s", argument.c_str(), option.name, option.value_name);
            std::string value = argument.substr(equals + 1);
            if (value.empty() && option.value == Value::required)
                return reject("%s: the value is empty", argument.c_str());
            option.apply(value);
        }
        return;
    }
    reject("%s: unknown option (see --help)", argument.c_str());
}

} // namespace

void print_help(std::FILE* out)
{
    fprintf(out, "usage: %s [HOST OPTIONS] [--] [DOS ARGUMENTS...]\n\nhost options:\n",
            options.program_name.c_str());
    for (const OptionRecord& option : OPTIONS) {
        std::string form = std::string("--") + option.name;
        if (option.value != Value::none)
            form += std::string("=") + option.value_name;
        fprintf(out, "  %-22s %s\n", form.c_str(), option.help);
    }
}

OptionsResult take_options(int argc, char** argv, std::string& why)
{
    options = HostOptions{};
    keys_given = false;
    rejected.clear();
    asked = OptionsResult::run;
    why.clear();
    options.program_name = base_name(argc > 0 ? argv[0] : "host");
    int first_dos_argument = argc;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") {
            first_dos_argument = i + 1;
            break;
        }
        if (argument.compare(0, 2, "--") != 0) {
            first_dos_argument = i;
            break;
        }
        apply_option(argument);
        if (!rejected.empty())
            break;
        if (asked != OptionsResult::run)
            return asked;
    }
    if (rejected.empty()) {
        for (int i = first_dos_argument; i < argc; ++i) {
            options.command_tail += ' ';
            options.command_tail += argv[i];
        }
        if (options.command_tail.size() > LONGEST_TAIL)
            reject("the DOS command tail has %zu characters; DOS takes at most %zu",
                   options.command_tail.size(), LONGEST_TAIL);
        else if (options.no_disk && !options.disks.empty())
            reject("--no-disk: cannot be given with --disk");
    }
    why = rejected;
    return why.empty() ? OptionsResult::run : OptionsResult::wrong;
}

void parse_options(int argc, char** argv)
{
    std::string why;
    switch (take_options(argc, argv, why)) {
    case OptionsResult::run:
        return;
    case OptionsResult::help:
        print_help(stdout);
        exit(0);
    case OptionsResult::version:
        printf("%s on the emulated PC, host %s\n", options.program_name.c_str(), HOST_VERSION);
        exit(0);
    case OptionsResult::wrong:
        fail_usage("%s", why.c_str());
    }
}

} // namespace host
