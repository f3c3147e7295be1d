// A file as the kernel knows it, links followed, so that two paths to one
// file are seen to be one.
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/base.h"

namespace host {

namespace {

constexpr int MOST_LINKS_FOLLOWED = 40; // as the kernel's own limit

} // namespace

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string follow_links(std::string path)
{
    for (int i = 0; i < MOST_LINKS_FOLLOWED; ++i) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        char target[4096];
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return path;
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : directory_of(path) + "/" + target;
    }
    return path;
}

FileIdentity file_identity(const std::string& given)
{
    FileIdentity identity;
    struct stat info;
    // The kernel's own view first: /dev/stdout on a pipe is a link whose text
    // names no path.
    std::string path = stat(given.c_str(), &info) == 0 ? given : follow_links(given);
    if (stat(path.c_str(), &info) == 0) {
        identity.exists = true;
        identity.regular = S_ISREG(info.st_mode);
        identity.device = (uint64_t)info.st_dev;
        identity.inode = (uint64_t)info.st_ino;
        return identity;
    }
    // Not there yet: the file its directory will hold under its name.
    size_t slash = path.rfind('/');
    identity.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (stat(directory_of(path).c_str(), &info) == 0) {
        identity.device = (uint64_t)info.st_dev;
        identity.inode = (uint64_t)info.st_ino;
    } else {
        identity.name = path;
    }
    return identity;
}

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    return a.exists == b.exists && a.regular == b.regular && a.device == b.device && a.inode == b.inode &&
           a.name == b.name;
}

} // namespace host
