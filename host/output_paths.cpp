// The files a run writes, checked before any is opened: none may be an
// attached disk, an input of the run or a block device, two may not be one
// file; then each is opened, so that one that cannot be written ends the run
// at its start.
#include <sys/stat.h>
#include <unistd.h>

#include "host/disks/disks.h"
#include "host/options.h"
#include "host/output_paths.h"

namespace host {

namespace {

// Every output of a run, by the option that names it (an empty path: not
// given). A new output joins with one row here; its writer takes the file
// from output_file(OPTION) and is called from write_outputs (run_end.cpp).
struct OutputRow {
    const char* option;
    std::string HostOptions::*path;
    bool dash_is_stdout; // "-" stands for standard output
    OutputFile file;
};
OutputRow outputs[] = {
    {"--dump", &HostOptions::dump_path, false, {}},
    {"--trace", &HostOptions::trace_path, false, {}},
    {"--report", &HostOptions::report_path, true, {}},
    {"--save-defects", &HostOptions::save_defects_path, false, {}},
    {"--save-bad-blocks", &HostOptions::save_bad_blocks_path, false, {}},
    {"--screenshot", &HostOptions::screenshot_path, false, {}},
    {"--record", &HostOptions::record_path, false, {}},
    {"--text", &HostOptions::text_path, true, {}},
};

const std::string& path_of(const OutputRow& row)
{
    return options.*row.path;
}

bool to_stdout(const OutputRow& row)
{
    return row.dash_is_stdout && path_of(row) == "-";
}

// Standard output (--report=-) is no file to check.
bool names_a_file(const OutputRow& row)
{
    return !path_of(row).empty() && !to_stdout(row);
}

struct Input {
    const char* option;
    const std::string& path;
};

void check_output(size_t index, const std::vector<AttachedFile>& disks,
                  const std::vector<FileIdentity>& disk_files)
{
    const OutputRow& output = outputs[index];
    const char* option = output.option;
    const char* path = path_of(output).c_str();
    FileIdentity file = file_identity(path_of(output));
    struct stat info;
    if (stat(path, &info) == 0 && S_ISBLK(info.st_mode))
        fail_usage(
            "%s=%s: a block device; an output is never a disk (a disk is attached with --disk=device:PATH)",
            option, path);
    for (size_t d = 0; d < disks.size(); ++d) {
        if (same_file(file, disk_files[d]))
            fail_usage("%s=%s: names the disk attached by %s; an output file cannot be an attached disk",
                       option, path, disks[d].option.c_str());
    }
    // An input is never overwritten by an output; the one use of a file as
    // both is loading, editing and saving one defect list.
    const Input inputs[] = {{"--defects", options.defects_path}, {"--keys-file", options.keys_file_path}};
    for (const Input& input : inputs) {
        bool saving_the_list =
            std::string(option) == "--save-defects" && std::string(input.option) == "--defects";
        if (!input.path.empty() && !saving_the_list && same_file(file, file_identity(input.path)))
            fail_usage("%s=%s: names the file read by %s=%s; an output never overwrites an input", option,
                       path, input.option, input.path.c_str());
    }
    // Two outputs to one file would overwrite each other; to one device
    // (/dev/null) or pipe they are the user's to send there.
    bool device = file.exists && !file.regular;
    for (size_t j = 0; j < index && !device; ++j) {
        if (names_a_file(outputs[j]) && same_file(file, file_identity(path_of(outputs[j]))))
            fail_usage("%s=%s: names the same file as %s=%s", option, path, outputs[j].option,
                       path_of(outputs[j]).c_str());
    }
}

} // namespace

void open_outputs()
{
    for (OutputRow& output : outputs)
        output_drop(output.file);
    forget_failed_outputs();
    std::vector<AttachedFile> disks = attached_disk_files(disk_settings());
    std::vector<FileIdentity> disk_files;
    for (const AttachedFile& disk : disks)
        disk_files.push_back(file_identity(disk.path));
    // Standard output is an output file too when an output goes there: it may
    // have been opened on a disk (1<>disk.img).
    struct stat standard_output;
    for (const OutputRow& output : outputs) {
        if (!to_stdout(output) || fstat(STDOUT_FILENO, &standard_output) != 0)
            continue;
        FileIdentity file;
        file.exists = true;
        file.regular = S_ISREG(standard_output.st_mode);
        file.device = (uint64_t)standard_output.st_dev;
        file.inode = (uint64_t)standard_output.st_ino;
        for (size_t d = 0; d < disks.size(); ++d) {
            if (same_file(file, disk_files[d]))
                fail_usage("%s=-: standard output is the disk attached by %s; an output file cannot be an "
                           "attached disk",
                           output.option, disks[d].option.c_str());
        }
    }
    for (size_t i = 0; i < sizeof outputs / sizeof outputs[0]; ++i) {
        if (names_a_file(outputs[i]))
            check_output(i, disks, disk_files);
    }
    // Every check passed: only now is anything made.
    for (OutputRow& output : outputs) {
        if (to_stdout(output)) {
            output_open_stdout(output.file, output.option);
        } else if (!path_of(output).empty()) {
            std::string why = output_open(output.file, output.option, path_of(output));
            if (!why.empty())
                fail_usage("%s=%s: cannot be written: %s", output.option, path_of(output).c_str(),
                           why.c_str());
        }
    }
}

OutputFile* output_file(const char* option)
{
    for (OutputRow& output : outputs) {
        if (std::string(option) == output.option)
            return output_is_open(output.file) ? &output.file : nullptr;
    }
    return nullptr;
}

void drop_unfinished_outputs()
{
    for (OutputRow& output : outputs)
        output_drop(output.file);
}

} // namespace host
