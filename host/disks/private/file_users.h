// Who else uses a file or a block device, as the kernel shows it in /proc: the
// processes that have it open (what fuser finds), and the holders of the open
// file description locks on a file. Shared by the images' and the devices'
// in-use checks; a process whose tables cannot be read is not seen.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace host {

// One descriptor of another process that a check matched.
struct FileOpener {
    std::string process; // "qemu-nbd (pid 4711)"
    bool writing;        // opened for writing (its fdinfo flags)
    struct stat file;    // what the descriptor has open
};

// Every descriptor of every process but this one whose open file `matches`
// takes (stat of the /proc/PID/fd link, so links are followed).
using OpenMatch = bool (*)(const struct stat& file, const void* context);
std::vector<FileOpener> file_openers(OpenMatch matches, const void* context);

// The process that holds an open file description or POSIX lock on the file
// `file` (its device and inode), as "qemu-nbd (pid 4711)"; empty when no
// process's table names one.
std::string lock_holder(const struct stat& file);

// "NAME (pid PID)" from /proc/PID/comm.
std::string process_named(int pid);

} // namespace host
