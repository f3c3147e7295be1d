// What the user hands the host that is not what it looks like: a FIFO or a
// device in place of an image or a key file, control bytes in options and
// scripts, one image attached twice. Each ends the run at once with one line
// of plain text on standard error.
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

// One line of plain text: printable bytes (UTF-8 included) and a final newline.
bool one_plain_line(const std::string& text)
{
    if (text.empty() || text.back() != '\n')
        return false;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7F)
            return false;
        // A C1 control in UTF-8 (C2 80 to C2 9F) acts as a control on some terminals.
        if (c == 0xC2 && i + 2 < text.size() && (unsigned char)text[i + 1] >= 0x80 &&
            (unsigned char)text[i + 1] <= 0x9F)
            return false;
    }
    return true;
}

std::string scratch(const std::string& name)
{
    return scratch_directory() + "/" + name;
}

RunResult run_quickly(const std::vector<std::string>& host_args, const std::vector<std::string>& dos_args)
{
    RunOptions options;
    options.host_args = host_args;
    options.dos_args = dos_args;
    options.give_keys = false;
    options.timeout_seconds = 10; // a run that blocks is ended with SIGTERM (143)
    return run_program("pc_probe", options);
}

TEST(HostHostileInput, AFifoOrADeviceIsNoImage)
{
    std::string fifo = scratch("image.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& disk :
         {"image:" + fifo + ",ro", "image:" + fifo, std::string("image:/dev/zero,ro")}) {
        RunResult run = run_quickly({"--disk=" + disk}, {"say", "started"});
        EXPECT_FALSE(run.timed_out) << disk << ": the open waited";
        EXPECT_EQ(run.status, 66) << disk << "\n" << run.stderr_text;
        EXPECT_TRUE(one_plain_line(run.stderr_text)) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("not a regular file"), std::string::npos) << run.stderr_text;
    }
}

TEST(HostHostileInput, KeyFilesAreReadWithALimitAndNeverWaitForAWriter)
{
    std::string large = scratch("large.keys");
    std::ofstream(large) << std::string((1 << 20) + 1, 'a');
    std::string largest = scratch("largest.keys");
    std::ofstream(largest) << std::string(1 << 20, 'a');
    std::string fifo = scratch("keys.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string file;
        int status;
        const char* says; // in the error line
    };
    const Case cases[] = {
        {"/dev/zero", 64, "longer than 1048576 bytes"},
        {large, 64, "longer than 1048576 bytes"},
        {fifo, 64, "no writer"},
        {scratch_directory(), 64, "Is a directory"},
        {largest, 0, nullptr},
        {"/dev/null", 0, nullptr},
    };
    for (const Case& c : cases) {
        RunResult run = run_quickly({"--keys-file=" + c.file}, {"say", "started"});
        EXPECT_FALSE(run.timed_out) << c.file;
        EXPECT_EQ(run.status, c.status) << c.file << "\n" << run.stderr_text;
        if (c.says) {
            EXPECT_TRUE(one_plain_line(run.stderr_text)) << run.stderr_text;
            EXPECT_NE(run.stderr_text.find(c.says), std::string::npos) << run.stderr_text;
        }
    }
    // A FIFO whose writer is there when the run starts gives its keys: this end
    // holds the FIFO open, writes the script, and closes once it has been read.
    int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "{Esc}", 5), 5);
    std::thread writer([fd] {
        int waiting = 1;
        for (int i = 0; i < 1000 && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0; ++i)
            usleep(10000);
        close(fd);
    });
    RunResult run = run_quickly({"--keys-file=" + fifo}, {"keys", "1"});
    writer.join();
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.screen.trimmed_row(1), "011B");
}

TEST(HostHostileInput, ErrorLinesQuoteTheBytesTheyEcho)
{
    std::string key_file = scratch("hostile.keys");
    std::ofstream(key_file) << "ab{\x1b]0;owned\x07}";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shown; // how the hostile bytes appear
    };
    const Case cases[] = {
        {{"--keys={\x1b[2J}"}, 64, "{\\x1B[2J}"},
        {{"--keys-file=" + key_file}, 64, "\\x1B]0;owned\\x07"},
        {{"--disk=sim:\x1b]0;owned\x07"}, 64, "sim:\\x1B]0;owned\\x07"},
        {{"--disk=sim:small,fault=read:1/2/3:40\n,ro"}, 64, "\\x0A"},
        {{"--bogus\x1b[31m"}, 64, "--bogus\\x1B[31m"},
        {{"--clock=\x9b"
          "31m"},
         64,
         "\\x9B31m"},
        {{"--clock=\xc2\x9b"
          "31m"},
         64,
         "\\xC2\\x9B31m"},
        {{"--disk=image:/nonexistent/\x1b[2J"}, 66, "/nonexistent/\\x1B[2J"},
        {{"--clock=fa\\st"}, 64, "fa\\\\st"},
        {{"--clock=\xc3\xa9t\xc3\xa9"}, 64, "\xc3\xa9t\xc3\xa9"}, // UTF-8 text is kept
    };
    for (const Case& c : cases) {
        RunResult run = run_quickly(c.args, {"say", "started"});
        EXPECT_EQ(run.status, c.status) << run.command_line << "\n" << run.stderr_text;
        EXPECT_TRUE(one_plain_line(run.stderr_text)) << run.command_line << "\n" << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(c.shown), std::string::npos) << run.stderr_text;
    }
}

TEST(HostHostileInput, AnImageNamedTwiceIsSaidToBe)
{
    std::string image = scratch("twice.img");
    std::ofstream(image, std::ios::binary) << std::string(20 * 4 * 17 * 512, '\0');
    std::string link = scratch("twice-link.img");
    ASSERT_EQ(symlink(image.c_str(), link.c_str()), 0);
    const std::vector<std::string> pairs[] = {
        {"--disk=image:" + image, "--disk=image:" + image},
        {"--disk=image:" + image + ",ro", "--disk=image:" + link},
        {"--disk=image:" + image, "--disk=sim:small", "--disk=image:" + link + ",ro"},
    };
    for (const auto& disks : pairs) {
        RunResult run = run_quickly(disks, {"say", "started"});
        EXPECT_EQ(run.status, 64) << run.command_line << "\n" << run.stderr_text;
        EXPECT_TRUE(one_plain_line(run.stderr_text)) << run.stderr_text;
        EXPECT_EQ(run.stderr_text.find("another run"), std::string::npos) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(disks.front() + " (unit 80h)"), std::string::npos) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(disks.back()), std::string::npos) << run.stderr_text;
    }
    // Two read-only views of one file are harmless.
    RunResult run =
        run_quickly({"--disk=image:" + image + ",ro", "--disk=image:" + link + ",ro"}, {"say", "ok"});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
}

} // namespace
