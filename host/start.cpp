// Setting the whole machine up, part by part, each with the settings it takes
// from the options.
#include "host/start.h"
#include "host/disks/disks.h"
#include "host/options.h"
#include "host/output_paths.h"
#include "host/outputs/outputs.h"
#include "host/pc/pc.h"
#include "host/run_end.h"

namespace host {

namespace {

// Copies the run's options into one settings structure for the PC and one for the outputs, then
// starts the parts in an order where each finds what it needs already running. The started flag
// stays false until the video is up; the end-of-run work asks for it through machine_started
// before it dumps the screen or writes the report.
bool started = false;

PcSettings pc_settings()
{
    PcSettings settings;
    settings.clock = options.clock;
    settings.max_time_clocks = options.max_time_clocks;
    settings.max_time_text = options.max_time_text;
    settings.trace_path = options.trace_path;
    // Looked up by option name, so this runs after open_outputs.
    settings.trace = output_file("--trace");
    settings.mono = options.mono;
    settings.program_name = options.program_name;
    settings.command_tail = options.command_tail;
    settings.dos_memory_kb = options.dos_memory_kb;
    settings.refuse_resize = options.refuse_resize;
    settings.have_keys = options.have_keys;
    settings.keys = options.keys;
    return settings;
}

OutputSettings output_settings()
{
    OutputSettings settings;
    settings.screenshot_path = options.screenshot_path;
    settings.record_path = options.record_path;
    settings.mono = options.mono;
    settings.report_path = options.report_path;
    settings.program_name = options.program_name;
    settings.command_tail = options.command_tail;
    settings.clock = options.clock;
    settings.defects_path = options.defects_path;
    settings.preset_defects = options.preset_defects;
    settings.save_defects_path = options.save_defects_path;
    settings.screenshot = output_file("--screenshot");
    settings.record = output_file("--record");
    settings.report = output_file("--report");
    settings.save_defects = output_file("--save-defects");
    settings.save_bad_blocks = output_file("--save-bad-blocks");
    // True only when both paths are given and lead to the same file; identities are compared, not
    // the path texts.
    settings.save_defects_replaces_input =
        !options.defects_path.empty() && !options.save_defects_path.empty() &&
        same_file(file_identity(options.defects_path), file_identity(options.save_defects_path));
    settings.save_bad_blocks_path = options.save_bad_blocks_path;
    settings.bad_block_size = options.bad_block_size;
    settings.host_version = HOST_VERSION;
    settings.command_line = options.command_line;
    settings.disks = options.disks;
    settings.max_time_text = options.max_time_text;
    settings.max_time_clocks = options.max_time_clocks;
    settings.have_keys = options.have_keys;
    settings.keys = options.keys;
    return settings;
}

} // namespace

bool machine_started()
{
    return started;
}

void start_machine()
{
    // Cleared again on a repeated start, so a run that ends during setup does not dump a
    // half-built screen.
    started = false;
    // Registered before open_outputs, which can already end the run.
    install_run_end();
    // Before anything else: an output that would overwrite a disk or an input,
    // or cannot be written, ends the run here.
    open_outputs();
    const PcSettings pc = pc_settings();
    const OutputSettings outputs = output_settings();
    report_start(outputs);
    platform_calls = 0;
    // Ahead of the trace and the timer: trace lines carry the machine time, and timer_start reads
    // it as it loads the channels.
    clock_start(pc);
    outputs_open(outputs);
    trace_start(pc);
    // Before the video, which fills the BIOS data area and adapter memory.
    memory_start();
    timer_start();
    video_start(pc);
    // From here a run that ends has a screen to dump.
    started = true;
    dos_start(pc);
    keyboard_start(pc);
    disks_start(disk_settings());
    // The count is known only once the disks are attached, and memory_start must have run before
    // it is stored.
    poke8(BDA_DISK_COUNT, fixed_disk_count());
    report_disks_attached();
}

} // namespace host
