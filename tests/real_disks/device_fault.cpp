// Preloaded into a program by the real-disk tests: after DEVICE_FAULT_AFTER
// reads of the block device DEVICE_FAULT_PATH, every read of it fails with
// ENXIO, as one of a device that went away does (DEVICE_FAULT=gone), or never
// returns, as one of a device that stopped answering (DEVICE_FAULT=stall).
// Every other read goes through.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Whether `fd` is the device named, and its read is to fail.
bool faulted(int fd)
{
    static const char* path = getenv("DEVICE_FAULT_PATH");
    static const char* after = getenv("DEVICE_FAULT_AFTER");
    static unsigned reads = 0;
    struct stat named, opened;
    if (!path || stat(path, &named) != 0 || fstat(fd, &opened) != 0 || !S_ISBLK(opened.st_mode) ||
        opened.st_rdev != named.st_rdev)
        return false;
    return ++reads > (unsigned)atoi(after ? after : "0");
}

ssize_t fail_read()
{
    const char* fault = getenv("DEVICE_FAULT");
    if (fault && std::strcmp(fault, "stall") == 0) {
        for (;;)
            pause();
    }
    errno = ENXIO;
    return -1;
}

template <typename Call> Call next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset)
{
    static auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return faulted(fd) ? fail_read() : real(fd, buffer, bytes, offset);
}

ssize_t pread64(int fd, void* buffer, size_t bytes, off64_t offset)
{
    static auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    return faulted(fd) ? fail_read() : real(fd, buffer, bytes, offset);
}
}
