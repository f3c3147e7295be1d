// The files a run writes, checked before any is opened for writing: none may
// be an attached disk, two may not be one file, and each must be writable.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/disks/disks.h"
#include "host/options.h"
#include "host/output_paths.h"

namespace host {

namespace {

// Every output of a run, by the option that names it. An option that adds an
// output file adds its path here (empty: not given), so that it is checked
// with the others: not an attached disk, not another output's file, writable.
// A path that stands for standard output ("-") is left out.
struct OutputPath {
    const char* option;
    std::string path;
};

std::vector<OutputPath> output_paths()
{
    return {
        {"--dump", options.dump_path},
        {"--trace", options.trace_path},
        {"--report", options.report_path == "-" ? std::string() : options.report_path},
        {"--save-defects", options.save_defects_path},
        {"--save-bad-blocks", options.save_bad_blocks_path},
        {"--screenshot", options.screenshot_path},
        {"--record", options.record_path},
    };
}

// Empty when `path` can be written, else why not. Nothing that exists is
// truncated, and a file made to find out is removed again.
std::string why_not_writable(const std::string& given)
{
    std::string path = follow_links(given);
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return strerror(EISDIR);
        // A FIFO or a device could block an open; whether it may be written is enough.
        if (!S_ISREG(info.st_mode))
            return access(path.c_str(), W_OK) == 0 ? "" : strerror(errno);
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return strerror(errno);
        close(fd);
        return "";
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return strerror(errno);
    close(fd);
    unlink(path.c_str());
    return "";
}

} // namespace

void check_output_paths()
{
    std::vector<OutputPath> outputs = output_paths();
    std::vector<AttachedFile> disks =
        attached_disk_files(DiskSettings{options.disks, options.no_disk, options.program_name});
    std::vector<FileIdentity> disk_files;
    for (const AttachedFile& disk : disks)
        disk_files.push_back(file_identity(disk.path));
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputPath& output = outputs[i];
        if (output.path.empty())
            continue;
        FileIdentity file = file_identity(output.path);
        for (size_t d = 0; d < disks.size(); ++d) {
            if (same_file(file, disk_files[d]))
                fail_usage("%s=%s: names the disk attached by %s; an output file cannot be an attached disk",
                           output.option, output.path.c_str(), disks[d].option.c_str());
        }
        // Two outputs to one file would overwrite each other; to one device
        // (/dev/null) they are the user's to send there.
        bool device = file.exists && !file.regular;
        for (size_t j = 0; j < i && !device; ++j) {
            if (!outputs[j].path.empty() && same_file(file, file_identity(outputs[j].path)))
                fail_usage("%s=%s: names the same file as %s=%s", output.option, output.path.c_str(),
                           outputs[j].option, outputs[j].path.c_str());
        }
        std::string why = why_not_writable(output.path);
        if (!why.empty())
            fail_usage("%s=%s: cannot be written: %s", output.option, output.path.c_str(), why.c_str());
    }
}

} // namespace host
