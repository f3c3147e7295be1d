// The run's outputs are whole or not there: a regular file is replaced only by
// a complete one, an output that cannot be written in full ends the run with
// 74, no output overwrites an input or a block device, a FIFO with no reader is
// refused at once, pipes are outputs, and every signal that would end the
// process ends the run with its outputs written.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

size_t lines_of(const std::string& text)
{
    return (size_t)std::count(text.begin(), text.end(), '\n');
}

std::string fresh_directory(const std::string& name)
{
    std::string directory = scratch_directory() + "/" + name;
    mkdir(directory.c_str(), 0755);
    return directory;
}

// A program of BIN_DIR started with `arguments`, standard output on `out_fd`
// (-1: /dev/null), standard error into `err_path`, every signal at its default.
pid_t start(const std::string& name, const std::vector<std::string>& arguments, int out_fd,
            const std::string& err_path)
{
    std::vector<std::string> all = {std::string(BIN_DIR) + "/" + name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_t child = fork();
    if (child != 0)
        return child;
    for (int number = 1; number < NSIG; ++number)
        signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = open("/dev/null", O_RDONLY);
    int out = out_fd >= 0 ? out_fd : open("/dev/null", O_WRONLY);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// The exit status (128 + N for a death by signal N), or -1 after `seconds`
// (the program is then killed).
int finish(pid_t child, int seconds)
{
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// The run's status when `bash -c command` ends.
int shell(const std::string& command)
{
    std::string quoted = "'";
    for (char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    int status = system(("bash -c " + quoted + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostOutputFiles, AnOutputNotWrittenInFullEndsTheRunWith74)
{
    std::string directory = fresh_directory("full");
    std::string report = directory + "/report.json";
    // Each output to a device that takes nothing: one line naming it, status
    // 74, and the report (written last) names it and carries that status.
    for (const char* option :
         {"--dump", "--trace", "--screenshot", "--record", "--save-defects", "--report"}) {
        RunOptions options;
        options.host_args = {std::string(option) + "=/dev/full"};
        if (std::string(option) != "--report")
            options.host_args.push_back("--report=" + report);
        options.dos_args = {"say", "done"};
        unlink(report.c_str());
        RunResult run = run_program("pc_probe", options);
        EXPECT_EQ(run.status, 74) << option << "\n" << run.stderr_text;
        EXPECT_EQ(run.stderr_text, "pc_probe: " + std::string(option) +
                                       "=/dev/full: could not be written: No space left on device\n");
        if (std::string(option) != "--report") {
            std::string text = file_text(report);
            EXPECT_NE(text.find("\"status\": 74"), std::string::npos) << option << "\n" << text;
            EXPECT_NE(text.find("\"outputs_not_written\": [\n      \"" + std::string(option) + "\"\n"),
                      std::string::npos)
                << text;
        }
    }

    // A file system with no room left, in a mount namespace of the test's own:
    // the trace does not fit; the old trace stays as it was, no temporary file
    // is left, and the outputs after it (the dump, the report) still fit.
    if (geteuid() != 0)
        GTEST_SKIP() << "a tmpfs of the test's own needs root";
    std::string small = directory + "/small", out = directory + "/copied";
    mkdir(small.c_str(), 0755);
    mkdir(out.c_str(), 0755);
    int status =
        shell("unshare -m bash -c \"mount -t tmpfs -o size=64k tmpfs " + small + " || exit 99; echo old > " +
              small + "/trace; " + BIN_DIR + "/pc_probe --clock=virtual --keys= --trace=" + small +
              "/trace --dump=" + small + "/dump --report=" + small + "/report -- lines 30000 2> " + out +
              "/stderr; echo \\$? > " + out + "/status; ls -A " + small + " > " + out + "/listed; cp " +
              small + "/* " + out + "/\"");
    if (status == 99)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(file_text(out + "/status"), "74\n") << file_text(out + "/stderr");
    EXPECT_EQ(file_text(out + "/stderr"),
              "pc_probe: --trace=" + small + "/trace: could not be written: No space left on device\n");
    EXPECT_EQ(file_text(out + "/listed"), "dump\nreport\ntrace\n");
    EXPECT_EQ(file_text(out + "/trace"), "old\n");
    EXPECT_EQ(file_text(out + "/dump").size(), 4000u);
    std::string text = file_text(out + "/report");
    EXPECT_NE(text.find("\"outputs_not_written\": [\n      \"--trace\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST(HostOutputFiles, EverySignalThatWouldEndTheProcessEndsTheRunWithItsOutputs)
{
    std::string directory = fresh_directory("signals");
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ,
                       SIGVTALRM, SIGPROF}) {
        std::string name = strsignal(number);
        std::string dump = directory + "/dump", report = directory + "/report", trace = directory + "/trace";
        for (const std::string& path : {dump, report, trace})
            unlink(path.c_str());
        pid_t child = start("pc_probe",
                            {"--clock=real", "--keys=", "--dump=" + dump, "--report=" + report,
                             "--trace=" + trace, "--", "say", "waiting", "wait", "100000000"},
                            -1, directory + "/stderr");
        usleep(500 * 1000);
        kill(child, number);
        EXPECT_EQ(finish(child, 20), 128 + number) << name << ": " << file_text(directory + "/stderr");
        Screen screen = load_dump(dump);
        EXPECT_EQ(screen.trimmed_row(1), "waiting") << name;
        std::string text = file_text(report);
        EXPECT_NE(text.find("\"reason\": \"signal\""), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("\"signal\": " + std::to_string(number) + ","), std::string::npos) << name;
        std::string traced = file_text(trace);
        EXPECT_NE(traced.find(" end " + std::to_string(128 + number) + "\n"), std::string::npos) << name;
    }
}

TEST(HostOutputFiles, AReaderSeesTheOldReportOrTheNewNeverAPart)
{
    std::string directory = fresh_directory("reader");
    std::string report = directory + "/report.json";
    // A file the user made private is replaced by one with a new file's mode.
    write_file(report, "{}\n");
    chmod(report.c_str(), 0600);
    mode_t mask = umask(027);
    std::set<std::string> complete = {"{}\n"};
    std::set<std::string> seen;
    std::atomic<bool> done{false};
    size_t reads = 0;
    std::thread reader([&] {
        while (!done.load()) {
            seen.insert(file_text(report));
            ++reads;
        }
    });
    // Each run's report differs from the last (its command tail).
    for (int run = 0; run < 40; ++run) {
        RunResult result = run_program("pc_probe", {"--report=" + report}, {"say", std::to_string(run)});
        EXPECT_EQ(result.status, 0) << result.stderr_text;
        complete.insert(file_text(report));
    }
    done.store(true);
    reader.join();
    umask(mask);
    EXPECT_GT(reads, 40u);
    for (const std::string& text : seen)
        EXPECT_TRUE(complete.count(text)) << "a reader saw a report no run completed:\n" << text;
    struct stat info;
    ASSERT_EQ(stat(report.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only the report is left: no temporary file of any run.
    EXPECT_EQ(shell("test \"$(ls -A " + directory + ")\" = report.json"), 0);
}

TEST(HostOutputFiles, AnOutputNeverOverwritesAnInputOrABlockDevice)
{
    std::string directory = fresh_directory("inputs");
    std::string list = directory + "/list", keys = directory + "/keys", link = directory + "/link";
    const std::string list_text = "1 0 3\n4 1 6\n";
    write_file(list, list_text);
    write_file(keys, "x");
    ASSERT_EQ(symlink("list", link.c_str()), 0);
    struct Case {
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {"--defects=" + list, "--report=" + list},         {"--defects=" + list, "--dump=" + list},
        {"--defects=" + list, "--trace=" + link},          {"--defects=" + link, "--screenshot=" + list},
        {"--defects=" + list, "--record=" + list},         {"--keys-file=" + keys, "--trace=" + keys},
        {"--keys-file=" + keys, "--save-defects=" + keys},
    };
    for (const Case& c : cases) {
        RunResult run = run_program("pc_probe", {c.input, c.output}, {"say", "done"});
        EXPECT_EQ(run.status, 64) << c.input << " " << c.output << "\n" << run.stderr_text;
        EXPECT_EQ(lines_of(run.stderr_text), 1u) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("names the file read by " + c.input.substr(0, c.input.find('='))),
                  std::string::npos)
            << run.stderr_text;
        EXPECT_EQ(file_text(list), list_text);
        EXPECT_EQ(file_text(keys), "x");
    }

    // Loading, editing and saving one list is a use: the list is written back
    // when the program took all of it, and left as it was when one is refused.
    const std::string refused = list_text + "2 1 4\n9999 1 1\n";
    write_file(list, refused);
    RunResult run =
        run_program("formatter", {"--disk=sim:small", "--defects=" + list, "--save-defects=" + list});
    EXPECT_EQ(run.status, 64) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("line 4: cylinder 9999"), std::string::npos) << run.stderr_text;
    EXPECT_EQ(file_text(list), refused);
    write_file(list, list_text);
    run = run_program("formatter", {"--disk=sim:small", "--defects=" + list, "--save-defects=" + list});
    EXPECT_EQ(run.status, 3) << run.stderr_text;
    std::string saved = file_text(list);
    EXPECT_NE(saved.find("# formatter defect list"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n1 0 3\n4 1 6\n"), std::string::npos) << saved;

    // A block device is never an output: a loop device over a scratch file.
    if (geteuid() != 0)
        GTEST_SKIP() << "a loop device needs root";
    std::string backing = directory + "/disk.img";
    const std::string bytes(64 * 1024, '\x5A');
    write_file(backing, bytes);
    std::string named = directory + "/device";
    if (shell("losetup -f --show " + backing + " > " + named) != 0)
        GTEST_SKIP() << "no loop device to be had";
    std::string device = file_text(named);
    device.erase(device.find_last_not_of('\n') + 1);
    for (const char* option : {"--dump=", "--trace=", "--report="}) {
        run = run_program("pc_probe", {option + device}, {"say", "done"});
        EXPECT_EQ(run.status, 64) << run.stderr_text;
        EXPECT_EQ(lines_of(run.stderr_text), 1u) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find("a block device"), std::string::npos) << run.stderr_text;
    }
    EXPECT_TRUE(file_text(device) == bytes) << "the device was written";
    shell("losetup -d " + device);
}

TEST(HostOutputFiles, AFifoWithNoReaderIsRefusedAtOnceAndOneWithAReaderIsStreamed)
{
    std::string directory = fresh_directory("fifo");
    std::string fifo = directory + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const char* option :
         {"--dump", "--trace", "--report", "--save-defects", "--screenshot", "--record"}) {
        RunOptions options;
        options.host_args = {std::string(option) + "=" + fifo};
        options.dos_args = {"say", "done"};
        options.timeout_seconds = 10;
        RunResult run = run_program("pc_probe", options);
        EXPECT_FALSE(run.timed_out) << option;
        EXPECT_EQ(run.status, 64) << option << "\n" << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(std::string(option) + "=" + fifo +
                                       ": cannot be written: a FIFO with no reader"),
                  std::string::npos)
            << run.stderr_text;
    }
    RunOptions options;
    options.host_args = {"--defects=" + fifo};
    options.timeout_seconds = 10;
    RunResult run = run_program("pc_probe", options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 64) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("a FIFO with no writer"), std::string::npos) << run.stderr_text;

    // With its reader there (open before the run starts) the trace goes out
    // as the run goes, to its end.
    int read_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(read_end, 0);
    std::string streamed;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char chunk[4096];
        for (;;) {
            ssize_t n = read(read_end, chunk, sizeof chunk);
            if (n > 0)
                streamed.append(chunk, (size_t)n);
            else if (n == 0 && ended.load())
                break;
            else
                usleep(1000);
        }
    });
    run = run_program("pc_probe", {"--trace=" + fifo}, {"lines", "100"});
    ended.store(true);
    reader.join();
    close(read_end);
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_GT(lines_of(streamed), 100u);
    EXPECT_EQ(streamed.substr(streamed.rfind(' ', streamed.size() - 4)), " end 0\n");
}

TEST(HostOutputFiles, PipesAreOutputsAndAClosedOneIsAnOutputNotWritten)
{
    std::string directory = fresh_directory("pipes");
    std::string bin = BIN_DIR;
    // A process substitution (/dev/fd/N) and standard output through
    // /dev/stdout, which the dump may share (/dev/fd/1: one pipe).
    int status = shell(bin + "/pc_probe --clock=virtual --keys= --report=>(cat > " + directory +
                       "/report) --trace=/dev/stdout --dump=/dev/fd/1 -- lines 10 | cat > " + directory +
                       "/trace; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(status, 0);
    for (int wait = 0; wait < 100 && file_text(directory + "/report").empty(); ++wait)
        usleep(20000);
    usleep(100000);
    std::string report = file_text(directory + "/report");
    EXPECT_EQ(report.substr(0, 2), "{\n");
    EXPECT_EQ(report.substr(report.size() - 2), "}\n");
    std::string trace = file_text(directory + "/trace");
    EXPECT_GT(lines_of(trace), 10u);
    EXPECT_GT(trace.size(), 4000u) << "the dump is missing";
    ASSERT_GT(trace.size(), 7u);
    EXPECT_EQ(trace.substr(trace.size() - 7), " end 0\n");

    // A pipe whose reader is gone: the write fails (EPIPE), not the process
    // (SIGPIPE); the other outputs are written and the status is 74.
    for (const char* option : {"--report=-", "--trace=/dev/stdout", "--dump=/dev/stdout"}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        std::string dump = directory + "/dump";
        unlink(dump.c_str());
        std::vector<std::string> arguments = {"--clock=virtual", "--keys=", option, "--", "lines", "3000"};
        if (std::string(option) != "--dump=/dev/stdout")
            arguments.insert(arguments.begin(), "--dump=" + dump);
        pid_t child = start("pc_probe", arguments, ends[1], directory + "/stderr");
        close(ends[1]);
        EXPECT_EQ(finish(child, 30), 74) << option;
        EXPECT_EQ(file_text(directory + "/stderr"),
                  "pc_probe: " + std::string(option) + ": could not be written: Broken pipe\n");
        if (std::string(option) != "--dump=/dev/stdout") {
            EXPECT_EQ(file_text(dump).size(), 4000u) << option;
        }
    }
}

} // namespace
