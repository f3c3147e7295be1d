// The format utility's passes over image files as a user has them: a dynamic
// VHD that a killed analysis leaves behind, an image larger than the memory a
// run may take, an image with a page the kernel cannot read, and one image in
// memory analysed again and again, each run starting as the one before ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/harness/image_files.h"
#include "tests/scenario/formatter_passes_support.h"

extern char** environ;

using namespace formatter_passes;
using namespace image_files;

namespace {

constexpr uint64_t BLOCK_BYTES = 2 << 20;

std::string scratch(const std::string& name)
{
    return scratch_directory() + "/" + name;
}

// The formatter on the virtual clock with a key script, output thrown away.
struct FormatterRun {
    pid_t pid = -1;
    FormatterRun(const std::vector<std::string>& host_args, const std::string& keys)
    {
        std::vector<std::string> all = {std::string(BIN_DIR) + "/formatter", "--clock=virtual",
                                        "--keys=" + keys};
        all.insert(all.end(), host_args.begin(), host_args.end());
        pid = spawn_quietly(all);
    }
    // Its wait status; its largest resident memory in `max_rss_kb`.
    int finish(long* max_rss_kb = nullptr)
    {
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        pid = -1;
        if (max_rss_kb) {
            *max_rss_kb = usage.ru_maxrss;
        }
        return status;
    }
    ~FormatterRun()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
    }
};

// Where `path` first holds a byte other than `value` from `from` on, or its size.
uint64_t first_other(const std::string& path, char value, uint64_t from = 0)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg((std::streamoff)from);
    std::vector<char> chunk(1 << 20);
    uint64_t at = from;
    while (file.read(chunk.data(), (std::streamsize)chunk.size()) || file.gcount() > 0) {
        for (std::streamsize i = 0; i < file.gcount(); ++i) {
            if (chunk[(size_t)i] != value) {
                return at + (uint64_t)i;
            }
        }
        at += (uint64_t)file.gcount();
    }
    return at;
}

TEST(ImageFiles, AnAnalysisKilledPartWayLeavesASoundVhdWithWhatItWrote)
{
    // qemu-img makes 256 MiB 521 x 16 x 63: 129 blocks of 2 MiB.
    const std::string path = scratch("killed.vhd");
    ASSERT_EQ(make_vhd(path, "256M"), "");
    const uint64_t empty = file_size(path);
    FormatterRun run({"--disk=image:" + path + ",rw"}, "3{Enter}");
    ASSERT_GT(run.pid, 0);
    // Killed once it has added its fourth block: the three before are whole.
    for (int waited_ms = 0; waited_ms < 20000 && file_size(path) < empty + 4 * BLOCK_BYTES; ++waited_ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(run.pid, SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(run.finish())) << "the run ended before it was killed";

    EXPECT_EQ(vhd_problems(read_bytes(path)), "");
    const std::string raw = path + ".raw";
    std::string output;
    ASSERT_TRUE(run_shell("qemu-img info -f vpc '" + path + "' && qemu-img convert -f vpc -O raw '" + path +
                              "' '" + raw + "'",
                          &output))
        << output;
    const uint64_t disk_bytes = 521ull * 16 * 63 * 512;
    ASSERT_EQ(file_size(raw), disk_bytes);
    // The analysis writes sector after sector: the pattern, then nothing yet.
    const uint64_t written = first_other(raw, 'o');
    EXPECT_GE(written, 3 * BLOCK_BYTES);
    EXPECT_LT(written, disk_bytes);
    EXPECT_EQ(first_other(raw, '\0', written), disk_bytes);
    std::remove(raw.c_str());
}

TEST(ImageFiles, AnAnalysisOfALargeImageKeepsTheRunSmallInMemory)
{
    // 1024 x 255 x 63: 8.4 GB, sparse. The analysis is stopped after 150 MB.
    const std::string path = scratch("large.img");
    write_bytes(path, "");
    ASSERT_EQ(truncate(path.c_str(), (off_t)(1024ull * 255 * 63 * 512)), 0);
    const uint32_t sectors = 300000;
    FormatterRun run({"--disk=image:" + path + ",geometry=1024x255x63"},
                     "3{Enter}{disk:" + std::to_string(2 * sectors) + "}{Esc}");
    long max_rss_kb = 0;
    const int status = run.finish(&max_rss_kb);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == WAITING) << status;
    EXPECT_LT(max_rss_kb, 64 * 1024);
    EXPECT_GE(first_other(path, 'o'), (uint64_t)sectors * 512);
    std::remove(path.c_str());
}

// An image with a page the kernel cannot read: the file sits in a squashfs
// image, mounted through a loop device, whose one stored block (the only page
// that is not zeros) is damaged, so reading that page fails with EIO as a
// failing disk under an image would. Mounting needs root. The mount is made in
// a mount namespace of the test's own, so however the test ends, the kernel
// takes it down with the process, and the loop device under it with it.
struct UnreadablePage {
    // 20 x 2 x 17 sectors; page 40 is sectors 320 to 327, C/H/S 9/0/15 to 9/1/5.
    static constexpr uint32_t PAGE = 40;
    std::string mount_point;
    std::string image;
    std::string why; // empty when it is ready
    bool mounted = false;

    UnreadablePage()
    {
        const std::string directory = scratch("unreadable");
        mount_point = directory + "/mnt";
        if (!run_shell("mkdir -p '" + directory + "/files' '" + mount_point + "'", &why)) {
            return;
        }
        std::string disk(20 * 2 * 17 * 512, '\0');
        std::fill(disk.begin() + PAGE * 4096, disk.begin() + (PAGE + 1) * 4096, '\x5A');
        write_bytes(directory + "/files/disk.img", disk);
        const std::string filesystem = directory + "/disk.squashfs";
        if (!run_shell("mksquashfs '" + directory + "/files' '" + filesystem +
                           "' -b 4096 -noappend -no-fragments -no-xattrs -quiet",
                       &why)) {
            return;
        }
        // Data blocks start after the 96-byte superblock (no compressor options)
        // and end where the inode table does: here, the one compressed page.
        std::string bytes = read_bytes(filesystem);
        const uint64_t inodes = bytes.size() >= 96 ? little_endian(bytes, 64) : 0;
        if (bytes.compare(0, 4, "hsqs") != 0 || (little_endian(bytes, 24) & 0x0400) || inodes <= 96 ||
            inodes > bytes.size()) {
            why = "not the squashfs layout expected";
            return;
        }
        std::fill(bytes.begin() + 96, bytes.begin() + (long)inodes, '\xFF');
        write_bytes(filesystem, bytes);
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
            return;
        }
        if (!run_shell("mount -t squashfs -o ro,loop '" + filesystem + "' '" + mount_point + "'", &why)) {
            return;
        }
        mounted = true;
        image = mount_point + "/disk.img";
        why.clear();
    }
    ~UnreadablePage()
    {
        if (mounted && !run_shell("umount '" + mount_point + "'")) {
            run_shell("umount -l '" + mount_point + "'");
        }
    }
    static uint64_t little_endian(const std::string& bytes, uint64_t at)
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < 8; ++i) {
            value |= (uint64_t)(uint8_t)bytes[at + i] << (8 * i);
        }
        return value;
    }
};

TEST(ImageFiles, ARunThatHasEndedLeavesNoLockBehind)
{
    // 160 x 16 x 63 in /dev/shm: long enough for the helper threads, the
    // windows unmapped behind and a background fdatasync to be under way.
    char directory[] = "/dev/shm/image_files_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/again.img";
    write_bytes(path, "");
    ASSERT_EQ(truncate(path.c_str(), (off_t)(160ull * 16 * 63 * 512)), 0);
    for (int i = 0; i < 30; ++i) {
        FormatterRun run({"--disk=image:" + path}, "3{Enter}");
        const int status = run.finish();
        // 66: "in use by another run that writes it (locked)"
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == WAITING) << "run " << i << ": " << status;
    }
    EXPECT_EQ(first_other(path, 'o'), 160ull * 16 * 63 * 512);
    std::remove(path.c_str());
    rmdir(directory);
}

TEST(ImageFiles, AVerifyOverAnUnreadablePageStopsThere)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting the damaged filesystem needs root";
    }
    UnreadablePage page;
    ASSERT_EQ(page.why, "");
    const std::string drive = "--disk=image:" + page.image + ",ro,geometry=20x2x17";

    // Every call that reaches the page fails with 20h, as a failed read of the file;
    // the sectors on either side of it are read.
    const RunResult calls = run_program("disk_probe", {drive},
                                        {"v:80:9:0:1:17", "v:80:9:1:1:5", "r:80:9:0:15:1", "r:80:9:1:5:1",
                                         "v:80:9:0:1:14", "r:80:9:0:14:1", "v:80:9:1:6:12", "r:80:9:1:6:1"});
    ASSERT_EQ(calls.status, 0) << calls.stderr_text;
    const Trace disk = disk_calls(calls.trace);
    ASSERT_EQ(disk.size(), 8u);
    for (size_t i = 0; i < disk.size(); ++i) {
        EXPECT_EQ(disk[i].result("ah"), i < 4 ? 0x20u : 0x00u) << disk[i].raw;
    }
    // The first of those failures is named, with the host's error; the others are not.
    EXPECT_NE(calls.stderr_text.find(": verify of sectors 306-322 failed: EIO (Input/output error)\n"),
              std::string::npos)
        << calls.stderr_text;
    EXPECT_EQ(calls.stderr_text.find("failed", calls.stderr_text.find("failed") + 1), std::string::npos)
        << calls.stderr_text;

    // Verify Disk stops at the track that holds it, shows where, and ends as for a drive that stopped
    // answering.
    const RunResult verify = run_formatter({drive}, "2");
    ASSERT_EQ(verify.status, WAITING) << verify.stderr_text;
    const Trace verifies = records_of(verify.trace, "int13", 0x04);
    ASSERT_FALSE(verifies.empty());
    const DiskPlace last = place_of(verifies.back());
    EXPECT_EQ(last.cylinder * 10 + last.head, 90u) << verifies.back().raw;
    EXPECT_EQ(verifies.back().result("ah"), 0x20u);
    for (size_t i = 0; i + 1 < verifies.size(); ++i) {
        EXPECT_EQ(verifies[i].result("ah"), 0x00u) << verifies[i].raw;
    }
    EXPECT_TRUE(verify.screen.contains("The drive has not responded")) << verify.screen.text();
    EXPECT_TRUE(verify.screen.contains("00        9")) << verify.screen.text();
    EXPECT_EQ(run_formatter({drive}, "2{idle}{Enter}").status, DRIVE_SILENT);
}

} // namespace
