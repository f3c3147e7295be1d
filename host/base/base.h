// What every part of the emulated PC may use: the run's exit statuses, ending
// the run, its error lines, and a file's identity as the kernel knows it.
// Defined here (errors.cpp, run_end.cpp, file_identity.cpp), below every other
// part: the run's root registers its end-of-run work and the program's name.
#pragma once

#include <cstdint>
#include <string>

namespace host {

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

// Does the run's end-of-run work (the root's listener: the outputs, the end
// hooks, the terminal) and ends the process with `status`. Safe to call from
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

} // namespace host
