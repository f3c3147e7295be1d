// A key file as `--keys-file=` reads it: any bytes, line breaks and NULs included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/fuzz_check.h"
#include "host/options.h"

namespace {

int file = -1;         // the key file, in memory
std::string file_path; // the same through /proc

host::OptionsResult take(const std::string& option, std::string& why)
{
    std::string name = "formatter";
    std::string argument = option;
    char* argv[] = {&name[0], &argument[0], nullptr};
    return host::take_options(2, argv, why);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    file = memfd_create("keys", 0);
    if (file < 0)
        std::abort();
    file_path = "/proc/self/fd/" + std::to_string(file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != (ssize_t)size)
        std::abort();
    std::string why;
    const host::OptionsResult from_file = take("--keys-file=" + file_path, why);
    FUZZ_CHECK(from_file == host::OptionsResult::run || from_file == host::OptionsResult::wrong);
    const std::string script = host::options.keys;
    const bool file_good = from_file == host::OptionsResult::run;
    if (file_good) {
        FUZZ_CHECK(host::options.have_keys);
        FUZZ_CHECK(script == std::string(reinterpret_cast<const char*>(data), size));
    } else {
        FUZZ_CHECK(why.compare(0, 12, "--keys-file:") == 0 && printable_line(why));
    }

    // A file holds what --keys could say, and is judged the same.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) {
        FUZZ_CHECK(!file_good);
        return 0;
    }
    std::string inline_why;
    FUZZ_CHECK((take("--keys=" + text, inline_why) == host::OptionsResult::run) == file_good);
    if (!file_good)
        FUZZ_CHECK(why.substr(12) == inline_why.substr(7));
    return 0;
}
