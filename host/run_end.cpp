// Every way a run ends: the program's exit, a used-up key script, a wrong
// option or image, a signal. Each writes the run's outputs, runs the parts'
// end hooks, puts the terminal back and leaves the process.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/outputs/defect_file.h"
#include "host/outputs/outputs.h"
#include "host/outputs/report.h"
#include "host/pc/pc.h"
#include "host/run.h"
#include "host/terminal/terminal.h"

namespace host {

namespace {

std::vector<void (*)()> end_hooks;
std::atomic<bool> ending{false};

// The visible text page as it is, 4000 bytes. Plain system calls only: a
// signal handler writes it too.
void write_dump()
{
    if (!machine_started() || options.dump_path.empty())
        return;
    int fd = ::open(options.dump_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const uint8_t* page = visible_page();
    size_t done = 0;
    while (done < VISIBLE_PAGE_BYTES) {
        ssize_t n = ::write(fd, page + done, VISIBLE_PAGE_BYTES - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    ::close(fd);
}

// What the run leaves behind, written first on every way out (a crash
// included): the screen dump, then the trace's last line. Every further output
// of a run is written here.
void write_outputs(int status, int signal_number)
{
    write_dump();
    if (machine_started())
        outputs_finish(visible_page(), now_clocks());
    trace_finish(status);
    if (machine_started()) {
        write_report(status, signal_number);
        save_defect_file();
    }
}

int stop_signal = 0; // the signal that ends the run, if one does

void finish(int status)
{
    write_outputs(status, stop_signal);
    for (auto hook = end_hooks.rbegin(); hook != end_hooks.rend(); ++hook)
        (*hook)();
    terminal_stop();
    fflush(stdout);
    fflush(stderr);
}

void report(const char* format, va_list args)
{
    char message[4096];
    vsnprintf(message, sizeof message, format, args);
    std::string name = options.program_name.empty() ? "host" : options.program_name;
    fprintf(stderr, "%s: %s\n", printable_text(name).c_str(), printable_text(message).c_str());
}

// The length of the UTF-8 sequence at `text` when it is a whole one for a
// character that prints (not a C1 control), else 0.
size_t printable_sequence(const unsigned char* text, size_t left)
{
    size_t length = text[0] >= 0xF0 ? 4 : text[0] >= 0xE0 ? 3 : text[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || length > left || text[0] > 0xF4)
        return 0;
    uint32_t code = text[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    const uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SHORTEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
        return 0;
    return length;
}

void on_stop_signal(int number)
{
    if (!ending.load())
        stop_signal = number;
    end_run(128 + number);
}

struct CrashSignal {
    int number;
    struct sigaction previous;
};
CrashSignal crash_signals[] = {{SIGSEGV, {}}, {SIGBUS, {}}, {SIGFPE, {}}, {SIGILL, {}}, {SIGABRT, {}}};

// Best effort: the dump and the trace are what tell what the program was doing.
// Then the signal goes on to whoever handled it before (a sanitizer, or the
// default action).
void on_crash_signal(int number, siginfo_t* info, void* context)
{
    if (!ending.exchange(true)) {
        write_outputs(128 + number, number);
        for (auto hook = end_hooks.rbegin(); hook != end_hooks.rend(); ++hook)
            (*hook)();
        terminal_stop();
    }
    for (CrashSignal& crash : crash_signals) {
        if (crash.number != number)
            continue;
        if (crash.previous.sa_flags & SA_SIGINFO) {
            if (crash.previous.sa_sigaction) {
                crash.previous.sa_sigaction(number, info, context);
                return;
            }
        } else if (crash.previous.sa_handler != SIG_DFL && crash.previous.sa_handler != SIG_IGN) {
            crash.previous.sa_handler(number);
            return;
        }
    }
    signal(number, SIG_DFL);
    raise(number);
}

} // namespace

std::string printable_text(const std::string& text)
{
    std::string shown;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\')
                shown += '\\';
            shown += (char)c;
            ++i;
            continue;
        }
        size_t length = c >= 0x80 ? printable_sequence(bytes + i, text.size() - i) : 0;
        if (length) {
            shown.append(text, i, length);
            i += length;
            continue;
        }
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
        ++i;
    }
    return shown;
}

void report_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
}

void at_run_end(void (*hook)())
{
    for (auto known : end_hooks)
        if (known == hook)
            return;
    end_hooks.push_back(hook);
}

void end_run(int status)
{
    status &= 0xFF;
    // A hook that ends the run again must not start the end over.
    if (ending.exchange(true))
        _exit(status);
    // A stop signal arriving now would cut the terminal's restore short: hold it
    // off; the process is gone before it could be delivered.
    sigset_t stops;
    sigemptyset(&stops);
    for (int number : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&stops, number);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    finish(status);
    _exit(status);
}

void fail_usage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
    end_run(EXIT_USAGE);
}

void fail_image(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
    end_run(EXIT_NO_INPUT);
}

void install_end_signals()
{
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    for (int number : {SIGTERM, SIGHUP, SIGINT})
        sigaction(number, &stop, nullptr);

    // A stack of its own, so that a stack overflow still gets its dump.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction crash {};
    crash.sa_sigaction = on_crash_signal;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (CrashSignal& entry : crash_signals)
        sigaction(entry.number, &crash, &entry.previous);
}

} // namespace host
