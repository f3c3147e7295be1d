// Open file description locks (F_OFD_SETLK) on image files. QEMU, qemu-img and
// qemu-nbd take read locks on single bytes: from byte 100 one for each
// permission they use (100 consistent read, 101 write, 103 resize), from byte
// 200 one for each they do not share with others; before opening they test
// the bytes that would conflict. A write lock on the whole file therefore
// keeps every one of them out, and a process holding byte 101 is a writer.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/base.h"
#include "host/disks/images/private/image_locks.h"
#include "host/disks/private/file_users.h"

namespace host {

namespace {

constexpr off_t QEMU_CONSISTENT_READ_BYTE = 100;
constexpr off_t QEMU_WRITE_BYTE = 101;

struct flock lock_of(short type, off_t start, off_t length)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length; // 0: to the end of the file, however long it grows
    return lock;
}

// The lock another description holds that conflicts with `type` on the bytes,
// or F_UNLCK in l_type.
struct flock conflicting(int fd, short type, off_t start, off_t length)
{
    struct flock lock = lock_of(type, start, length);
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        lock.l_type = F_UNLCK;
    }
    return lock;
}

// Who holds `lock` on the file open as `fd`.
std::string holder_of(int fd, const struct flock& lock)
{
    struct stat file;
    std::string holder = fstat(fd, &file) == 0 ? lock_holder(file) : "";
    if (holder.empty() && lock.l_pid > 0) {
        holder = process_named(lock.l_pid);
    }
    return holder.empty() ? "another process" : holder;
}

bool is_this_file(const struct stat& file, const void* context)
{
    const struct stat& ours = *static_cast<const struct stat*>(context);
    return S_ISREG(file.st_mode) && file.st_dev == ours.st_dev && file.st_ino == ours.st_ino;
}

// Another process that has the file open for writing, or empty.
std::string writer_of(int fd)
{
    struct stat file;
    if (fstat(fd, &file) != 0) {
        return "";
    }
    for (const FileOpener& opener : file_openers(is_this_file, &file)) {
        if (opener.writing) {
            return opener.process;
        }
    }
    return "";
}

} // namespace

void lock_for_writing(int fd, const char* path)
{
    struct flock lock = lock_of(F_WRLCK, 0, 0);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EAGAIN && errno != EACCES) {
            fail_image("image %s: it cannot be locked: %s", path, std::strerror(errno));
        }
        struct flock held = conflicting(fd, F_WRLCK, 0, 0);
        fail_image("image %s: in use (locked by %s); it is not attached writable", path,
                   holder_of(fd, held).c_str());
    }
    std::string writer = writer_of(fd);
    if (!writer.empty()) {
        fail_image("image %s: in use (open for writing by %s); it is not attached writable", path,
                   writer.c_str());
    }
}

void lock_for_reading(int fd, const char* path, const std::string& program_name)
{
    // A writer is a whole-file write lock (another tool's), QEMU's write byte,
    // or a descriptor open for writing.
    std::string writer;
    struct flock held = conflicting(fd, F_RDLCK, 0, 0);
    if (held.l_type == F_UNLCK) {
        held = conflicting(fd, F_WRLCK, QEMU_WRITE_BYTE, 1);
    }
    if (held.l_type != F_UNLCK) {
        writer = "locked for writing by " + holder_of(fd, held);
    } else {
        std::string process = writer_of(fd);
        if (!process.empty()) {
            writer = "open for writing by " + process;
        }
    }
    struct flock lock = lock_of(F_RDLCK, QEMU_CONSISTENT_READ_BYTE, 1);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && writer.empty()) {
        writer =
            "locked for writing by " + holder_of(fd, conflicting(fd, F_RDLCK, QEMU_CONSISTENT_READ_BYTE, 1));
    }
    if (!writer.empty()) {
        fprintf(stderr, "%s: image %s is in use (%s): attached read-only; it may change under the run\n",
                program_name.c_str(), path, writer.c_str());
    }
}

void unlock_image(int fd)
{
    struct flock lock = lock_of(F_UNLCK, 0, 0);
    fcntl(fd, F_OFD_SETLK, &lock);
    flock(fd, LOCK_UN);
}

} // namespace host
