// What a run says about its disks on standard error and in its report: writes
// refused on a disk attached read-only, the first failed host I/O on a disk
// with the host's error, and that no line or report of the host lands in an
// image when standard streams were closed or standard output is the image.
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/harness/harness.h"
#include "tests/harness/image_files.h"
#include "tests/host/disk_support.h"

using namespace disk_test;

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

size_t lines_in(const std::string& text)
{
    return (size_t)std::count(text.begin(), text.end(), '\n');
}

// The refused writes are counted, said once at the end with the description as
// given and what would make the disk writable, and counted in the report.
TEST(DiskRunLines, RefusedWritesAreSaidAtTheEnd)
{
    const std::string directory = scratch_directory();
    const std::string vhd = directory + "/ro.vhd";
    ASSERT_TRUE(image_files::run_shell("qemu-img create -q -f vpc '" + vhd + "' 2M"));
    TempImage raw(20 * 4 * 17);
    const std::string writes[] = {"w:80:0:0:1:1:6F", "w:80:1:0:1:2:6F", "w:80:2:0:1:1:6F"};
    struct Case {
        std::string disk;
        std::string line; // empty: none
    } const cases[] = {
        {"image:" + vhd, "disk_probe: 3 writes to image:" + vhd +
                             " were refused: it is attached read-only (add ,rw to write it)\n"},
        {"image:" + raw.path + ",ro", "disk_probe: 3 writes to image:" + raw.path +
                                          ",ro were refused: it is attached read-only (given ,ro)\n"},
        {"image:" + vhd + ",rw", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        const std::string report = directory + "/refused.json";
        const RunResult run = run_program("disk_probe", {"--disk=" + c.disk, "--report=" + report},
                                          {writes[0], writes[1], writes[2]});
        ASSERT_EQ(run.status, 0) << run.stderr_text;
        for (const TraceRecord& call : disk_calls(run.trace))
            EXPECT_EQ(call.result("ah"), c.line.empty() ? 0x00u : 0x03u) << call.raw;
        if (c.line.empty()) {
            EXPECT_EQ(run.stderr_text.find("refused"), std::string::npos) << run.stderr_text;
        } else {
            EXPECT_NE(run.stderr_text.find(c.line), std::string::npos) << run.stderr_text;
            EXPECT_EQ(lines_in(run.stderr_text), 1u) << run.stderr_text;
        }
        EXPECT_NE(file_text(report).find(c.line.empty() ? "\"refused_writes\": 0" : "\"refused_writes\": 3"),
                  std::string::npos)
            << file_text(report);
    }
}

// A run started with standard streams closed opens them on /dev/null first, so
// the image never takes their numbers; a report to a standard output that is
// the image is refused. The image's bytes are the same after every run.
TEST(DiskRunLines, NoHostOutputLandsInTheImage)
{
    TempImage image(20 * 4 * 17, 0x5A);
    const std::string before = file_text(image.path);
    const std::string run = std::string(BIN_DIR) +
                            "/disk_probe --clock=virtual --keys= --disk=image:" + image.path +
                            ",ro --report=- -- w:80:0:0:1:1:6F";
    struct Case {
        std::string redirections;
        int status;
    } const cases[] = {
        {"<&-", 0}, {">&-", 0}, {"2>&-", 0}, {"<&- >&- 2>&-", 0}, {"1<>'IMAGE'", 64},
    };
    for (const Case& c : cases) {
        std::string redirections = c.redirections;
        size_t at = redirections.find("IMAGE");
        if (at != std::string::npos)
            redirections.replace(at, 5, image.path);
        SCOPED_TRACE(redirections);
        const std::string command =
            run + " " + redirections + (c.status ? " 2>/dev/null" : " >/dev/null 2>&1");
        int status = system(("exec " + command).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_TRUE(file_text(image.path) == before) << "the image was written";
    }
}

// The first failed host I/O on a disk gives one line: the disk, the operation,
// the sectors and the host's error; the failures after it give none.
TEST(DiskRunLines, TheFirstFailedHostIoIsNamed)
{
    TempImage image(32 * 2 * 17, 0x11);
    start_disks({"image:" + image.path + ",geometry=32x2x17"});
    ASSERT_EQ(truncate(image.path.c_str(), 100 * 512), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(DISK_READ, 0x80, 20, 0, 1, 2).status(), STATUS_CONTROLLER_FAILED);
    EXPECT_EQ(call(DISK_WRITE, 0x80, 21, 0, 1, 1).status(), STATUS_CONTROLLER_FAILED);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        said,
        "test: image:" + image.path +
            ",geometry=32x2x17: read of sectors 680-681 failed: the file ends before them (cut short)\n");
}

// A sparse image on a nearly full tmpfs: the pages made ready ahead of a writer
// must not use the space up early; the pass fails only where the space is gone,
// and says ENOSPC. The tmpfs is mounted in a mount namespace of the test's own.
TEST(DiskRunLines, AFullFileSystemFailsOnlyWhereTheSpaceIsGone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string mount_point = scratch_directory() + "/tiny";
    ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mount("tiny", mount_point.c_str(), "tmpfs", 0, "size=8m"), 0) << strerror(errno);
    const std::string path = mount_point + "/sparse.img";
    // 40 x 16 x 63: 20.6 MB, all a hole.
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 40ll * 16 * 63 * 512), 0);
    close(fd);
    RunOptions options;
    options.host_args = {"--disk=image:" + path};
    options.keys = "3{Enter}";
    options.timer_latches = false;
    const RunResult run = run_program("formatter", options);
    umount2(mount_point.c_str(), MNT_DETACH);
    const Trace writes = records_of(run.trace, "int13", 0x03);
    auto failed =
        std::find_if(writes.begin(), writes.end(), [](const TraceRecord& r) { return r.result("ah"); });
    ASSERT_NE(failed, writes.end()) << run.stderr_text;
    EXPECT_EQ(failed->result("ah"), 0x20u) << failed->raw;
    const uint32_t track = (failed->arg("ch") | (failed->arg("cl") & 0xC0) << 2) * 16 + failed->arg("dh");
    EXPECT_GE(track * 63ull * 512, 7ull << 20) << failed->raw;
    EXPECT_NE(run.stderr_text.find("failed: ENOSPC (No space left on device)"), std::string::npos)
        << run.stderr_text;
}

} // namespace
