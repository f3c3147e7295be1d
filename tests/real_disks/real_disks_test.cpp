// The programs on real disks: loop devices (one free, one with a mounted file
// system, one used as swap) and NBD servers (qemu-nbd over qcow2 images,
// nbdkit's memory disk), all made by run.sh, which names them in the
// environment and takes them down again. A case whose disk is not there is
// skipped; the last line says how many cases of each kind ran.
//
//   REAL_DISK_FREE, REAL_DISK_MOUNTED, REAL_DISK_MOUNT_POINT   loop devices
//   REAL_DISK_SWAP                                            a loop device used as swap
//   REAL_DISK_STACKED, REAL_DISK_STACKED_UPPER,               a loop device under another one,
//     REAL_DISK_STACKED_MOUNT                                   which has a mounted ext2
//   REAL_DISK_EXPORTED                                        a loop device qemu-nbd exports
//   REAL_DISK_READ_ONLY                                       a read-only loop device
//   REAL_DISK_OWN_MOUNTS                                      "not" and the host's mount namespace
//   NBD_QCOW2, NBD_QCOW2_READ_ONLY, NBD_MEMORY                NBD URIs
//   IMAGE_SERVED_VHD                                          a VHD file qemu-nbd serves
//   REAL_DISK_SCRATCH                                         a folder for the test's files
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libnbd.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/harness/harness.h"

namespace {

constexpr int WAITING = 3;       // the key script was used up while the program waited for a key
constexpr int DISK_REFUSED = 66; // a disk that cannot be used
// The small geometry the formatter's passes are run with: 20 cylinders on the
// disk (348 160 bytes), the twenty-first, diagnostic, one in memory.
const std::string SMALL = ",geometry=20x2x17";
constexpr size_t SMALL_BYTES = 20 * 2 * 17 * 512;
constexpr size_t DISK_BYTES = 8 << 20; // every disk run.sh makes

unsigned device_cases = 0;
unsigned nbd_cases = 0;

std::string env(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

#define NEEDS(variable)                                                                                      \
    const std::string variable = env(#variable);                                                             \
    if (variable.empty())                                                                                    \
        GTEST_SKIP() << #variable " is not set: run through tests/real_disks/run.sh";

RunResult run(const char* program, const std::vector<std::string>& host_args, const std::string& keys,
              const char* clock = "--clock=paced")
{
    RunOptions options;
    options.host_args = host_args;
    options.host_args.insert(options.host_args.begin(), clock);
    options.keys = keys;
    options.timer_latches = false;
    return run_program(program, options);
}

size_t lines_in(const std::string& text)
{
    return (size_t)std::count(text.begin(), text.end(), '\n');
}

// ---- the disks' bytes ------------------------------------------------------------

// The whole device as it is on the device (not the page cache).
std::string read_device(const std::string& path)
{
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    void* buffer = nullptr;
    if (fd < 0 || posix_memalign(&buffer, 4096, DISK_BYTES) != 0) {
        ADD_FAILURE() << "cannot read " << path;
    } else if (pread(fd, buffer, DISK_BYTES, 0) == (ssize_t)DISK_BYTES) {
        bytes.assign(static_cast<char*>(buffer), DISK_BYTES);
    } else {
        ADD_FAILURE() << "short read of " << path;
    }
    free(buffer);
    if (fd >= 0)
        close(fd);
    return bytes;
}

void fill_device(const std::string& path, size_t bytes, char value)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    std::string fill(bytes, value);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, fill.data(), fill.size(), 0), (ssize_t)fill.size());
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
}

std::string read_nbd(const std::string& uri)
{
    std::string bytes(DISK_BYTES, '\0');
    nbd_handle* nbd = nbd_create();
    if (!nbd || nbd_connect_uri(nbd, uri.c_str()) != 0 ||
        nbd_pread(nbd, bytes.data(), DISK_BYTES, 0, 0) != 0) {
        ADD_FAILURE() << uri << ": " << nbd_get_error();
        bytes.clear();
    }
    if (nbd) {
        nbd_shutdown(nbd, 0);
        nbd_close(nbd);
    }
    return bytes;
}

// FNV-1a, to show two states of a disk in a message.
uint64_t hash(const std::string& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// ---- what a run did ----------------------------------------------------------------

std::vector<uint32_t> call_times(const RunResult& run, uint8_t function)
{
    std::vector<uint32_t> times;
    for (const TraceRecord& call : records_of(run.trace, "int13", function))
        times.push_back(call.result("dt"));
    return times;
}

// Every call of `function` ended with `status` (cf set unless 0).
void expect_every_call(const RunResult& run, uint8_t function, uint32_t status, size_t at_least)
{
    const Trace calls = records_of(run.trace, "int13", function);
    EXPECT_GE(calls.size(), at_least) << "int 13h " << std::hex << (int)function;
    for (const TraceRecord& call : calls) {
        ASSERT_EQ(call.result("ah"), status) << call.raw;
        ASSERT_EQ(call.result("cf"), status ? 1u : 0u) << call.raw;
    }
}

// The benchmark on a real disk: its figures are what the reads really took,
// which vary from read to read and are nothing a drive model gives.
void expect_measured(const RunResult& measured, const std::string& line)
{
    ASSERT_EQ(measured.status, 0) << measured.stderr_text;
    EXPECT_TRUE(measured.screen.contains("Perf Index")) << measured.screen.text();
    EXPECT_NE(measured.stderr_text.find(line), std::string::npos) << measured.stderr_text;
    EXPECT_EQ(measured.stderr_text.find("host's cache"), std::string::npos) << measured.stderr_text;
    const std::vector<uint32_t> reads = call_times(measured, 0x02);
    ASSERT_GE(reads.size(), 20u);
    EXPECT_GT(std::set<uint32_t>(reads.begin(), reads.end()).size(), 3u) << "the reads' times do not vary";
    const RunResult model = run("vloquark", {"--disk=sim:16x16x63"}, "x", "--clock=virtual");
    ASSERT_EQ(model.status, 0) << model.stderr_text;
    EXPECT_NE(call_times(model, 0x02), reads) << "the reads took a drive model's times";
}

// ---- block devices -------------------------------------------------------------------

TEST(Device, TheBenchmarkMeasuresAFreeDeviceWithUncachedReadsOnEveryClock)
{
    NEEDS(REAL_DISK_FREE);
    const std::string before = read_device(REAL_DISK_FREE);
    const std::string line =
        "device " + REAL_DISK_FREE + " (read-only): 16384 sectors (8.4 MB); 16x16x63 addresses 16128 of them";
    for (const char* clock : {"--clock=paced", "--clock=virtual", "--clock=real"}) {
        SCOPED_TRACE(clock);
        ++device_cases;
        const RunResult measured = run("vloquark", {"--disk=device:" + REAL_DISK_FREE}, "x", clock);
        expect_measured(measured, line);
        EXPECT_EQ(measured.stderr_text.find("in use"), std::string::npos) << measured.stderr_text;
        EXPECT_EQ(count_of(measured.trace, "int13", 0x03) + count_of(measured.trace, "int13", 0x05), 0u);
    }
    EXPECT_EQ(hash(read_device(REAL_DISK_FREE)), hash(before));
}

TEST(Device, AMountedDeviceIsMeasuredReadOnlyWithAWarning)
{
    NEEDS(REAL_DISK_MOUNTED);
    NEEDS(REAL_DISK_MOUNT_POINT);
    ++device_cases;
    const RunResult measured = run("vloquark", {"--disk=device:" + REAL_DISK_MOUNTED}, "x");
    expect_measured(measured, "device " + REAL_DISK_MOUNTED + " (read-only)");
    EXPECT_NE(measured.stderr_text.find("device " + REAL_DISK_MOUNTED + " is in use (mounted on " +
                                        REAL_DISK_MOUNT_POINT +
                                        "): attached read-only; other I/O on it "
                                        "disturbs the figures"),
              std::string::npos)
        << measured.stderr_text;
}

TEST(Device, WritingIsRefusedWhileSomethingElseUsesTheDevice)
{
    NEEDS(REAL_DISK_FREE);
    NEEDS(REAL_DISK_MOUNTED);
    NEEDS(REAL_DISK_MOUNT_POINT);
    const std::string before = read_device(REAL_DISK_FREE);
    struct Case {
        const char* program;
        std::string disk;
        bool hold_free; // this test holds the free device open exclusively meanwhile
        std::string holder;
    } const cases[] = {
        {"formatter", REAL_DISK_MOUNTED, false, "mounted on " + REAL_DISK_MOUNT_POINT},
        {"vloquark", REAL_DISK_MOUNTED, false, "mounted on " + REAL_DISK_MOUNT_POINT},
        {"formatter", REAL_DISK_FREE, true, "it cannot be opened exclusively"},
        {"formatter", env("REAL_DISK_SWAP"), false, "used as swap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        if (c.disk.empty()) {
            continue; // no swap area could be made
        }
        ++device_cases;
        int held = c.hold_free ? open(REAL_DISK_FREE.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC) : -1;
        ASSERT_EQ(held < 0, !c.hold_free);
        const RunResult refused = run(c.program, {"--disk=device:" + c.disk + ",rw"}, "3{Enter}");
        if (held >= 0)
            close(held);
        EXPECT_EQ(refused.status, DISK_REFUSED) << refused.stderr_text;
        EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
        EXPECT_NE(refused.stderr_text.find("device " + c.disk + ": in use (" + c.holder), std::string::npos)
            << refused.stderr_text;
        EXPECT_EQ(count_of(refused.trace, "int13"), 0u);
    }
    EXPECT_EQ(hash(read_device(REAL_DISK_FREE)), hash(before));
}

// ---- uses this kernel cannot show ------------------------------------------------------

std::string kernel_name(const std::string& device)
{
    return device.substr(device.rfind('/') + 1);
}

std::string dev_numbers(const std::string& device)
{
    struct stat info;
    if (stat(device.c_str(), &info) != 0)
        return "";
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

// run.sh started the tests in a mount namespace other than the host's.
bool in_own_mount_namespace(const std::string& own_mounts)
{
    std::error_code error;
    const std::string own = std::filesystem::read_symlink("/proc/self/ns/mnt", error).string();
    return !error && !own.empty() && own_mounts.rfind("not ", 0) == 0 && own_mounts.substr(4) != own;
}

// The kernel's table of block devices (/sys/class/block) as a kernel with
// partition tables, RAID and the device mapper shows it: partitions under their
// disk, each with its "partition" and "dev" files, and what holds a device under
// its "holders". It is laid over the real table in the tests' own mount
// namespace only, so the host never sees it and it is gone with the tests
// however they end; the destructor takes it away for the tests that follow.
class BlockTable {
  public:
    BlockTable()
    {
        laid =
            mount("block-table", ROOT, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=755") == 0;
    }
    ~BlockTable()
    {
        if (laid)
            umount2(ROOT, MNT_DETACH);
    }
    bool laid = false;

    void add_device(const std::string& name) { make(name + "/holders"); }
    void add_partition(const std::string& disk, const std::string& name, const std::string& dev)
    {
        add_device(disk + "/" + name);
        write(disk + "/" + name + "/partition", "1");
        write(disk + "/" + name + "/dev", dev);
        std::filesystem::create_directory_symlink(disk + "/" + name, path(name));
    }
    // A holder of a device, and the holder's own entry; `mapped` is a device
    // mapper's name for it.
    void add_holder(const std::string& device, const std::string& holder, const std::string& mapped = "")
    {
        make(device + "/holders/" + holder);
        make(holder);
        if (!mapped.empty()) {
            make(holder + "/dm");
            write(holder + "/dm/name", mapped);
        }
    }

  private:
    static constexpr const char* ROOT = "/sys/class/block";
    static std::string path(const std::string& relative) { return std::string(ROOT) + "/" + relative; }
    static void make(const std::string& relative) { std::filesystem::create_directories(path(relative)); }
    static void write(const std::string& relative, const std::string& text)
    {
        std::ofstream(path(relative)) << text << "\n";
    }
};

// What holds a partition or a device through a table of its own is refused as
// what the kernel holds is, and named; read-only the run goes on with the warning.
TEST(Device, WritingIsRefusedWhileAPartitionOrAHolderUsesTheDevice)
{
    NEEDS(REAL_DISK_FREE);
    NEEDS(REAL_DISK_MOUNTED);
    NEEDS(REAL_DISK_MOUNT_POINT);
    NEEDS(REAL_DISK_OWN_MOUNTS);
    const std::string swap = env("REAL_DISK_SWAP");
    // Never over the host's own table.
    if (!in_own_mount_namespace(REAL_DISK_OWN_MOUNTS))
        GTEST_SKIP() << "not in a mount namespace of its own";
    const std::string disk = kernel_name(REAL_DISK_FREE);
    const std::string before = read_device(REAL_DISK_FREE);
    enum Use { MOUNTED_PARTITION, SWAP_PARTITION, MAPPED, HELD_PARTITION };
    struct Case {
        Use use;
        std::string holder;
    } const cases[] = {
        {MOUNTED_PARTITION, "its partition " + disk + "p1 mounted on " + REAL_DISK_MOUNT_POINT},
        {SWAP_PARTITION, "its partition " + disk + "p2 used as swap"},
        {MAPPED, "held by dm-7 (scratch-volume)"},
        {HELD_PARTITION, "its partition " + disk + "p3 held by md127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        if (c.use == SWAP_PARTITION && swap.empty())
            continue;
        BlockTable table;
        ASSERT_TRUE(table.laid) << "cannot mount over /sys/class/block";
        table.add_device(disk);
        switch (c.use) {
        case MOUNTED_PARTITION:
            table.add_partition(disk, disk + "p1", dev_numbers(REAL_DISK_MOUNTED));
            break;
        case SWAP_PARTITION:
            table.add_partition(disk, disk + "p2", dev_numbers(swap));
            break;
        case MAPPED:
            table.add_holder(disk, "dm-7", "scratch-volume");
            break;
        case HELD_PARTITION:
            table.add_partition(disk, disk + "p3", "259:77");
            table.add_holder(disk + "p3", "md127");
            break;
        }
        ++device_cases;
        const RunResult refused = run("formatter", {"--disk=device:" + REAL_DISK_FREE + ",rw"}, "3{Enter}");
        EXPECT_EQ(refused.status, DISK_REFUSED) << refused.stderr_text;
        EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
        EXPECT_NE(refused.stderr_text.find("device " + REAL_DISK_FREE + ": in use (" + c.holder +
                                           "); it is not attached writable"),
                  std::string::npos)
            << refused.stderr_text;
        EXPECT_EQ(count_of(refused.trace, "int13"), 0u);

        if (c.use == MOUNTED_PARTITION) {
            ++device_cases;
            const RunResult measured = run("vloquark", {"--disk=device:" + REAL_DISK_FREE}, "x");
            expect_measured(measured, "device " + REAL_DISK_FREE + " (read-only)");
            EXPECT_NE(measured.stderr_text.find("device " + REAL_DISK_FREE + " is in use (" + c.holder +
                                                "): attached read-only"),
                      std::string::npos)
                << measured.stderr_text;
        }
    }
    EXPECT_EQ(hash(read_device(REAL_DISK_FREE)), hash(before));
}

// Users that leave the device's holders empty and do not hold it exclusively:
// a loop device stacked on it (with a file system mounted on that one) and a
// server that exports it. With rw each is refused and named; read-only the
// benchmark measures it with the warning.
TEST(Device, WritingIsRefusedWhileALoopDeviceOrAServerUsesTheDevice)
{
    struct Case {
        std::string device;
        std::string holder;
    } const cases[] = {
        {env("REAL_DISK_STACKED"), "backing loop device " + kernel_name(env("REAL_DISK_STACKED_UPPER")) +
                                       ", which is mounted on " + env("REAL_DISK_STACKED_MOUNT")},
        {env("REAL_DISK_EXPORTED"), "open by qemu-nbd (pid "},
    };
    unsigned ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        if (c.device.empty()) {
            continue; // not made: run.sh said why
        }
        ++ran;
        const std::string before = read_device(c.device);
        for (const char* program : {"formatter", "vloquark"}) {
            ++device_cases;
            const RunResult refused = run(program, {"--disk=device:" + c.device + ",rw"}, "3{Enter}");
            EXPECT_EQ(refused.status, DISK_REFUSED) << refused.stderr_text;
            EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
            EXPECT_NE(refused.stderr_text.find("device " + c.device + ": in use (" + c.holder),
                      std::string::npos)
                << refused.stderr_text;
            EXPECT_EQ(count_of(refused.trace, "int13"), 0u);
        }
        ++device_cases;
        const RunResult measured = run("vloquark", {"--disk=device:" + c.device}, "x");
        expect_measured(measured, "device " + c.device + " (read-only)");
        EXPECT_NE(measured.stderr_text.find("device " + c.device + " is in use (" + c.holder),
                  std::string::npos)
            << measured.stderr_text;
        EXPECT_EQ(hash(read_device(c.device)), hash(before));
    }
    if (!ran)
        GTEST_SKIP() << "no stacked or exported loop device: run through tests/real_disks/run.sh as root";
}

// The kernel marks the device read-only (losetup -r): rw ends the run before any
// call, as a read-only NBD export does; read-only it is measured.
TEST(Device, RwIsRefusedOnAReadOnlyDevice)
{
    NEEDS(REAL_DISK_READ_ONLY);
    const std::string before = read_device(REAL_DISK_READ_ONLY);
    ++device_cases;
    const RunResult refused = run("formatter", {"--disk=device:" + REAL_DISK_READ_ONLY + ",rw"}, "3{Enter}");
    EXPECT_EQ(refused.status, DISK_REFUSED) << refused.stderr_text;
    EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
    EXPECT_NE(refused.stderr_text.find("device " + REAL_DISK_READ_ONLY +
                                       ": the device is read-only; it cannot be attached rw"),
              std::string::npos)
        << refused.stderr_text;
    EXPECT_EQ(count_of(refused.trace, "int13"), 0u);
    ++device_cases;
    expect_measured(run("vloquark", {"--disk=device:" + REAL_DISK_READ_ONLY}, "x"),
                    "device " + REAL_DISK_READ_ONLY + " (read-only)");
    EXPECT_EQ(hash(read_device(REAL_DISK_READ_ONLY)), hash(before));
}

// Where the host refuses uncached I/O the run goes on through its cache, and
// says at the end that the figures are not the drive's.
TEST(Device, WithoutUncachedReadsTheRunSaysTheFiguresCameFromTheCache)
{
    NEEDS(REAL_DISK_FREE);
    ++device_cases;
    setenv("LD_PRELOAD", NO_DIRECT_LIBRARY, 1);
    setenv("NO_DIRECT_PATH", REAL_DISK_FREE.c_str(), 1);
    // A sanitized program checks that its runtime comes first; the shim has none.
    const std::string sanitizer = env("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    const RunResult cached = run("vloquark", {"--disk=device:" + REAL_DISK_FREE}, "x");
    unsetenv("LD_PRELOAD");
    unsetenv("NO_DIRECT_PATH");
    if (sanitizer.empty())
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
    ASSERT_EQ(cached.status, 0) << cached.stderr_text;
    EXPECT_TRUE(cached.screen.contains("Perf Index")) << cached.screen.text();
    const std::string line =
        "device " + REAL_DISK_FREE + ": reads came from the host's cache; figures are not the drive's\n";
    ASSERT_GE(cached.stderr_text.size(), line.size()) << cached.stderr_text;
    EXPECT_EQ(cached.stderr_text.substr(cached.stderr_text.size() - line.size()), line) << cached.stderr_text;
}

// A run with `library` preloaded and `variables` set for it.
RunResult run_preloaded(const char* library,
                        const std::vector<std::pair<std::string, std::string>>& variables,
                        const std::vector<std::string>& host_args)
{
    setenv("LD_PRELOAD", library, 1);
    for (const auto& variable : variables)
        setenv(variable.first.c_str(), variable.second.c_str(), 1);
    // A sanitized program checks that its runtime comes first; the shim has none.
    const std::string sanitizer = env("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (sanitizer + (sanitizer.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    const RunResult result = run("vloquark", host_args, "x");
    unsetenv("LD_PRELOAD");
    for (const auto& variable : variables)
        unsetenv(variable.first.c_str());
    if (sanitizer.empty())
        unsetenv("ASAN_OPTIONS");
    else
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
    return result;
}

// The calls from the first that failed with `first` on: that one, then AAh on every one.
void expect_lost_from(const RunResult& run, uint32_t first)
{
    const Trace calls = disk_calls(run.trace);
    auto failed = std::find_if(calls.begin(), calls.end(), [](const TraceRecord& r) {
        return r.result("cf") == 1 && r.arg("ah") != 0xAA && r.arg("ah") != 0xDC;
    });
    ASSERT_NE(failed, calls.end()) << run.stderr_text;
    EXPECT_EQ(failed->result("ah"), first) << failed->raw;
    for (auto at = failed + 1; at != calls.end(); ++at)
        EXPECT_EQ(at->result("ah"), 0xAAu) << at->raw;
}

// A device that goes away (ENXIO) is lost: AAh from then on, and the benchmark
// ends as for a drive that does not answer. One that stops answering times out
// (80h) and is lost; --max-time ends a run whose call waits on it.
TEST(Device, ADeviceThatGoesAwayOrStopsAnsweringIsLost)
{
    NEEDS(REAL_DISK_FREE);
    const std::vector<std::pair<std::string, std::string>> after = {{"DEVICE_FAULT_PATH", REAL_DISK_FREE},
                                                                    {"DEVICE_FAULT_AFTER", "40"}};
    auto with = [&](const char* fault) {
        auto variables = after;
        variables.push_back({"DEVICE_FAULT", fault});
        return variables;
    };
    ++device_cases;
    const RunResult gone =
        run_preloaded(DEVICE_FAULT_LIBRARY, with("gone"), {"--disk=device:" + REAL_DISK_FREE});
    EXPECT_EQ(gone.status, 5) << gone.stderr_text;
    expect_lost_from(gone, 0xAA);
    EXPECT_NE(gone.stderr_text.find(": lost: the device went away (ENXIO"), std::string::npos)
        << gone.stderr_text;

    ++device_cases;
    const auto start = std::chrono::steady_clock::now();
    const RunResult late = run_preloaded(DEVICE_FAULT_LIBRARY, with("stall"),
                                         {"--disk=device:" + REAL_DISK_FREE + ",timeout=1"});
    EXPECT_EQ(late.status, 5) << late.stderr_text;
    expect_lost_from(late, 0x80);
    EXPECT_NE(late.stderr_text.find("no answer in 1 s (timeout=1)"), std::string::npos) << late.stderr_text;

    ++device_cases;
    const RunResult limited = run_preloaded(DEVICE_FAULT_LIBRARY, with("stall"),
                                            {"--disk=device:" + REAL_DISK_FREE, "--max-time=2"});
    EXPECT_EQ(limited.status, 75) << limited.stderr_text;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(Device, VerifyDiskReadsEveryTrackAndWritesNothing)
{
    NEEDS(REAL_DISK_FREE);
    ++device_cases;
    const std::string before = read_device(REAL_DISK_FREE);
    const RunResult verified = run("formatter", {"--disk=device:" + REAL_DISK_FREE + ",family"}, "2");
    ASSERT_EQ(verified.status, WAITING) << verified.stderr_text;
    // The maker's query gives the device's cylinders plus one; the pass covers them and the diagnostic one.
    const Trace query = records_of(verified.trace, "int13", 0xAA);
    ASSERT_FALSE(query.empty());
    EXPECT_EQ(query[0].result("bx"), 17u) << query[0].raw;
    expect_every_call(verified, 0x04, 0x00, 17 * 16);
    EXPECT_EQ(count_of(verified.trace, "int13", 0x03) + count_of(verified.trace, "int13", 0x05), 0u);
    EXPECT_EQ(hash(read_device(REAL_DISK_FREE)), hash(before));
}

// A pass that writes gets 03h on every write without `rw`, and changes nothing;
// with it, what the pass writes is on the device and nothing beyond the geometry.
TEST(Device, SurfaceAnalysisAndFormatWriteOnlyWithRw)
{
    NEEDS(REAL_DISK_FREE);
    struct Case {
        const char* keys;
        uint8_t function; // the call that writes
        char written;     // what the pass leaves on the disk
    } const cases[] = {
        {"3{Enter}", 0x03, 'o'},       // the surface analysis' pattern, 6Fh
        {"1{Enter}{F10}", 0x05, '\0'}, // a low-level format writes its tracks with zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        fill_device(REAL_DISK_FREE, SMALL_BYTES + 4096, 'Z');
        const std::string before = read_device(REAL_DISK_FREE);

        ++device_cases;
        const RunResult refused = run("formatter", {"--disk=device:" + REAL_DISK_FREE + SMALL}, c.keys);
        ASSERT_EQ(refused.status, WAITING) << refused.stderr_text;
        expect_every_call(refused, c.function, 0x03, 20);
        EXPECT_EQ(hash(read_device(REAL_DISK_FREE)), hash(before)) << "written without rw";

        ++device_cases;
        const RunResult written =
            run("formatter", {"--disk=device:" + REAL_DISK_FREE + SMALL + ",rw"}, c.keys);
        ASSERT_EQ(written.status, WAITING) << written.stderr_text;
        expect_every_call(written, c.function, 0x00, 20);
        const std::string after = read_device(REAL_DISK_FREE);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(after.compare(0, SMALL_BYTES, std::string(SMALL_BYTES, c.written)) == 0);
        EXPECT_TRUE(after.compare(SMALL_BYTES, std::string::npos, before, SMALL_BYTES) == 0)
            << "written beyond the geometry";
    }
}

// ---- what is not a block device, and NBD URIs that do not connect ----------------------

TEST(Device, WhatCannotBeAttachedEndsTheRunWithOneLine)
{
    const std::string scratch = scratch_directory();
    const std::string file = scratch + "/plain.img";
    std::ofstream(file) << std::string(1 << 20, '\0');
    struct Case {
        std::string disk;
        int status;
        std::string why;
    } const cases[] = {
        {"device:" + file, DISK_REFUSED, "device " + file + ": not a block device"},
        {"device:" + scratch, DISK_REFUSED, "device " + scratch + ": not a block device"},
        {"device:" + scratch + "/none", DISK_REFUSED, "No such file or directory"},
        {"nbd:nbd+unix:///?socket=" + scratch + "/none.sock", DISK_REFUSED, "cannot connect"},
        {"nbd:nbd://127.0.0.1:1", DISK_REFUSED, "cannot connect"},
        {"nbd:http://example.invalid/", DISK_REFUSED, "cannot connect"},
        {"sim:ide40,rw", 64, "rw is for image:, device: and nbd: disks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        const RunResult refused = run("vloquark", {"--disk=" + c.disk}, "x");
        EXPECT_EQ(refused.status, c.status) << refused.stderr_text;
        EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
        EXPECT_NE(refused.stderr_text.find(c.why), std::string::npos) << refused.stderr_text;
    }
}

// ---- image files other programs use --------------------------------------------------

std::string file_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A raw image of 20 × 4 × 17 sectors, its geometry derived from its size, filled with `value`.
std::string raw_image(const std::string& name, char value)
{
    const std::string path = scratch_directory() + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(20 * 4 * 17 * 512, value);
    return path;
}

// Waits up to ten seconds for `done`.
template <typename Condition> bool eventually(Condition done)
{
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Whether the kernel's table of locks holds an open file description lock of
// `access` ("READ", "WRITE") on the file.
bool ofd_locked(const std::string& path, const std::string& access)
{
    struct stat file;
    if (stat(path.c_str(), &file) != 0)
        return false;
    char where[64];
    snprintf(where, sizeof where, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
             (unsigned long long)file.st_ino);
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, mine, pid, on;
        if (fields >> number >> kind >> mode >> mine >> pid >> on && kind == "OFDLCK" && mine == access &&
            on == where)
            return true;
    }
    return false;
}

// Whether a line of `text` ends with `tail`, where a # in `tail` stands for a number.
bool holds_line(const std::string& text, const std::string& tail)
{
    std::string pattern;
    for (char c : tail)
        pattern += c == '#'                                                      ? std::string("[0-9]+")
                   : std::string("^$\\.*+?()[]{}|").find(c) != std::string::npos ? std::string("\\") + c
                                                                                 : std::string(1, c);
    const std::regex line(pattern + "$");
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        if (std::regex_search(each, line))
            return true;
    return false;
}

// A command's status and what it printed (both streams).
struct Ran {
    int status;
    std::string output;
};
Ran shell(const std::string& command)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    Ran ran{-1, ""};
    if (!pipe)
        return ran;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        ran.output.append(buffer, n);
    int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ran;
}

// A program that holds a file for as long as this object lives: started with a
// pipe as its standard input (qemu-io reads its commands there, and ends when it
// closes), killed with this test should the test die.
struct Holder {
    pid_t pid = -1;
    int input = -1;
    explicit Holder(std::vector<std::string> arguments)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(ends[0], 0);
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(&argument[0]);
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(ends[0]);
        input = ends[1];
    }
    // Ends it as a user would: its input closed, then SIGTERM.
    int end(int signal = SIGTERM)
    {
        if (input >= 0)
            close(input);
        input = -1;
        int status = -1;
        if (pid > 0) {
            kill(pid, signal);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return status;
    }
    ~Holder() { end(SIGKILL); }
};

// Another program writes the file: QEMU's tools (which lock bytes of their own),
// or a process that only has it open for writing. With rw the run is refused,
// naming it, and the file is left as it was; read-only the run goes on and says
// the file may change under it.
TEST(ImageFile, AFileAnotherProgramWritesIsNotWrittenAndIsReadWithAWarning)
{
    NEEDS(IMAGE_SERVED_VHD);
    const std::string held_raw = raw_image("held-by-qemu-io.img", 'Q');
    const std::string open_raw = raw_image("open-for-writing.img", 'P');
    Holder qemu_io({"qemu-io", "-f", "raw", held_raw});
    ASSERT_TRUE(eventually([&] { return ofd_locked(held_raw, "READ"); })) << "qemu-io took no lock";
    int writer = open(open_raw.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string tests = "real_disk_tests (pid " + std::to_string(getpid()) + ")";
    struct Case {
        std::string path;
        const char* rw; // what attaches it writable: a VHD's rw, nothing for a raw image
        // How a run that would write it and a run that reads it name the
        // other program; # stands for its process id.
        std::string refused, warned;
    } const cases[] = {
        {IMAGE_SERVED_VHD, ",rw", "locked by qemu-nbd (pid #)", "locked for writing by qemu-nbd (pid #)"},
        {held_raw, "", "locked by qemu-io (pid #)", "locked for writing by qemu-io (pid #)"},
        {open_raw, "", "open for writing by " + tests, "open for writing by " + tests},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = file_bytes(c.path);
        const RunResult refused =
            run("formatter", {"--disk=image:" + c.path + c.rw}, "3{Enter}", "--clock=virtual");
        EXPECT_EQ(refused.status, DISK_REFUSED) << refused.stderr_text;
        EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
        EXPECT_TRUE(holds_line(refused.stderr_text, "image " + c.path + ": in use (" + c.refused +
                                                        "); it is not attached writable"))
            << refused.stderr_text;
        EXPECT_EQ(count_of(refused.trace, "int13"), 0u);

        const RunResult measured = run("vloquark", {"--disk=image:" + c.path}, "x", "--clock=virtual");
        EXPECT_EQ(measured.status, 0) << measured.stderr_text;
        EXPECT_TRUE(
            holds_line(measured.stderr_text, "image " + c.path + " is in use (" + c.warned +
                                                 "): attached read-only; it may change under the run"))
            << measured.stderr_text;
        EXPECT_EQ(hash(file_bytes(c.path)), hash(before));
    }
    close(writer);
}

// The other direction: while a run may write a file it holds a write lock on
// all of it, and QEMU's tools refuse it, for writing and for reading; once the
// run has ended they open it. A run that only reads shares the file with them
// and with other such runs.
TEST(ImageFile, QemuToolsCannotOpenAFileWhileARunMayWriteIt)
{
    if (shell("command -v qemu-io && command -v qemu-img").status != 0)
        GTEST_SKIP() << "qemu-io or qemu-img is missing (qemu-utils)";
    const std::string image = raw_image("written.img", 'W');
    const std::string quoted = "'" + image + "'";
    const std::string before = file_bytes(image);
    {
        Holder writing({std::string(BIN_DIR) + "/disk_probe", "--clock=real",
                        "--keys=", "--disk=image:" + image, "--", "h"});
        ASSERT_TRUE(eventually([&] { return ofd_locked(image, "WRITE"); })) << "the run took no write lock";
        for (const std::string& tool :
             {"qemu-io -f raw -c 'write -P 0 0 512' " + quoted, "qemu-io -r -f raw -c 'read 0 512' " + quoted,
              "qemu-img convert -f raw -O raw " + quoted + " '" + image + ".copy'",
              "timeout 10 qemu-nbd -f raw --socket='" + image + ".sock' " + quoted}) {
            SCOPED_TRACE(tool);
            const Ran refused = shell(tool);
            EXPECT_NE(refused.status, 0) << refused.output;
            EXPECT_NE(refused.output.find("Failed to lock byte"), std::string::npos) << refused.output;
        }
        // A run stopped by a signal ends itself, and lets the file go.
        const int status = writing.end();
        EXPECT_TRUE(WIFEXITED(status)) << status;
    }
    EXPECT_FALSE(ofd_locked(image, "WRITE"));
    const Ran read = shell("qemu-io -r -f raw -c 'read -P 0x57 0 512' " + quoted);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(hash(file_bytes(image)), hash(before)) << "written while a run held it";

    // Two benchmarks and qemu-io read one file at the same time.
    Holder measuring(
        {std::string(BIN_DIR) + "/vloquark", "--clock=real", "--keys={ms:20000}x", "--disk=image:" + image});
    ASSERT_TRUE(eventually([&] { return ofd_locked(image, "READ"); })) << "the benchmark took no read lock";
    const RunResult second = run("vloquark", {"--disk=image:" + image}, "x", "--clock=virtual");
    EXPECT_EQ(second.status, 0) << second.stderr_text;
    EXPECT_EQ(second.stderr_text.find("in use"), std::string::npos) << second.stderr_text;
    const Ran shared = shell("qemu-io -r -f raw -c 'read -P 0x57 0 512' " + quoted);
    EXPECT_EQ(shared.status, 0) << shared.output;
}

// A raw image that cannot be opened for writing (on a read-only mount): the
// benchmark reads it as it is; the format utility says how to attach it read-only.
TEST(ImageFile, AFileThatCannotBeWrittenIsReadByTheBenchmarkAndTheFormatterNamesRo)
{
    NEEDS(REAL_DISK_OWN_MOUNTS);
    if (!in_own_mount_namespace(REAL_DISK_OWN_MOUNTS))
        GTEST_SKIP() << "not in a mount namespace of its own";
    const std::string folder = scratch_directory() + "/read-only-mount";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mount("read-only", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0);
    const std::string image = folder + "/disk.img";
    std::ofstream(image, std::ios::binary) << std::string(20 * 4 * 17 * 512, 'R');
    ASSERT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr),
              0);

    const RunResult measured = run("vloquark", {"--disk=image:" + image}, "x", "--clock=virtual");
    EXPECT_EQ(measured.status, 0) << measured.stderr_text;
    const RunResult refused = run("formatter", {"--disk=image:" + image}, "3{Enter}", "--clock=virtual");
    EXPECT_EQ(refused.status, DISK_REFUSED) << refused.stderr_text;
    EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
    EXPECT_NE(
        refused.stderr_text.find("image " + image +
                                 ": it cannot be opened for writing (Read-only file system); give ro to "
                                 "attach it read-only"),
        std::string::npos)
        << refused.stderr_text;
    const RunResult verified = run("formatter", {"--disk=image:" + image + ",ro"}, "2", "--clock=virtual");
    EXPECT_EQ(verified.status, WAITING) << verified.stderr_text;
    umount2(folder.c_str(), MNT_DETACH);
}

// ---- NBD disks ------------------------------------------------------------------------

TEST(Nbd, TheBenchmarkMeasuresAnNbdDisk)
{
    NEEDS(NBD_QCOW2);
    ++nbd_cases;
    const RunResult measured = run("vloquark", {"--disk=nbd:" + NBD_QCOW2}, "x");
    expect_measured(measured, "nbd " + NBD_QCOW2 +
                                  " (read-only): 16384 sectors (8.4 MB); 16x16x63 addresses 16128 of them");
}

TEST(Nbd, RwIsRefusedWhenTheServerExportsTheDiskReadOnly)
{
    NEEDS(NBD_QCOW2_READ_ONLY);
    ++nbd_cases;
    const RunResult refused = run("formatter", {"--disk=nbd:" + NBD_QCOW2_READ_ONLY + ",rw"}, "3{Enter}");
    EXPECT_EQ(refused.status, DISK_REFUSED) << refused.stderr_text;
    EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
    EXPECT_NE(refused.stderr_text.find("nbd " + NBD_QCOW2_READ_ONLY + ": the server exports it read-only"),
              std::string::npos)
        << refused.stderr_text;
}

TEST(Nbd, SurfaceAnalysisWritesThePatternOnlyWithRw)
{
    NEEDS(NBD_MEMORY);
    const std::string before = read_nbd(NBD_MEMORY);

    ++nbd_cases;
    const RunResult refused = run("formatter", {"--disk=nbd:" + NBD_MEMORY + SMALL}, "3{Enter}");
    ASSERT_EQ(refused.status, WAITING) << refused.stderr_text;
    expect_every_call(refused, 0x03, 0x03, 20);
    EXPECT_EQ(hash(read_nbd(NBD_MEMORY)), hash(before)) << "written without rw";

    ++nbd_cases;
    const RunResult written = run("formatter", {"--disk=nbd:" + NBD_MEMORY + SMALL + ",rw"}, "3{Enter}");
    ASSERT_EQ(written.status, WAITING) << written.stderr_text;
    expect_every_call(written, 0x03, 0x00, 20);
    const std::string after = read_nbd(NBD_MEMORY);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, SMALL_BYTES, std::string(SMALL_BYTES, 'o')) == 0);
    EXPECT_TRUE(after.compare(SMALL_BYTES, std::string::npos, before, SMALL_BYTES) == 0)
        << "written beyond the geometry";
}

// ---- NBD servers that die or stall ------------------------------------------------------

// A server of this test's own: by default nbdkit's memory disk, whose reads take
// a few milliseconds each, so that a benchmark on it runs for seconds; the test
// kills it, or stops it, mid-run.
struct SlowServer {
    pid_t pid = -1;
    std::string uri;
    explicit SlowServer(const std::string& scratch, bool qemu = false)
    {
        const std::string socket = scratch + (qemu ? "/own-qemu.sock" : "/slow.sock");
        unlink(socket.c_str());
        if (qemu) {
            const std::string image = scratch + "/own.qcow2";
            if (system(("qemu-img create -q -f qcow2 '" + image + "' 8M").c_str()) != 0)
                ADD_FAILURE() << "cannot make " << image;
            pid = spawn_quietly({"/usr/bin/qemu-nbd", "--format=qcow2", "--socket=" + socket, image});
        } else {
            pid = spawn_quietly({"/usr/bin/nbdkit", "--foreground", "--unix", socket, "--filter=delay",
                                 "memory", "8M", "rdelay=3ms"});
        }
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
            usleep(100000);
        uri = "nbd+unix:///?socket=" + socket;
    }
    ~SlowServer()
    {
        if (pid > 0) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::string report_path()
{
    return env("REAL_DISK_SCRATCH") + "/lost-report.json";
}

std::string report_text()
{
    std::ifstream file(report_path());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The benchmark's run while `what` is done to its server after half a second.
RunResult benchmark_while(SlowServer& server, int signal_number, const std::vector<std::string>& extra)
{
    std::thread later([&] {
        usleep(500000);
        kill(server.pid, signal_number);
    });
    std::vector<std::string> args = {"--disk=nbd:" + server.uri + extra[0], "--report=" + report_path()};
    args.insert(args.end(), extra.begin() + 1, extra.end());
    RunResult result = run("vloquark", args, "x");
    later.join();
    return result;
}

// A disk whose server died: the call that found it gone and every call after
// it fail with AAh, one line says why, and the report names the cause.
namespace {

void expect_lost_from_then_on(const RunResult& lost)
{
    const Trace calls = disk_calls(lost.trace);
    auto first_aa = std::find_if(calls.begin(), calls.end(), [](const TraceRecord& r) {
        return r.result("ah") == 0xAA && r.arg("ah") != 0xAA;
    });
    ASSERT_NE(first_aa, calls.end()) << lost.stderr_text;
    for (auto at = first_aa; at != calls.end(); ++at)
        EXPECT_EQ(at->result("ah"), 0xAAu) << at->raw;
    EXPECT_NE(lost.stderr_text.find(": lost: the server closed the connection"), std::string::npos)
        << lost.stderr_text;
    EXPECT_NE(report_text().find("\"lost\": \"the server closed the connection"), std::string::npos)
        << report_text();
}

} // namespace

// A server that dies takes the disk with it: every call from then on fails with
// AAh, the benchmark ends as for a drive that does not answer, with no figure
// it did not measure, and the report says why.
TEST(Nbd, ADiskWhoseServerDiesIsLost)
{
    NEEDS(NBD_MEMORY);
    NEEDS(REAL_DISK_SCRATCH);
    ++nbd_cases;
    SlowServer server(REAL_DISK_SCRATCH);
    const RunResult lost = benchmark_while(server, SIGKILL, {""});
    EXPECT_EQ(lost.status, 5) << lost.stderr_text;
    expect_lost_from_then_on(lost);
    EXPECT_NE(report_text().find("\"reason\": \"drive-not-responding\""), std::string::npos) << report_text();
    EXPECT_NE(report_text().find("\"performance_index\": null"), std::string::npos) << report_text();
}

// So does qemu-nbd's, killed during a surface analysis of its whole disk: the
// format utility ends as for a drive that does not answer.
TEST(Nbd, ADiskWhoseQemuNbdDiesIsLost)
{
    NEEDS(NBD_QCOW2);
    NEEDS(REAL_DISK_SCRATCH);
    ++nbd_cases;
    SlowServer server(REAL_DISK_SCRATCH, true);
    std::thread later([&] {
        usleep(500000);
        kill(server.pid, SIGKILL);
    });
    const RunResult lost = run("formatter", {"--disk=nbd:" + server.uri + ",rw", "--report=" + report_path()},
                               "3{Enter}{idle}{Enter}");
    later.join();
    EXPECT_EQ(lost.status, 4) << lost.stderr_text;
    expect_lost_from_then_on(lost);
}

// A server that stops answering: after timeout= the call fails with 80h and the
// disk is lost; --max-time ends a run whose call waits, on time, and a stop
// signal at once.
TEST(Nbd, AStalledServerTimesOutAndMaxTimeOrASignalEndsTheRun)
{
    NEEDS(NBD_MEMORY);
    NEEDS(REAL_DISK_SCRATCH);
    {
        ++nbd_cases;
        SlowServer server(REAL_DISK_SCRATCH);
        const auto start = std::chrono::steady_clock::now();
        const RunResult timed_out = benchmark_while(server, SIGSTOP, {",timeout=2"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(timed_out.status, 5) << timed_out.stderr_text;
        const Trace calls = disk_calls(timed_out.trace);
        auto late = std::find_if(calls.begin(), calls.end(),
                                 [](const TraceRecord& r) { return r.result("ah") == 0x80; });
        ASSERT_NE(late, calls.end()) << timed_out.stderr_text;
        for (auto at = late + 1; at != calls.end(); ++at)
            EXPECT_EQ(at->result("ah"), 0xAAu) << at->raw;
        EXPECT_NE(timed_out.stderr_text.find("no answer in 2 s (timeout=2)"), std::string::npos)
            << timed_out.stderr_text;
        EXPECT_NE(report_text().find("\"lost\": \"a call had no answer in 2 s"), std::string::npos)
            << report_text();
    }
    {
        ++nbd_cases;
        SlowServer server(REAL_DISK_SCRATCH);
        const auto start = std::chrono::steady_clock::now();
        const RunResult limited = benchmark_while(server, SIGSTOP, {"", "--max-time=2"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(limited.status, 75) << limited.stderr_text;
        EXPECT_NE(limited.stderr_text.find("--max-time=2"), std::string::npos) << limited.stderr_text;
    }
    {
        // A stop signal ends the run at once while a call waits, with its report.
        ++nbd_cases;
        SlowServer server(REAL_DISK_SCRATCH);
        unlink(report_path().c_str());
        pid_t run = spawn_quietly({std::string(BIN_DIR) + "/vloquark", "--clock=paced", "--keys=x",
                                   "--disk=nbd:" + server.uri, "--report=" + report_path()});
        ASSERT_GT(run, 0);
        usleep(500000);
        kill(server.pid, SIGSTOP);
        usleep(500000);
        kill(run, SIGTERM);
        int status = -1;
        for (int i = 0; i < 100 && waitpid(run, &status, WNOHANG) == 0; ++i)
            usleep(100000);
        if (!WIFEXITED(status)) {
            kill(run, SIGKILL);
            waitpid(run, nullptr, 0);
        }
        ASSERT_TRUE(WIFEXITED(status)) << "the run did not end on SIGTERM";
        EXPECT_EQ(WEXITSTATUS(status), 143);
        EXPECT_NE(report_text().find("\"reason\": \"signal\""), std::string::npos) << report_text();
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    printf("real disks: %u device cases and %u NBD cases ran\n", device_cases, nbd_cases);
    return status;
}
