// Preloaded into a program by the real-disk tests: an open of the path named by
// NO_DIRECT_PATH with O_DIRECT fails with EINVAL, as it does on a host whose
// device or file system refuses uncached I/O. Every other open goes through.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

bool refused(const char* path, int flags)
{
    const char* named = getenv("NO_DIRECT_PATH");
    return (flags & O_DIRECT) && named && path && std::strcmp(path, named) == 0;
}

int refuse()
{
    errno = EINVAL;
    return -1;
}

template <typename Open> Open next(const char* name)
{
    return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The mode that follows the flags of a call that creates a file.
#define MODE_AFTER(flags)                                                                                    \
    mode_t mode = 0;                                                                                         \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {                                             \
        va_list args;                                                                                        \
        va_start(args, flags);                                                                               \
        mode = (mode_t)va_arg(args, int);                                                                    \
        va_end(args);                                                                                        \
    }

extern "C" {

int open(const char* path, int flags, ...)
{
    MODE_AFTER(flags);
    static auto real = next<int (*)(const char*, int, ...)>("open");
    return refused(path, flags) ? refuse() : real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    MODE_AFTER(flags);
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    return refused(path, flags) ? refuse() : real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...)
{
    MODE_AFTER(flags);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return refused(path, flags) ? refuse() : real(directory, path, flags, mode);
}

// What a fortified build calls where the flags are not known at compile time.
int __open_2(const char* path, int flags)
{
    static auto real = next<int (*)(const char*, int)>("__open_2");
    return refused(path, flags) ? refuse() : real(path, flags);
}

int __open64_2(const char* path, int flags)
{
    static auto real = next<int (*)(const char*, int)>("__open64_2");
    return refused(path, flags) ? refuse() : real(path, flags);
}
}
