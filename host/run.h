// The run: what the command line asked for, how the machine is started, and
// every way a run ends. The machine's parts read the options and end the run
// through this header; main.cpp, options.cpp, start.cpp and run_end.cpp hold it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// ---- options -------------------------------------------------------------

enum class ClockKind { real, virtual_clock, paced };

// One entry of a --defects file, with the line it came from.
struct PresetEntry {
    uint16_t cylinder;
    uint16_t head;
    uint16_t bfi;
    unsigned line;
};

struct HostOptions {
    std::vector<std::string> disks; // the --disk= descriptions as given, in order
    bool no_disk = false;
    bool mono = false;
    ClockKind clock = ClockKind::paced;
    bool have_keys = false; // --keys or --keys-file given
    std::string keys;       // the script text
    std::string dump_path;  // empty: no dump
    std::string trace_path; // empty: no trace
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
    std::string save_defects_path; // --save-defects: written at every end
    bool no_status = false;        // no status line below the PC's screen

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
// The help text of every option, one per line.
void print_help(std::FILE* out);

// ---- starting the machine --------------------------------------------------

// Sets the whole machine up from `options` (every part's *_start in order).
// Tests call it again to start a fresh machine in the same process.
void start_machine();
// From the video's start on: a run that ends has a screen to dump.
bool machine_started();

// ---- output paths ----------------------------------------------------------

// Ends the run with 64 (before anything is opened for writing) when an output
// path names an attached disk or the file of another output, or cannot be
// written. The outputs are listed in output_paths.cpp.
void check_output_paths();

// A file as the kernel knows it (device and inode, links followed); a path
// that does not exist yet by its directory's and its own name.
struct FileIdentity {
    bool exists = false;
    bool regular = false; // an existing regular file
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string name;
};
FileIdentity file_identity(const std::string& path);
bool same_file(const FileIdentity& a, const FileIdentity& b);

// ---- ending a run --------------------------------------------------------

constexpr int EXIT_KEYS_USED_UP = 3;
constexpr int EXIT_USAGE = 64;
constexpr int EXIT_NO_INPUT = 66;
// The host itself cannot go on (the program's image has no room left).
constexpr int EXIT_HOST_FAULT = 70;
// The run reached the machine time --max-time allows.
constexpr int EXIT_MAX_TIME = 75;
// Status of a run that a Ctrl-Break ends when the program has no handler of its
// own (DOS's default handler), and of one that the host is told to stop.
constexpr int EXIT_CTRL_BREAK = 130;

// Writes the outputs (the dump, the trace's last line), flushes the images,
// runs the end hooks and ends the process with `status`. Safe to call from
// anywhere, once.
[[noreturn]] void end_run(int status);
// Registers work to do at the end of every run, however it ends (last first).
void at_run_end(void (*hook)());
// One line on stderr, "NAME: message", through printable_text: every line the
// host writes about what the user gave (options, scripts, disk descriptions,
// paths) is plain text on one line whatever bytes those hold.
void report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// `text` with every byte that is not printable ASCII or a whole printable UTF-8
// character (controls, C1 controls, stray bytes) written as \xHH, and `\` as `\\`.
std::string printable_text(const std::string& text);
// A wrong host option or disk description: one line on stderr, status 64.
[[noreturn]] void fail_usage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An image that cannot be used: one line on stderr, status 66.
[[noreturn]] void fail_image(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the run on SIGTERM, SIGHUP, SIGINT, and writes what it can on a crash.
void install_end_signals();

} // namespace host
