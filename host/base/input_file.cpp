// The files a run reads before it starts (--keys-file, --defects), whole and
// without waiting for a writer that is not there.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/base.h"

namespace host {

namespace {

// The file open on `fd`, whole, into `text`. Opened without waiting: a FIFO
// with no writer reads as nothing and is refused, where a plain open would
// wait for ever; one that has a writer is waited for.
std::string read_open_file(int fd, size_t most, const std::string& too_long, std::string& text)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return strerror(errno);
    if (S_ISDIR(info.st_mode))
        return strerror(EISDIR);
    char chunk[1 << 16];
    bool writer_seen = !S_ISFIFO(info.st_mode);
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A writer that has not written yet: from here on wait for it.
            writer_seen = true;
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            continue;
        }
        if (n < 0)
            return strerror(errno);
        if (n == 0 && !writer_seen)
            return "a FIFO with no writer: nothing to read";
        if (n == 0)
            return "";
        writer_seen = true;
        if (text.size() + (size_t)n > most)
            return too_long;
        text.append(chunk, (size_t)n);
    }
}

} // namespace

std::string read_input_file(const std::string& path, size_t most, const std::string& too_long,
                            std::string& text)
{
    text.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return strerror(errno);
    std::string why = read_open_file(fd, most, too_long, text);
    close(fd);
    return why;
}

} // namespace host
