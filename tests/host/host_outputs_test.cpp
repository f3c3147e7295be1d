// The files a run writes: an output path that names an attached disk, in any
// path form, or that cannot be written ends the run with 64 before anything is
// written; the disk is left as it was.
#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// `path` relative to the working directory the programs run in.
std::string relative_to_cwd(const std::string& path)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    std::string up;
    for (const char* c = cwd; *c; ++c)
        if (*c == '/' && c[1])
            up += "../";
    return (up.empty() ? "./" : up) + path.substr(1);
}

TEST(HostOutputs, AnOutputThatIsAnAttachedDiskIsRefusedBeforeAnythingIsWritten)
{
    std::string directory = scratch_directory() + "/outputs";
    mkdir(directory.c_str(), 0755);
    std::string image = directory + "/disk.img";
    const std::string contents(20 * 4 * 17 * 512, '\x6F');
    std::ofstream(image, std::ios::binary) << contents;
    std::string link = directory + "/link.img", hard = directory + "/hard.img";
    ASSERT_EQ(symlink("disk.img", link.c_str()), 0);
    ASSERT_EQ(::link(image.c_str(), hard.c_str()), 0);

    struct Case {
        std::string disk;   // the --disk= option
        std::string output; // an output option naming the disk
    };
    const std::string ro = "--disk=image:" + image + ",ro", rw = "--disk=image:" + image;
    const Case cases[] = {
        {ro, "--trace=" + image},
        {ro, "--dump=" + image},
        {rw, "--dump=" + image},
        {rw, "--trace=" + link},
        {ro, "--dump=" + directory + "/./disk.img"},
        {ro, "--trace=" + directory + "/../outputs/disk.img"},
        {ro, "--dump=" + relative_to_cwd(image)},
        {ro, "--trace=" + hard},
        {"--disk=image:" + link + ",ro", "--dump=" + hard},
        {"--disk=image:" + relative_to_cwd(image), "--trace=" + image},
        {rw, "--save-bad-blocks=" + link},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.host_args = {"--disk=sim:small", c.disk, c.output};
        options.dos_args = {"p:81"};
        RunResult run = run_program("disk_probe", options);
        std::string shown = c.disk + " " + c.output;
        EXPECT_EQ(run.status, 64) << shown << "\n" << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(c.output.substr(0, c.output.find('='))), std::string::npos)
            << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("attached disk"), std::string::npos) << run.stderr_text;
        EXPECT_TRUE(file_text(image) == contents) << shown << ": the image was written";
    }
}

TEST(HostOutputs, AnOutputThatCannotBeWrittenEndsTheRunAtItsStart)
{
    std::string directory = scratch_directory() + "/unwritable";
    mkdir(directory.c_str(), 0755);
    std::string existing = directory + "/existing";
    std::ofstream(existing) << "keep me";
    std::string file_as_directory = existing + "/dump";
    const std::string outputs[] = {
        "--dump=" + directory + "/missing/dump",   "--dump=" + directory,  "--dump=" + file_as_directory,
        "--trace=" + directory + "/missing/trace", "--trace=" + directory,
    };
    for (const std::string& output : outputs) {
        RunOptions options;
        options.host_args = {"--disk=sim:small", output};
        options.dos_args = {"p:80"};
        RunResult run = run_program("disk_probe", options);
        EXPECT_EQ(run.status, 64) << output << "\n" << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(output), std::string::npos) << run.stderr_text;
        EXPECT_EQ(run.trace_text, "") << output << ": the run went on";
    }
    // Two outputs cannot share one file: the dump would overwrite the trace.
    std::string shared = directory + "/shared";
    RunResult run =
        run_program("disk_probe", {"--disk=sim:small", "--dump=" + shared, "--trace=" + shared}, {"p:80"});
    EXPECT_EQ(run.status, 64) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("--trace"), std::string::npos) << run.stderr_text;
    // The check truncates nothing and leaves no file of its own behind.
    EXPECT_EQ(file_text(existing), "keep me");
    EXPECT_FALSE(exists(shared));

    // Outputs sent to one device are the user's choice.
    run = run_program("disk_probe", {"--disk=sim:small", "--dump=/dev/null", "--trace=/dev/null"}, {"p:80"});
    EXPECT_EQ(run.status, 0) << run.stderr_text;

    // A path that can be written: the run goes on, and an existing file is kept
    // until the run's end writes it.
    std::string dump = directory + "/dump";
    std::ofstream(dump) << "old";
    run = run_program("disk_probe", {"--disk=sim:small", "--dump=" + dump}, {"p:80"});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(file_text(dump).size(), 4000u);
}

} // namespace
