// What every part of the emulated PC may use: the run's exit statuses, ending
// the run, its error lines, and a file's identity as the kernel knows it.
// Defined here (errors.cpp, run_end.cpp, file_identity.cpp), below every other
// part: the run's root registers its end-of-run work and the program's name.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// ---- ending a run --------------------------------------------------------

constexpr int EXIT_KEYS_USED_UP = 3;
constexpr int EXIT_USAGE = 64;
constexpr int EXIT_NO_INPUT = 66;
// The host itself cannot go on (the program's image has no room left).
constexpr int EXIT_HOST_FAULT = 70;
// An output could not be written in full (no room, an I/O error, a closed
// pipe): the run's status whatever it would have been.
constexpr int EXIT_OUTPUT_FAILED = 74;
// The run reached the machine time --max-time allows.
constexpr int EXIT_MAX_TIME = 75;
// Status of a run that a Ctrl-Break ends when the program has no handler of its
// own (DOS's default handler), and of one that the host is told to stop.
constexpr int EXIT_CTRL_BREAK = 130;

// Does the run's end-of-run work (the root's listener: the outputs, the end
// hooks, the terminal) and ends the process with `status`, or with
// EXIT_OUTPUT_FAILED when an output could not be written. Safe to call from
// anywhere, once.
[[noreturn]] void end_run(int status);
// Registers work to do at the end of every run, however it ends (last first).
void at_run_end(void (*hook)());

// The root's side of the end. Its listener does the end's work, running the
// hooks (run_end_hooks) where they belong; none: the process just ends.
using RunEndListener = void (*)(int status);
void set_run_end_listener(RunEndListener listener);
void run_end_hooks();
// True for the one caller that starts the run's end (end_run or a crash);
// run_ending: whether one has.
bool begin_run_end();
bool run_ending();
// The signals that end a process by default and end a run as SIGTERM does
// (TERM, HUP, INT, QUIT, PIPE, USR1, USR2, ALRM, XFSZ, VTALRM, PROF, XCPU, IO,
// PWR, STKFLT and the real-time ones), added to `set`.
void add_stop_signals(sigset_t& set);
// The NAME of the error lines (empty: "host"), set by the root at the start.
void set_program_name(const std::string& name);
// One line on stderr, "NAME: message", through printable_text: every line the
// host writes about what the user gave (options, scripts, disk descriptions,
// paths) is plain text on one line whatever bytes those hold.
void report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a message already made: its bytes as they are, a NUL included.
void report_line(const std::string& message);
// `text` with every byte that is not printable ASCII or a whole printable UTF-8
// character (controls, C1 controls, stray bytes) written as \xHH, and `\` as `\\`.
std::string printable_text(const std::string& text);
// A wrong host option or disk description: one line on stderr, status 64.
[[noreturn]] void fail_usage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An image that cannot be used: one line on stderr, status 66.
[[noreturn]] void fail_image(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- file identity ---------------------------------------------------------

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
// The path with the links its last part names followed (a dangling link
// included: a write through it makes its target), and the directory it is in.
std::string follow_links(std::string path);
std::string directory_of(const std::string& path);

// ---- input files -----------------------------------------------------------

// The whole file `path` into `text`, at most `most` bytes (more: `too_long`
// is the reason); empty when read, else why not. Never waits for a writer
// that is not there: a FIFO with none is refused, one that has not written
// yet is waited for.
std::string read_input_file(const std::string& path, size_t most, const std::string& too_long,
                            std::string& text);

// ---- output files ----------------------------------------------------------

// One file the run writes, whole or not at all. A regular file, or a path not
// there yet, is written to a temporary file in the same folder, renamed over
// the target when complete; a FIFO, a pipe (/dev/stdout, /dev/fd/N) or a
// character device is written directly. Opened at the run's start.
struct OutputFile {
    const char* option = nullptr; // "--dump": names it in the error lines
    std::string path;             // as given
    std::string target;           // the file the rename replaces (links followed)
    std::string temporary;        // empty: written directly
    int fd = -1;
    bool keep_fd = false; // standard output: never closed
    int error = 0;        // why a write failed (an errno); 0: none has
};
// Opens `file` for `path` (a FIFO without waiting for a reader); "" or why not.
// A block device is never an output.
std::string output_open(OutputFile& file, const char* option, const std::string& path);
// Standard output as the file (--report=-).
void output_open_stdout(OutputFile& file, const char* option);
bool output_is_open(const OutputFile& file);
// Appends `data`; false once any write has failed (the rest is not tried). At
// the run's end a direct output that takes nothing for ten seconds has failed.
bool output_write(OutputFile& file, const void* data, size_t length);
// The file complete: renamed over its target, or closed. False, with one line
// on stderr naming it, when any of it could not be written.
bool output_finish(OutputFile& file);
// The file not written after all: the temporary file removed, the target as
// it was; a FIFO closed.
void output_drop(OutputFile& file);
// True while an output's write is under way: a SIGPIPE or SIGXFSZ then makes
// the write fail, and does not end the run.
bool output_writing();
// The outputs of this run that could not be written, by option, in order;
// any: the run ends with EXIT_OUTPUT_FAILED.
size_t failed_output_count();
const char* failed_output(size_t index);
void forget_failed_outputs();

} // namespace host
