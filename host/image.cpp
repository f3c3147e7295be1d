// An image file as a drive: every transfer is one system call straight between
// the file and PC memory; the diagnostic cylinder lives in memory.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "drive.h"
#include "machine.h"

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
    // Each turn builds the iovecs afresh from what is left, and no pieces left means the whole run
    // has moved. A false result undoes nothing: earlier turns may already have changed the file or
    // PC memory.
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
        // Zero counts as failure too: on a read it means the end of the file, and trying again
        // would loop for ever.
        if (moved <= 0) {
            return false;
        }
        offset += (uint64_t)moved;
        MemoryPieces rest{};
        // Drops the finished pieces and cuts the one where the call stopped. With pieces of 512
        // and 1024 bytes and 700 moved, the first goes and leaves 188; the second is kept from its
        // byte 188 with 836 to go. After that moved is 0, so later pieces are kept whole.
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

// Splits [lba, lba + count) between the file and the in-memory cylinder.
template <typename FileStep, typename StoreStep>
bool split_run(const Drive& drive, uint32_t lba, uint32_t count, FileStep in_file, StoreStep in_store)
{
    uint32_t limit = drive.image.file_sectors;
    // With 1000 file sectors, lba 998 and count 5, the file takes 2 sectors; the other 3 start at
    // sector 0 of the store, 1024 bytes into the caller's memory. The file goes first, so when it
    // fails the store is untouched.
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
    // move_all moves all it is given, so the file step needs pieces cut to its share; the store
    // step gets them uncut, with the byte offset where its share begins.
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) {
            return move_all(drive.image.fd, false, first_bytes(pieces, n * SECTOR_BYTES),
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
            // Set before the write, so that flush_image also syncs a write that failed halfway. A
            // run wholly in the store leaves the mark alone.
            drive.image.written = true;
            return move_all(drive.image.fd, true, first_bytes(pieces, n * SECTOR_BYTES),
                            (uint64_t)first * SECTOR_BYTES);
        },
        [&](uint32_t first, uint32_t n, uint32_t offset) {
            store_write(drive.store, first, n, pieces, offset);
        });
}

bool image_erase(Drive& drive, uint32_t lba, uint32_t count)
{
    // Static storage starts as zeros, and the writes only read from it, so every erase can share
    // the one buffer.
    static uint8_t zeros[MAX_ERASE_BYTES];
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) {
            drive.image.written = true;
            for (uint32_t done = 0; done < n;) {
                // The buffer holds MAX_SECTORS sectors, so a run of MAX_SECTORS + 10 takes two
                // writes, the second of 10.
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

} // namespace

// Matched by position: the order must stay that of DriveBackend's fields.
const DriveBackend IMAGE_DRIVE = {"image",     image_read,  image_write,
                                  image_erase, image_serve, image_command_ns};

// The first shape that gives whole cylinders within MAX_CYLINDERS wins, so the order of shapes
// settles ties: 17136 sectors become 17x16x63 although 252x4x17 fits too. 41820 sectors are no
// multiple of 1008 and become 615x4x17. On false, geometry keeps its old value.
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

void open_image(ImageFile& image, const DiskSpec& spec, Geometry& geometry)
{
    const char* path = spec.model.c_str();
    int fd = open(path, (spec.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
    image.fd = fd;
    image.path = spec.model;
    // Taken before the size is read, and without waiting. Read-only runs can share the file, while
    // a writing run needs it alone; the lock lasts as long as the descriptor stays open.
    if (flock(fd, (spec.read_only ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        fail_image("image %s: %s", path,
                   errno == EWOULDBLOCK ? "in use by another run that writes it (locked)"
                                        : std::strerror(errno));
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        fail_image("image %s: not a regular file", path);
    }
    uint64_t bytes = (uint64_t)info.st_size;
    if (bytes == 0 || bytes % SECTOR_BYTES) {
        fail_image("image %s: its size, %llu bytes, is not a whole number of 512-byte sectors", path,
                   (unsigned long long)bytes);
    }
    if (spec.has_geometry) {
        geometry = spec.geometry;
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
    // The geometry's count, which may be below the file's size: split_run sends sectors from this
    // number on to the store, so surplus sectors at the file's end are neither read nor written.
    image.file_sectors = sector_count(geometry);
}

// Nothing is synced here, and the reset loses the descriptor and the written mark that flush_image
// works from, so a flush has to come first.
void close_image(ImageFile& image)
{
    if (image.fd >= 0) {
        close(image.fd);
    }
    image = ImageFile{};
}

// Clearing the mark spares a second sync when nothing was written in between.
void flush_image(ImageFile& image)
{
    if (image.fd >= 0 && image.written) {
        fdatasync(image.fd);
        image.written = false;
    }
}

} // namespace host
