// The host's command line: the input is the arguments after the program's
// name, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/fixed_disk.h"
#include "fuzz/fuzz_check.h"
#include "host/disks/disks.h"
#include "host/options.h"

namespace {

// The target runs in an empty folder of its own and takes no host option that
// names a path with a '/' in it, so no generated path reaches a file of the
// machine's (a key file read, an output checked, an image opened). A '/' is
// kept where it is no path: in a key script and in a disk's options.
bool names_a_path_outside(const std::string& argument)
{
    if (argument.compare(0, 2, "--") != 0 || argument.find('/') == std::string::npos)
        return false;
    if (argument.compare(0, 7, "--keys=") == 0)
        return false;
    if (argument.compare(0, 7, "--disk=") == 0) {
        const size_t options = argument.find(',');
        return argument.find('/') < options;
    }
    return true;
}

// Whether `--name` (no "=") takes the next argument as its value; an unknown
// name counts as one that does, so that nothing is let through unchecked.
bool takes_next_as_value(const std::string& argument)
{
    if (argument.compare(0, 2, "--") != 0 || argument == "--" || argument.find('=') != std::string::npos)
        return false;
    for (const char* flag :
         {"--no-disk", "--mono", "--refuse-resize", "--quiet", "--no-status", "--help", "--version"})
        if (argument == flag)
            return false;
    return true;
}

} // namespace

// Corpus folders, inputs and the artifact prefix given as relative paths are
// made absolute first: libFuzzer opens them after this.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    char here[4096];
    if (!getcwd(here, sizeof here))
        std::abort();
    for (int i = 1; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        size_t path = argument.compare(0, 17, "-artifact_prefix=") == 0 ? 17
                      : argument[0] == '-'                              ? std::string::npos
                                                                        : 0;
        if (path == std::string::npos || argument[path] == '/')
            continue;
        argument.insert(path, std::string(here) + "/");
        (*argv)[i] = strdup(argument.c_str());
    }
    const char* scratch = getenv("TMPDIR");
    std::string folder = std::string(scratch && *scratch ? scratch : "/tmp") + "/fuzz-host-options-XXXXXX";
    if (!mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"vloquark"};
    std::string argument;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += (char)data[i];
        }
    }
    std::vector<char*> argv;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (names_a_path_outside(arguments[i]))
            return -1;
        // "--name value" is checked as "--name=value".
        if (i + 1 < arguments.size() && arguments[i + 1] != "--" && takes_next_as_value(arguments[i]) &&
            names_a_path_outside(arguments[i] + "=" + arguments[i + 1]))
            return -1;
        argv.push_back(&arguments[i][0]);
    }
    argv.push_back(nullptr);

    std::string why;
    const host::OptionsResult result = host::take_options((int)arguments.size(), argv.data(), why);
    const host::HostOptions& o = host::options;
    FUZZ_CHECK(o.program_name == "vloquark");
    if (result != host::OptionsResult::wrong)
        FUZZ_CHECK(why.empty());
    if (result == host::OptionsResult::wrong) {
        FUZZ_CHECK(!why.empty() && printable_line(why));
        return 0;
    }
    if (result != host::OptionsResult::run)
        return 0;
    // What a run starts from holds together.
    FUZZ_CHECK(o.command_tail.size() <= 126);
    FUZZ_CHECK(o.command_tail.empty() || o.command_tail[0] == ' ');
    FUZZ_CHECK(o.disks.size() <= MAX_FIXED_DISKS);
    FUZZ_CHECK(!(o.no_disk && !o.disks.empty()));
    FUZZ_CHECK(o.dos_memory_kb <= 544);
    for (const std::string& disk : o.disks)
        FUZZ_CHECK(host::check_disk_description(disk).empty());
    if (!o.have_keys)
        FUZZ_CHECK(o.keys.empty());

    // The same command line again gives the same options.
    const host::HostOptions first = o;
    FUZZ_CHECK(host::take_options((int)arguments.size(), argv.data(), why) == result);
    FUZZ_CHECK(host::options.disks == first.disks && host::options.keys == first.keys &&
               host::options.command_tail == first.command_tail);
    return 0;
}
