// The host's command line: one table of options drives parsing and help.
#include <cerrno>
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

void set_keys(const std::string& script, const char* option)
{
    if (keys_given)
        fail_usage("%s: only one of --keys and --keys-file may be given", option);
    keys_given = true;
    std::vector<ScriptEvent> events;
    std::string why = parse_key_script(script, events);
    if (!why.empty())
        fail_usage("%s: %s", option, why.c_str());
    options.have_keys = true;
    options.keys = script;
}

void apply_disk(const std::string& description)
{
    if (options.disks.size() == MAX_FIXED_DISKS)
        fail_usage("--disk=%s: at most %u fixed disks can be attached", description.c_str(),
                   (unsigned)MAX_FIXED_DISKS);
    std::string why = check_disk_description(description);
    if (!why.empty())
        fail_usage("--disk=%s: %s", description.c_str(), why.c_str());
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
        fail_usage("--clock=%s: the clock is 'paced', 'real' or 'virtual'", value.c_str());
}

void apply_keys_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail_usage("--keys-file=%s: %s", path.c_str(), strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    set_keys(text.str(), "--keys-file");
}

void apply_dos_memory(const std::string& value)
{
    unsigned long kb = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || kb > MOST_DOS_MEMORY_KB)
            fail_usage("--dos-memory=%s: a number of kilobytes from 0 to %u", value.c_str(),
                       MOST_DOS_MEMORY_KB);
        kb = kb * 10 + (unsigned long)(c - '0');
    }
    if (kb > MOST_DOS_MEMORY_KB)
        fail_usage("--dos-memory=%s: a number of kilobytes from 0 to %u", value.c_str(), MOST_DOS_MEMORY_KB);
    options.dos_memory_kb = (unsigned)kb;
}

void show_help(const std::string&)
{
    print_help(stdout);
    exit(0);
}

void show_version(const std::string&)
{
    printf("%s on the emulated PC, host %s\n", options.program_name.c_str(), HOST_VERSION);
    exit(0);
}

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
                fail_usage("%s: --%s takes no value", argument.c_str(), option.name);
            option.apply("");
        } else {
            if (equals == std::string::npos)
                fail_usage("%s: needs a value: --%s=%s", argument.c_str(), option.name, option.value_name);
            std::string value = argument.substr(equals + 1);
            if (value.empty() && option.value == Value::required)
                fail_usage("%s: the value is empty", argument.c_str());
            option.apply(value);
        }
        return;
    }
    fail_usage("%s: unknown option (see --help)", argument.c_str());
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

void parse_options(int argc, char** argv)
{
    options = HostOptions{};
    keys_given = false;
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
    }
    for (int i = first_dos_argument; i < argc; ++i) {
        options.command_tail += ' ';
        options.command_tail += argv[i];
    }
    if (options.command_tail.size() > LONGEST_TAIL)
        fail_usage("the DOS command tail has %zu characters; DOS takes at most %zu",
                   options.command_tail.size(), LONGEST_TAIL);
    if (options.no_disk && !options.disks.empty())
        fail_usage("--no-disk: cannot be given with --disk");
}

} // namespace host
