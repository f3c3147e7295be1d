// Setting the whole machine up, part by part.
#include "host/disks/disks.h"
#include "host/outputs/outputs.h"
#include "host/outputs/report.h"
#include "host/pc/pc.h"
#include "host/run.h"

namespace host {

namespace {
bool started = false;
}

bool machine_started()
{
    return started;
}

void start_machine()
{
    started = false;
    // Before any output is opened: one that would overwrite a disk ends the run here.
    check_output_paths();
    report_start();
    platform_calls = 0;
    clock_start();
    std::string outputs_failure = outputs_open(options.screenshot_path, options.record_path, options.mono);
    if (!outputs_failure.empty())
        fail_usage("%s", outputs_failure.c_str());
    trace_start();
    memory_start();
    timer_start();
    video_start();
    // From here a run that ends has a screen to dump.
    started = true;
    dos_start();
    keyboard_start();
    // The benchmark only reads: its disks are opened read-only and shared.
    disks_start(DiskSettings{options.disks, options.no_disk, options.program_name,
                             options.program_name == "vloquark"});
    poke8(BDA_DISK_COUNT, fixed_disk_count());
    report_disks_attached();
}

} // namespace host
