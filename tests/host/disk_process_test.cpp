// The disks as a run of a program sees them: the trace of every call, image
// data that outlives the run however it ends, the lock against a second
// writer, and the exit statuses of wrong descriptions and unusable images.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "tests/harness/harness.h"
#include "tests/host/disk_support.h"

// Runs disk_probe as a separate process and judges the disks by what is left outside it: exit
// status, error text, trace and the bytes of the image file. Most tests wait for the probe to end
// through run_program; Background instead keeps one alive while the test looks at the image or
// starts a second probe on it. Status 64 stands for a wrong description and 66 for an image that
// cannot be used, the values sysexits.h gives to usage errors and missing input.
extern char** environ;

namespace {

using disk_test::TempImage;

// The line without its time.
std::string body(const TraceRecord& record)
{
    // The time is the text before the first space. A line without a space comes back whole,
    // because npos + 1 wraps to 0.
    return record.raw.substr(record.raw.find(' ') + 1);
}

// A probe in the background on the real clock; killed at the end of the test.
struct Background {
    pid_t pid = -1;
    explicit Background(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all = {std::string(BIN_DIR) + "/disk_probe", "--clock=real", "--keys="};
        all.insert(all.end(), arguments.begin(), arguments.end());
        pid = spawn_quietly(all);
    }
    // With WNOHANG, waitpid gives 0 only while the child is alive. Once it has ended, the call
    // returns its pid or -1, and both count as not running.
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    void kill_now()
    {
        if (pid > 0) {
            // SIGKILL cannot be caught, so the probe gets no chance to flush or close anything.
            // The wait that follows makes sure it is gone, and its lock with it, before the test
            // goes on.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    // Also covers a test that leaves early through a failed ASSERT.
    ~Background() { kill_now(); }
};

bool sector_holds(const TempImage& image, uint32_t lba, uint8_t value)
{
    std::vector<uint8_t> bytes = image.sector(lba);
    return bytes == std::vector<uint8_t>(512, value);
}

// Waits up to five seconds for `done`.
template <typename Condition> bool eventually(Condition done)
{
    for (int i = 0; i < 500; ++i) {
        // Tested before the first sleep, so a condition that already holds costs no waiting.
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(DiskRun, TraceShowsEachCallWithItsRegistersAndServiceTime)
{
    RunResult run =
        run_program("disk_probe", {"--disk=sim:small,family", "--disk=sim:mfm20"},
                    {"p:80", "d", "x:80", "x:81", "w:80:3:1:17:2:6F", "r:80:33:0:1:1", "k:81:600:3"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    Trace calls;
    for (const TraceRecord& record : run.trace) {
        if (record.kind == "int13" || record.kind == "far") {
            calls.push_back(record);
        }
    }
    // Seven commands make eight records, because d leads to both an int13 call and a far call.
    ASSERT_EQ(calls.size(), 8u) << run.trace_text;
    // Function 08 reports the last cylinder, 1F or 31, while AA counts 33 (0021) with the
    // diagnostic cylinder. The second disk lacks the family option, so AA fails there. Cylinder
    // 600 is 258 in hexadecimal: 58 goes into ch, and the two high bits join sector 1 in cl as 81.
    // Lines that stop at dt= leave open a time that depends on the mechanics.
    const char* expected[] = {
        "int13 ah=08 al=00 ch=00 cl=00 dh=00 dl=80 -> cf=0 ah=00 ch=1F cl=11 dh=01 dl=02 dt=30",
        "int13 ah=DC al=00 ch=00 cl=00 dh=00 dl=FF -> cf=0 ah=CD es=F000 bx=0100 dt=30",
        "far F000:0100 ah=02 -> al=02",
        "int13 ah=AA al=00 ch=00 cl=00 dh=00 dl=80 -> cf=0 ah=00 bx=0021 cl=11 dh=02 dt=30",
        "int13 ah=AA al=00 ch=00 cl=00 dh=00 dl=81 -> cf=1 ah=01 bx=0000 cl=00 dh=00 dt=30",
        "int13 ah=03 al=02 ch=03 cl=11 dh=01 dl=80 -> cf=0 ah=00 dt=",
        "int13 ah=02 al=01 ch=21 cl=01 dh=00 dl=80 -> cf=1 ah=04 dt=",
        "int13 ah=0C al=00 ch=58 cl=81 dh=03 dl=81 -> cf=0 ah=00 dt=",
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(body(calls[i]).compare(0, std::strlen(expected[i]), expected[i]), 0) << body(calls[i]);
    }
    // Each call starts where the one before it ended.
    for (size_t i = 1; i < calls.size(); ++i) {
        // A far record carries no dt, so the record after it cannot be checked this way.
        if (calls[i - 1].kind == "int13") {
            EXPECT_EQ(calls[i].time, calls[i - 1].time + calls[i - 1].result("dt")) << calls[i].raw;
        }
    }
    EXPECT_GT(calls[7].result("dt"), 100u * 1193) << "600 cylinders on the stepper drive";
}

TEST(DiskRun, ImageDataIsInTheFileWhenTheRunEnds)
{
    TempImage image(20 * 4 * 17);
    RunResult run = run_program("disk_probe", {"--disk=image:" + image.path}, {"w:80:2:3:5:4:6F", "q:07"});
    ASSERT_EQ(run.status, 7) << run.stderr_text;
    // Cylinder 2, head 3, sector 5 on the derived 20x4x17 geometry is sector 191 of the file, and
    // four sectors end at 194; 195 must stay zero.
    for (uint32_t lba = (2 * 4 + 3) * 17 + 4; lba < (2 * 4 + 3) * 17 + 8; ++lba) {
        EXPECT_TRUE(sector_holds(image, lba, 0x6F)) << lba;
    }
    EXPECT_TRUE(sector_holds(image, (2 * 4 + 3) * 17 + 8, 0x00));

    // A run that is killed: what it wrote is in the file while it still runs, and after.
    Background writer({"--disk=image:" + image.path, "--", "w:80:0:0:1:2:A5", "h"});
    // Sector 1 is the second of the two written, so waiting for it shows that the write got to its
    // end.
    ASSERT_TRUE(eventually([&] { return sector_holds(image, 1, 0xA5); }));
    EXPECT_TRUE(writer.running());
    writer.kill_now();
    EXPECT_TRUE(sector_holds(image, 0, 0xA5));
    EXPECT_TRUE(sector_holds(image, 1, 0xA5));

    // The next run reads it back.
    run = run_program("disk_probe", {"--disk=image:" + image.path}, {"r:80:0:0:1:2", "c:A5:2"});
    ASSERT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_NE(run.trace_text.find("\"same\""), std::string::npos) << run.trace_text;
}

TEST(DiskRun, AnImageHasOneWriterOrManyReaders)
{
    TempImage image(20 * 4 * 17);
    std::string rw = "--disk=image:" + image.path;
    std::string ro = rw + ",ro";
    {
        // The block ends this writer before the reader below starts; otherwise its lock would
        // refuse the reader.
        Background writer({rw, "--", "h"});
        ASSERT_TRUE(eventually([&] { return writer.running(); }));
        // Give it time to take its lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The writer shuts out a read-only run as well, not just a second writer.
        for (const std::string& second : {rw, ro}) {
            RunResult run = run_program("disk_probe", {second}, {"p:80"});
            EXPECT_EQ(run.status, 66) << second;
            EXPECT_NE(run.stderr_text.find("locked"), std::string::npos) << run.stderr_text;
        }
    }
    Background reader({ro, "--", "h"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(reader.running());
    EXPECT_EQ(run_program("disk_probe", {ro}, {"r:80:0:0:1:1"}).status, 0);
    // A reader admits another reader but no writer; after it is killed, the same writer starts
    // normally.
    EXPECT_EQ(run_program("disk_probe", {rw}, {"p:80"}).status, 66);
    reader.kill_now();
    EXPECT_EQ(run_program("disk_probe", {rw}, {"p:80"}).status, 0);
}

TEST(DiskRun, WrongDescriptionsEndWithStatus64)
{
    // 0x1x1 is not a hexadecimal number here but 0 cylinders, 1 head and 1 sector. Cylinder 40
    // lies beyond the drive's diagnostic cylinder, 32.
    const char* descriptions[] = {
        "--disk=sim:ide41",
        "--disk=floppy:a",
        "--disk=sim:small,fault=read:0/0/1",
        "--disk=sim:small,bad=40/0/1",
        "--disk=sim:small,geometry=0x1x1",
    };
    for (const char* disk : descriptions) {
        RunResult run = run_program("disk_probe", {disk}, {"p:80"});
        EXPECT_EQ(run.status, 64) << disk;
        EXPECT_NE(run.stderr_text.find("--disk="), std::string::npos) << run.stderr_text;
        // Exactly one newline: the error is a single line.
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
    }
    // A bad sector off an image's derived geometry is found once the image is open.
    TempImage image(20 * 4 * 17);
    RunResult run = run_program("disk_probe", {"--disk=image:" + image.path + ",bad=21/0/1"}, {"p:80"});
    // The image itself opens, so this counts as a wrong description, 64, and not as an unusable
    // image.
    EXPECT_EQ(run.status, 64) << run.stderr_text;
}

TEST(DiskRun, UnusableImagesEndWithStatus66)
{
    std::string directory = scratch_directory();
    auto make = [&](const char* name, uint64_t bytes) {
        std::string path = directory + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a probe opens it.
        std::ofstream(path, std::ios::binary) << std::string(bytes, '\0');
        return path;
    };
    // The last entry asks for 10 x 1 x 17, or 170 sectors, from a file that holds 10.
    const std::string descriptions[] = {
        "image:" + directory + "/missing.img",
        "image:" + directory, // not a file
        "image:" + make("empty.img", 0),
        "image:" + make("odd.img", 1000),           // not whole sectors
        "image:" + make("shapeless.img", 51 * 512), // 3 x 17 sectors fit no geometry
        "image:" + make("short.img", 10 * 512) + ",geometry=10x1x17",
    };
    for (const std::string& disk : descriptions) {
        RunResult run = run_program("disk_probe", {"--disk=" + disk}, {"p:80"});
        EXPECT_EQ(run.status, 66) << disk << ": " << run.stderr_text;
        EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1) << run.stderr_text;
    }
    // The same 51 sectors that no derived geometry fits are accepted once the option names 3x1x17.
    RunResult run = run_program(
        "disk_probe", {"--disk=image:" + make("fine.img", 51 * 512) + ",geometry=3x1x17"}, {"p:80"});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
}

} // namespace
