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

template <typename Open> Open next(const char* name)
{
    return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    if (refused(path, flags)) {
        errno = EINVAL;
        return -1;
    }
    static auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    if (refused(path, flags)) {
        errno = EINVAL;
        return -1;
    }
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    if (refused(path, flags)) {
        errno = EINVAL;
        return -1;
    }
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(directory, path, flags, mode);
}

// What a fortified build calls where the flags are not known at compile time.
int __open_2(const char* path, int flags)
{
    if (refused(path, flags)) {
        errno = EINVAL;
        return -1;
    }
    static auto real = next<int (*)(const char*, int)>("__open_2");
    return real(path, flags);
}

int __open64_2(const char* path, int flags)
{
    if (refused(path, flags)) {
        errno = EINVAL;
        return -1;
    }
    static auto real = next<int (*)(const char*, int)>("__open64_2");
    return real(path, flags);
}
}
