// What every part of the emulated PC may use: the run's exit statuses, ending
// the run, its error lines, and a file's identity as the kernel knows it.
// The run's root (host/) defines these; no part below it includes the root.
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

} // namespace host
