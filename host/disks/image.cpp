// An image file as a drive: every transfer goes straight between the file and
// PC memory, through a shared mapping of the file (a copy in the page cache, as
// the file itself holds it) or, where it cannot be mapped, one system call; the
// diagnostic cylinder lives in memory.
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "host/disks/drive.h"
#include "host/run.h"

namespace host {

namespace {

constexpr uint32_t MAX_ERASE_BYTES = MAX_SECTORS * SECTOR_BYTES;

unsigned to_iovecs(const MemoryPieces& pieces, iovec* vectors)
{
    for (unsigned i = 0; i < pieces.count; ++i) {
        vectors[i].iov_base = pieces.base[i];
        vectors[i].iov_len = pieces.length[i];
    }
    return pieces.count;
}

// One preadv/pwritev moves the whole run; a short one (a signal) goes on from where it stopped.
bool move_all(int fd, bool writing, MemoryPieces pieces, uint64_t offset)
{
    for (;;) {
        iovec vectors[3];
        unsigned count = to_iovecs(pieces, vectors);
        if (count == 0) {
            return true;
        }
        ssize_t moved = writing ? pwritev(fd, vectors, (int)count, (off_t)offset)
                                : preadv(fd, vectors, (int)count, (off_t)offset);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return false;
        }
        offset += (uint64_t)moved;
        MemoryPieces rest{};
        for (unsigned i = 0; i < pieces.count; ++i) {
            if ((size_t)moved >= pieces.length[i]) {
                moved -= (ssize_t)pieces.length[i];
                continue;
            }
            rest.base[rest.count] = pieces.base[i] + moved;
            rest.length[rest.count] = pieces.length[i] - (uint32_t)moved;
            ++rest.count;
            moved = 0;
        }
        pieces = rest;
    }
}

// A mapped file reports a failed page (an I/O error, a full disk under a sparse
// file, a file cut short by another program) with SIGBUS. During a copy the
// signal ends the copy as a failed transfer, as a failed system call would;
// at any other time it goes on to the handler installed before.
thread_local sigjmp_buf* copy_guard = nullptr;
struct sigaction bus_before {};

void on_bus_error(int number, siginfo_t* info, void* context)
{
    if (copy_guard) {
        siglongjmp(*copy_guard, 1);
    }
    if (bus_before.sa_flags & SA_SIGINFO) {
        if (bus_before.sa_sigaction) {
            bus_before.sa_sigaction(number, info, context);
            return;
        }
    } else if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN) {
        bus_before.sa_handler(number);
        return;
    }
    signal(number, SIG_DFL);
    raise(number);
}

void guard_mapped_copies()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction bus {};
    bus.sa_sigaction = on_bus_error;
    // Not deferred: the jump out of the handler leaves the signal unblocked
    // without a mask to put back on every copy.
    bus.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&bus.sa_mask);
    sigaction(SIGBUS, &bus, &bus_before);
}

// One copy between PC memory and the mapped file, or a run of the file zeroed.
struct MappedCopy {
    uint8_t* file;
    const MemoryPieces* pieces; // null: zero `zero_bytes` from `file`
    bool writing;
    uint64_t zero_bytes;
};

[[gnu::noinline]] void run_copy(const MappedCopy& copy)
{
    if (!copy.pieces) {
        std::memset(copy.file, 0, copy.zero_bytes);
        return;
    }
    uint8_t* file = copy.file;
    for (unsigned i = 0; i < copy.pieces->count; ++i) {
        if (copy.writing) {
            std::memcpy(file, copy.pieces->base[i], copy.pieces->length[i]);
        } else {
            std::memcpy(copy.pieces->base[i], file, copy.pieces->length[i]);
        }
        file += copy.pieces->length[i];
    }
}

// False when a page of the file failed during the copy.
bool guarded_copy(const MappedCopy& copy)
{
    sigjmp_buf failed;
    if (sigsetjmp(failed, 0)) {
        copy_guard = nullptr;
        return false;
    }
    copy_guard = &failed;
    run_copy(copy);
    copy_guard = nullptr;
    return true;
}

// A run that writes on through the file (a format, a surface analysis) hands what
// lies well behind it to the disk as it goes, so that the flush at the end of the
// run does not have to write the whole file at once.
constexpr uint64_t WRITE_BEHIND_BYTES = 8 << 20;

void write_behind(ImageFile& image, uint64_t end)
{
    while (end >= image.written_back_to + 2 * WRITE_BEHIND_BYTES) {
        sync_file_range(image.fd, (off64_t)image.written_back_to, (off64_t)WRITE_BEHIND_BYTES,
                        SYNC_FILE_RANGE_WRITE);
        image.written_back_to += WRITE_BEHIND_BYTES;
    }
}

bool move_sectors(const ImageFile& image, bool writing, const MemoryPieces& pieces, uint64_t offset)
{
    if (image.mapped) {
        return guarded_copy(MappedCopy{image.mapped + offset, &pieces, writing, 0});
    }
    return move_all(image.fd, writing, pieces, offset);
}

void map_image(ImageFile& image, bool writable)
{
    const uint64_t bytes = (uint64_t)image.file_sectors * SECTOR_BYTES;
    void* mapped =
        mmap(nullptr, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, image.fd, 0);
    if (mapped == MAP_FAILED) {
        return;
    }
    guard_mapped_copies();
    image.mapped = static_cast<uint8_t*>(mapped);
    image.mapped_bytes = bytes;
}

// Splits [lba, lba + count) between the file and the in-memory cylinder.
template <typename FileStep, typename StoreStep>
bool split_run(const Drive& drive, uint32_t lba, uint32_t count, FileStep in_file, StoreStep in_store)
{
    uint32_t limit = drive.image.file_sectors;
    uint32_t file_count = lba >= limit ? 0 : (lba + count <= limit ? count : limit - lba);
    if (file_count && !in_file(lba, file_count)) {
        return false;
    }
    if (file_count < count) {
        uint32_t first = lba + file_count;
        in_store(first - limit, count - file_count, file_count * SECTOR_BYTES);
    }
    return true;
}

bool image_read(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) {
            return move_sectors(drive.image, false, first_bytes(pieces, n * SECTOR_BYTES),
                                (uint64_t)first * SECTOR_BYTES);
        },
        [&](uint32_t first, uint32_t n, uint32_t offset) {
            store_read(drive.store, first, n, pieces, offset);
        });
}

bool image_write(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) {
            drive.image.written = true;
            write_behind(drive.image, (uint64_t)(first + n) * SECTOR_BYTES);
            return move_sectors(drive.image, true, first_bytes(pieces, n * SECTOR_BYTES),
                                (uint64_t)first * SECTOR_BYTES);
        },
        [&](uint32_t first, uint32_t n, uint32_t offset) {
            store_write(drive.store, first, n, pieces, offset);
        });
}

bool image_erase(Drive& drive, uint32_t lba, uint32_t count)
{
    static uint8_t zeros[MAX_ERASE_BYTES];
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) {
            drive.image.written = true;
            write_behind(drive.image, (uint64_t)(first + n) * SECTOR_BYTES);
            if (drive.image.mapped) {
                return guarded_copy(MappedCopy{drive.image.mapped + (uint64_t)first * SECTOR_BYTES, nullptr,
                                               true, (uint64_t)n * SECTOR_BYTES});
            }
            for (uint32_t done = 0; done < n;) {
                uint32_t run = n - done < MAX_SECTORS ? n - done : MAX_SECTORS;
                MemoryPieces piece{{zeros}, {run * SECTOR_BYTES}, 1};
                if (!move_all(drive.image.fd, true, piece, (uint64_t)(first + done) * SECTOR_BYTES)) {
                    return false;
                }
                done += run;
            }
            return true;
        },
        [&](uint32_t first, uint32_t n, uint32_t) { store_erase(drive.store, first, n); });
}

double image_serve(Drive&, const MediaAccess& access, double start_ns)
{
    switch (access.op) {
    case MediaOp::seek:
        return start_ns + IMAGE_COMMAND_NS;
    default:
        return start_ns + image_service_ns(access.count);
    }
}

double image_command_ns(const Drive&)
{
    return IMAGE_COMMAND_NS;
}

const char* file_kind(mode_t mode)
{
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a file";
}

} // namespace

const DriveBackend IMAGE_DRIVE = {"image",     image_read,  image_write,
                                  image_erase, image_serve, image_command_ns};

bool geometry_for_image_size(uint64_t bytes, Geometry& geometry)
{
    if (bytes == 0 || bytes % SECTOR_BYTES) {
        return false;
    }
    uint64_t sectors = bytes / SECTOR_BYTES;
    struct Shape {
        uint16_t heads;
        uint8_t sectors;
    };
    Shape shapes[1 + 13];
    unsigned count = 0;
    shapes[count++] = Shape{16, 63};
    for (uint16_t heads = 4; heads <= 16; ++heads) {
        shapes[count++] = Shape{heads, 17};
    }
    for (unsigned i = 0; i < count; ++i) {
        uint64_t track = (uint64_t)shapes[i].heads * shapes[i].sectors;
        if (sectors % track == 0 && sectors / track >= 1 && sectors / track <= MAX_CYLINDERS) {
            geometry = Geometry{(uint16_t)(sectors / track), shapes[i].heads, shapes[i].sectors};
            return true;
        }
    }
    return false;
}

void open_image(ImageFile& image, const DiskDescription& description, Geometry& geometry)
{
    const char* path = description.model.c_str();
    // Without waiting: a FIFO would hold the open until a writer came. Only a
    // regular file is used, and its reads and writes block again.
    int fd = open(path, (description.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
    image.fd = fd;
    image.path = description.model;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        fail_image("image %s: not a regular file (%s)", path, file_kind(info.st_mode));
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
    if (flock(fd, (description.read_only ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        fail_image("image %s: %s", path,
                   errno == EWOULDBLOCK ? "in use by another run that writes it (locked)"
                                        : std::strerror(errno));
    }
    uint64_t bytes = (uint64_t)info.st_size;
    if (bytes == 0 || bytes % SECTOR_BYTES) {
        fail_image("image %s: its size, %llu bytes, is not a whole number of 512-byte sectors", path,
                   (unsigned long long)bytes);
    }
    if (description.has_geometry) {
        geometry = description.geometry;
        if (bytes / SECTOR_BYTES < sector_count(geometry)) {
            fail_image("image %s: %llu sectors are fewer than geometry=%ux%ux%u needs", path,
                       (unsigned long long)(bytes / SECTOR_BYTES), geometry.cylinders, geometry.heads,
                       geometry.sectors);
        }
    } else if (!geometry_for_image_size(bytes, geometry)) {
        fail_image("image %s: %llu sectors fit no geometry (16 heads of 63 sectors, or 4 to 16 heads of 17, "
                   "up to 1024 cylinders); give geometry=CxHxS",
                   path, (unsigned long long)(bytes / SECTOR_BYTES));
    }
    image.file_sectors = sector_count(geometry);
    map_image(image, !description.read_only);
}

void close_image(ImageFile& image)
{
    if (image.mapped) {
        munmap(image.mapped, image.mapped_bytes);
    }
    if (image.fd >= 0) {
        close(image.fd);
    }
    image = ImageFile{};
}

void flush_image(ImageFile& image)
{
    if (image.fd >= 0 && image.written) {
        fdatasync(image.fd);
        image.written = false;
    }
}

} // namespace host
