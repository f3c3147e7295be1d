// The programs on real disks: loop devices (one free, one with a mounted file
// system) and NBD servers (qemu-nbd over qcow2 images, nbdkit's memory disk),
// all made by run.sh, which names them in the environment and takes them down
// again. A case whose disk is not there is skipped; the last line says how
// many cases of each kind ran.
//
//   REAL_DISK_FREE, REAL_DISK_MOUNTED, REAL_DISK_MOUNT_POINT   loop devices
//   NBD_QCOW2, NBD_QCOW2_READ_ONLY, NBD_MEMORY                NBD URIs
//   REAL_DISK_SCRATCH                                         a folder for the test's files
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <libnbd.h>
#include <set>
#include <sys/stat.h>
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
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
        {"image:" + file + ",rw", 64, "rw is for device: and nbd: disks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        const RunResult refused = run("vloquark", {"--disk=" + c.disk}, "x");
        EXPECT_EQ(refused.status, c.status) << refused.stderr_text;
        EXPECT_EQ(lines_in(refused.stderr_text), 1u) << refused.stderr_text;
        EXPECT_NE(refused.stderr_text.find(c.why), std::string::npos) << refused.stderr_text;
    }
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

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    printf("real disks: %u device cases and %u NBD cases ran\n", device_cases, nbd_cases);
    return status;
}
