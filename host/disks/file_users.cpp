// Who else uses a file or a device: every process's descriptors (/proc/PID/fd,
// their flags and locks in /proc/PID/fdinfo) and the kernel's table of locks
// (/proc/locks). Only tables are read; no other process's file is opened.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/disks/private/file_users.h"

namespace host {

namespace {

// The numeric entries of a /proc folder: process ids, descriptor numbers.
std::vector<std::string> numbered(const std::string& path)
{
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (!directory) {
        return names;
    }
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') {
            names.push_back(entry->d_name);
        }
    }
    closedir(directory);
    return names;
}

// Whether a descriptor's fdinfo says it was opened for writing.
bool opened_for_writing(const std::string& fdinfo)
{
    std::ifstream info(fdinfo);
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("flags:", 0) == 0) {
            unsigned long flags = std::strtoul(line.c_str() + 6, nullptr, 8);
            return (flags & O_ACCMODE) != O_RDONLY;
        }
    }
    return false;
}

// Whether a lock line of /proc/locks or of an fdinfo ("1: OFDLCK ADVISORY READ
// -1 fe:00:10954117 100 101") is on `file`; `pid` is its owner's (-1 for an
// open file description lock).
bool lock_on(const std::string& line, const struct stat& file, long& pid)
{
    std::istringstream fields(line.substr(line.find(':') + 1));
    std::string kind, mode, access, where;
    if (!(fields >> kind)) {
        return false;
    }
    if (kind == "->") { // a waiter's line: "-> POSIX ..."
        fields >> kind;
    }
    if (!(fields >> mode >> access)) {
        return false;
    }
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    if (!(fields >> pid >> where) ||
        std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) {
        return false;
    }
    return kind != "FLOCK" && makedev(major_number, minor_number) == file.st_dev && inode == file.st_ino;
}

// This process as /proc names it: in a PID namespace of its own getpid() is
// not the number the /proc mounted here lists it under.
std::string self_in_proc()
{
    char link[32];
    ssize_t length = readlink("/proc/self", link, sizeof link - 1);
    if (length <= 0)
        return std::to_string(getpid());
    return std::string(link, (size_t)length);
}

} // namespace

std::string process_named(int pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return (name.empty() ? std::string("a process") : name) + " (pid " + std::to_string(pid) + ")";
}

std::vector<FileOpener> file_openers(OpenMatch matches, const void* context)
{
    std::vector<FileOpener> found;
    const std::string self = self_in_proc();
    for (const std::string& pid : numbered("/proc")) {
        if (pid == self) {
            continue;
        }
        const std::string base = "/proc/" + pid;
        for (const std::string& fd : numbered(base + "/fd")) {
            struct stat file;
            if (stat((base + "/fd/" + fd).c_str(), &file) == 0 && matches(file, context)) {
                found.push_back(FileOpener{process_named(std::atoi(pid.c_str())),
                                           opened_for_writing(base + "/fdinfo/" + fd), file});
            }
        }
    }
    return found;
}

std::string lock_holder(const struct stat& file)
{
    // An open file description lock belongs to no process: the descriptor that
    // holds it shows it in its fdinfo.
    const std::string self = self_in_proc();
    for (const std::string& pid : numbered("/proc")) {
        if (pid == self) {
            continue;
        }
        const std::string base = "/proc/" + pid;
        for (const std::string& fd : numbered(base + "/fdinfo")) {
            std::ifstream info(base + "/fdinfo/" + fd);
            std::string line;
            long owner = 0;
            while (std::getline(info, line)) {
                if (line.rfind("lock:", 0) == 0 && lock_on(line.substr(5), file, owner)) {
                    return process_named(std::atoi(pid.c_str()));
                }
            }
        }
    }
    // A POSIX lock names its owner in the kernel's table.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        long owner = 0;
        if (lock_on(line, file, owner) && owner > 0) {
            return process_named((int)owner);
        }
    }
    return "";
}

} // namespace host
