// Host time of a whole benchmark run on the virtual clock: the built-in machine's two
// drives, twelve tests, run as the program itself beside this binary.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string program_path()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, (size_t)length) : std::string("./host_bench");
    return path.substr(0, path.rfind('/') + 1) + "vloquark";
}

int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void run_vloquark(benchmark::State& state, std::vector<std::string> args)
{
    args.insert(args.begin(), program_path());
    for (auto _ : state) {
        if (run(args) != 0) {
            state.SkipWithError("vloquark did not finish its run");
            break;
        }
    }
}

void BM_TwoDriveRunVirtualClock(benchmark::State& state)
{
    run_vloquark(state, {"--clock=virtual", "--keys=x"});
}
BENCHMARK(BM_TwoDriveRunVirtualClock)->Unit(benchmark::kMillisecond);

// As the scenario tests run it: with its screen dump and full trace.
void BM_TwoDriveRunWithTraceAndDump(benchmark::State& state)
{
    std::string dir = "/tmp/vloquark_bench_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    run_vloquark(state,
                 {"--clock=virtual", "--keys=x", "--dump=" + dir + "/screen", "--trace=" + dir + "/trace"});
}
BENCHMARK(BM_TwoDriveRunWithTraceAndDump)->Unit(benchmark::kMillisecond);

// The slowest block size: 400 reads per transfer test.
void BM_TwoDriveRunOneKilobyteBlocks(benchmark::State& state)
{
    run_vloquark(state, {"--clock=virtual", "--keys=x", "/1"});
}
BENCHMARK(BM_TwoDriveRunOneKilobyteBlocks)->Unit(benchmark::kMillisecond);

} // namespace
