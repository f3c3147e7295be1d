// Whether something else uses a block device: a mounted file system, a swap
// area, a holder (device mapper, RAID, LVM), a loop device over it, or a
// process that has it open, on the device or on any of its partitions. A loop
// device or a server such as qemu-nbd leaves no holder behind and need not
// hold the device exclusively, so they are looked for on their own. Only the
// kernel's own tables are read (/sys, /proc); no other device is opened.
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "host/disks/private/file_users.h"
#include "host/disks/real/real.h"

namespace host {

namespace {

struct Part {
    std::string name; // the kernel's name, "loop0", "sda1"
    uint64_t rdev;
};

std::string read_line(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool parse_dev(const std::string& text, uint64_t& rdev)
{
    unsigned major_number = 0, minor_number = 0;
    if (std::sscanf(text.c_str(), "%u:%u", &major_number, &minor_number) != 2) {
        return false;
    }
    rdev = makedev(major_number, minor_number);
    return true;
}

std::vector<std::string> entries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (!directory) {
        return names;
    }
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(directory);
    return names;
}

// /proc's octal escapes (\040 for a blank) undone.
std::string unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            out += (char)((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The device and its partitions, as /sys/class/block lists them.
std::vector<Part> device_parts(uint64_t rdev)
{
    std::vector<Part> parts;
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(rdev), minor(rdev));
    char target[4096];
    ssize_t length = readlink(link, target, sizeof target - 1);
    std::string name;
    if (length > 0) {
        target[length] = 0;
        name = target;
        name = name.substr(name.rfind('/') + 1);
    }
    parts.push_back(Part{name.empty() ? std::string(link) : name, rdev});
    if (name.empty()) {
        return parts;
    }
    const std::string base = "/sys/class/block/" + name + "/";
    for (const std::string& entry : entries(base)) {
        struct stat info;
        uint64_t part_rdev;
        if (stat((base + entry + "/partition").c_str(), &info) == 0 &&
            parse_dev(read_line(base + entry + "/dev"), part_rdev)) {
            parts.push_back(Part{entry, part_rdev});
        }
    }
    return parts;
}

// "its partition sda1 " when the part is not the device itself.
std::string which(const std::vector<Part>& parts, const Part& part)
{
    return &part == &parts[0] ? std::string() : "its partition " + part.name + " ";
}

std::string mounted(const std::vector<Part>& parts)
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        uint64_t rdev;
        if (!(fields >> id >> parent >> dev >> root >> point) || !parse_dev(dev, rdev)) {
            continue;
        }
        for (const Part& part : parts) {
            if (part.rdev == rdev) {
                return which(parts, part) + "mounted on " + unescaped(point);
            }
        }
    }
    return "";
}

std::string swapping(const std::vector<Part>& parts)
{
    std::ifstream swaps("/proc/swaps");
    std::string line;
    std::getline(swaps, line); // the heading
    while (std::getline(swaps, line)) {
        std::istringstream fields(line);
        std::string path;
        struct stat info;
        if (!(fields >> path) || stat(unescaped(path).c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
            continue;
        }
        for (const Part& part : parts) {
            if (part.rdev == info.st_rdev) {
                return which(parts, part) + "used as swap";
            }
        }
    }
    return "";
}

std::string held(const std::vector<Part>& parts)
{
    for (const Part& part : parts) {
        for (const std::string& holder : entries("/sys/class/block/" + part.name + "/holders")) {
            std::string mapped = read_line("/sys/class/block/" + holder + "/dm/name");
            return which(parts, part) + "held by " + holder + (mapped.empty() ? "" : " (" + mapped + ")");
        }
    }
    return "";
}

// A loop device whose backing file is the device or a partition, with what
// uses that loop device in turn.
std::string backing(const std::vector<Part>& parts)
{
    for (const std::string& name : entries("/sys/block")) {
        if (name.rfind("loop", 0) != 0) {
            continue;
        }
        std::string file = read_line("/sys/block/" + name + "/loop/backing_file");
        struct stat info;
        uint64_t loop_rdev;
        if (file.empty() || stat(file.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
            continue;
        }
        for (const Part& part : parts) {
            if (part.rdev == info.st_rdev) {
                std::string use = which(parts, part) + "backing loop device " + name;
                if (parse_dev(read_line("/sys/block/" + name + "/dev"), loop_rdev) &&
                    loop_rdev != part.rdev) {
                    std::string further = device_holder(loop_rdev);
                    if (!further.empty()) {
                        use += ", which is " + further;
                    }
                }
                return use;
            }
        }
    }
    return "";
}

bool is_part(const struct stat& file, const void* context)
{
    if (!S_ISBLK(file.st_mode)) {
        return false;
    }
    for (const Part& part : *static_cast<const std::vector<Part>*>(context)) {
        if (part.rdev == file.st_rdev) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string device_opener(uint64_t rdev)
{
    std::vector<Part> parts = device_parts(rdev);
    std::vector<FileOpener> openers = file_openers(is_part, &parts);
    // A probe that only reads (udev's blkid after a device was written) opens
    // and closes it within moments: such openers are looked for again for up
    // to a second before they count. A writer counts at once.
    for (unsigned again = 0; again < 10 && !openers.empty(); ++again) {
        bool reading = true;
        for (const FileOpener& opener : openers) {
            reading = reading && !opener.writing;
        }
        if (!reading) {
            break;
        }
        usleep(100000);
        openers = file_openers(is_part, &parts);
    }
    if (openers.empty()) {
        return "";
    }
    for (const Part& part : parts) {
        if (part.rdev == openers[0].file.st_rdev) {
            return which(parts, part) + "open by " + openers[0].process;
        }
    }
    return "open by " + openers[0].process;
}

std::string device_holder(uint64_t rdev)
{
    std::vector<Part> parts = device_parts(rdev);
    for (std::string (*check)(const std::vector<Part>&) : {mounted, swapping, held, backing}) {
        std::string holder = check(parts);
        if (!holder.empty()) {
            return holder;
        }
    }
    return "";
}

} // namespace host
