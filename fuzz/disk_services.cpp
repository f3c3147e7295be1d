// The fixed-disk services behind int 13h over up to two simulated drives from
// `--disk=` descriptions, one a line, then an empty line, then calls
// (fuzz/disk_calls.h), made in order on a fresh machine. Each write's buffer is
// filled first, and a write that succeeds is read back into memory of its own:
// what comes back is what was written. Images are fuzz/image_services.cpp's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/disk_calls.h"
#include "tests/support/test_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> disks;
    size_t calls_at = 0;
    if (!disk_calls::split_input(data, size, disks, calls_at))
        return -1;
    // Simulated drives only: an image would be a file of the machine's.
    for (const std::string& disk : disks)
        if (disk.compare(0, 4, "sim:") != 0 || !host::check_disk_description(disk).empty())
            return -1;

    test_machine::start_with([&](host::HostOptions& options) {
        options.no_disk = false;
        options.disks = disks;
    });
    disk_calls::make_calls(data, size, calls_at);
    return 0;
}
