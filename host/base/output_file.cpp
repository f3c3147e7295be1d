// The files a run writes, whole or not at all: a regular file is written to a
// temporary file beside it and renamed over it when complete, so that a reader
// sees the old file or the new one; a FIFO, pipe or device is written as it
// goes. Plain system calls and fixed storage on the way of a write: any end of
// the run writes its outputs, a signal's included.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/base.h"

namespace host {

namespace {

// A direct output that takes nothing for this long at the run's end has
// failed: a reader that has stopped reading cannot hold the end for ever.
constexpr int END_WRITE_WAIT_MS = 10 * 1000;
// A pipe takes this much at once when poll says it has room.
constexpr size_t PIPE_CHUNK = 4096;
constexpr size_t MOST_FAILED = 16;
// The longest part of the target's name kept in the temporary file's name.
constexpr size_t NAME_KEPT = 200;

volatile sig_atomic_t writing = 0;
const char* failed[MOST_FAILED];
size_t failed_count = 0;
unsigned temporaries_made = 0;

void note_failed(OutputFile& file, int error)
{
    if (file.error)
        return;
    file.error = error ? error : EIO;
    if (failed_count < MOST_FAILED)
        failed[failed_count++] = file.option;
    // A temporary file that will never be complete gives its room back at once,
    // for the outputs still to be written.
    if (!file.temporary.empty() && file.fd >= 0)
        (void)!ftruncate(file.fd, 0);
}

// The open file description `fd` made blocking again.
void make_blocking(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

std::string open_temporary(OutputFile& file)
{
    std::string name = file.target.substr(file.target.rfind('/') + 1);
    if (name.size() > NAME_KEPT)
        name.resize(NAME_KEPT);
    std::string directory = directory_of(file.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = directory + "/." + name + ".tmp-" + std::to_string(getpid()) + "-" +
                                std::to_string(++temporaries_made);
        // 0666 less the umask: the mode a new file of the target's name would get.
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.fd = fd;
            file.temporary = temporary;
            return "";
        }
        if (errno != EEXIST)
            return std::string("no file can be made in ") + directory + ": " + strerror(errno);
    }
    return std::string("no file can be made in ") + directory + ": " + strerror(EEXIST);
}

} // namespace

std::string output_open(OutputFile& file, const char* option, const std::string& path)
{
    output_drop(file);
    file = OutputFile{};
    file.option = option;
    file.path = path;
    struct stat info;
    // The kernel's own view first: /dev/stdout or /dev/fd/N on a pipe are links
    // that no path names.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            return strerror(EISDIR);
        if (S_ISBLK(info.st_mode))
            return "a block device; a disk is attached with --disk=device:PATH, never written as an output";
        // Without waiting: a FIFO with no reader is refused, not waited for.
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 && errno == ENXIO && S_ISFIFO(info.st_mode))
            return "a FIFO with no reader; start its reader first";
        if (fd < 0)
            return strerror(errno);
        make_blocking(fd);
        file.fd = fd;
        return "";
    }
    // A regular file, or one not there yet (a dangling link names where it
    // goes). One the user may not write is not replaced either.
    file.target = follow_links(path);
    if (access(file.target.c_str(), F_OK) == 0 && access(file.target.c_str(), W_OK) != 0)
        return strerror(errno);
    return open_temporary(file);
}

void output_open_stdout(OutputFile& file, const char* option)
{
    output_drop(file);
    file = OutputFile{};
    file.option = option;
    file.path = "-";
    file.fd = STDOUT_FILENO;
    file.keep_fd = true;
}

bool output_is_open(const OutputFile& file)
{
    return file.fd >= 0;
}

bool output_write(OutputFile& file, const void* data, size_t length)
{
    if (file.fd < 0 || file.error)
        return false;
    const char* at = static_cast<const char*>(data);
    // At the end a direct output waits for room at most END_WRITE_WAIT_MS.
    const bool bounded = file.temporary.empty() && run_ending();
    writing = 1;
    while (length > 0) {
        size_t part = length;
        if (bounded) {
            struct pollfd wait {
                file.fd, POLLOUT, 0
            };
            int ready = poll(&wait, 1, END_WRITE_WAIT_MS);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                note_failed(file, ETIMEDOUT);
                break;
            }
            if (part > PIPE_CHUNK)
                part = PIPE_CHUNK;
        }
        ssize_t n = ::write(file.fd, at, part);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            note_failed(file, n < 0 ? errno : ENOSPC);
            break;
        }
        at += n;
        length -= (size_t)n;
    }
    writing = 0;
    return file.error == 0;
}

bool output_finish(OutputFile& file)
{
    if (file.fd < 0)
        return file.error == 0;
    if (!file.keep_fd && ::close(file.fd) != 0)
        note_failed(file, errno);
    file.fd = -1;
    if (!file.temporary.empty()) {
        if (!file.error && rename(file.temporary.c_str(), file.target.c_str()) != 0)
            note_failed(file, errno);
        if (file.error)
            unlink(file.temporary.c_str());
        file.temporary.clear();
    }
    if (file.error)
        report_error("%s=%s: could not be written: %s", file.option, file.path.c_str(), strerror(file.error));
    return file.error == 0;
}

void output_drop(OutputFile& file)
{
    if (file.fd < 0)
        return;
    if (!file.keep_fd)
        ::close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty())
        unlink(file.temporary.c_str());
    file.temporary.clear();
}

bool output_writing()
{
    return writing != 0;
}

size_t failed_output_count()
{
    return failed_count;
}

const char* failed_output(size_t index)
{
    return index < failed_count ? failed[index] : nullptr;
}

void forget_failed_outputs()
{
    failed_count = 0;
}

} // namespace host
