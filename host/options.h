// The host's command line: what the run was asked for. The root fills each
// part's settings from it at the start (start.cpp); no part reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/base/base.h"
#include "host/disks/disks.h"
#include "host/outputs/outputs.h"
#include "host/pc/pc.h"

namespace host {

// The host's own version, as --version and the report give it.
constexpr const char* HOST_VERSION = "1.0";

struct HostOptions {
    std::vector<std::string> disks; // the --disk= descriptions as given, in order
    bool no_disk = false;
    bool mono = false;
    ClockKind clock = ClockKind::paced;
    bool have_keys = false;     // --keys or --keys-file given
    std::string keys;           // the script text
    std::string keys_file_path; // --keys-file: an input, never an output
    std::string dump_path;      // empty: no dump
    std::string trace_path;     // empty: no trace
    unsigned dos_memory_kb = 512;
    bool refuse_resize = false;
    bool quiet = false;       // no terminal bell for the speaker
    std::string program_name; // "vloquark" or "formatter"
    std::string command_tail; // " /d:1,3 /32" without the carriage return

    // --screenshot and --record (host/outputs/); empty: none.
    std::string screenshot_path;
    std::string record_path;

    // The run's report and the format utility's defect list files (host/outputs/).
    std::string report_path;  // empty: no report; "-": standard output
    std::string defects_path; // --defects: read before the start
    std::vector<PresetEntry> preset_defects;
    std::string save_defects_path;         // --save-defects: written at every end
    std::string save_bad_blocks_path;      // --save-bad-blocks: written at every end
    unsigned bad_block_size = 4096;        // its block size in bytes
    std::vector<std::string> command_line; // argv as given, the program's name first
    bool no_status = false;                // no status line below the PC's screen
    std::string text_path;                 // --text: the screen as text at every end; "-": standard output

    // --max-time: the machine time at which the run ends (0: never), and the option's text.
    uint64_t max_time_clocks = 0;
    std::string max_time_text;
};

extern HostOptions options;

// Options from the command line; on a wrong option this ends the process (64).
void parse_options(int argc, char** argv);
// The same into `options` without ending the process or printing: a wrong
// option gives its line (without the program's name) in `why`.
enum class OptionsResult { run, help, version, wrong };
OptionsResult take_options(int argc, char** argv, std::string& why);
// The help: every host option and the program's DOS options, within 80 columns.
void print_help(std::FILE* out);
// The command a user without a terminal likely wanted: a key script and the
// screen as text on standard output.
std::string headless_command();
// The host's version and the DOS program's own.
void print_version(std::FILE* out);
// What the disks are given of the options: the benchmark only reads, so its
// disks are opened read-only and shared.
DiskSettings disk_settings();

} // namespace host
