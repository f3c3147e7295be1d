// Host cost of int 13h transfers on the virtual clock with the trace off: a
// simulated drive, and an image file that sits in the page cache.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/fixed_disk.h"
#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint16_t BUFFER_SEGMENT = 0x2000;
constexpr uint16_t CYLINDERS = 200; // the calls walk over these, as a program would

std::string image_path;
std::string memory_image_path;

void remove_image()
{
    if (!image_path.empty()) {
        unlink(image_path.c_str());
    }
    if (!memory_image_path.empty()) {
        unlink(memory_image_path.c_str());
    }
}

// A 200 x 16 x 63 image (about 100 MB) in `directory`, read once so that it is
// in the page cache.
const std::string& cached_image(std::string& path = image_path, const char* directory = "/tmp")
{
    if (path.empty()) {
        std::string pattern = std::string(directory) + "/disk_bench_XXXXXX";
        int fd = mkstemp(pattern.data());
        path = pattern;
        std::atexit(remove_image);
        std::vector<uint8_t> track(63 * 512, 0x6F);
        for (uint32_t t = 0; t < CYLINDERS * 16u; ++t) {
            if (write(fd, track.data(), track.size()) != (ssize_t)track.size()) {
                std::abort();
            }
        }
        lseek(fd, 0, SEEK_SET);
        while (read(fd, track.data(), track.size()) > 0) {
        }
        close(fd);
    }
    return path;
}

void start(const std::string& disk)
{
    test_machine::start_with([&](host::HostOptions& options) {
        options.disks = {disk};
        options.no_disk = false;
    });
}

void transfer(benchmark::State& state, const std::string& disk, uint8_t function)
{
    start(disk);
    uint8_t sectors = (uint8_t)state.range(0);
    uint8_t* buffer = host::memory_span(host::linear(BUFFER_SEGMENT, 0), sectors * 512u);
    for (uint32_t i = 0; i < sectors * 512u; ++i) {
        buffer[i] = (uint8_t)(i * 7 + i / 512);
    }
    uint32_t step = 0;
    for (auto _ : state) {
        Registers regs{};
        uint16_t cylinder = (uint16_t)(step++ % CYLINDERS);
        set_disk_request(regs, function, 0x80, 0, pack_cylinder(cylinder, 1), sectors,
                         FarPointer{0, BUFFER_SEGMENT});
        bios_disk(regs);
        if (regs.carry) {
            state.SkipWithError("the call failed");
            break;
        }
        benchmark::DoNotOptimize(regs);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * sectors * 512);
}

void sim_read(benchmark::State& state)
{
    transfer(state, "sim:ide504", DISK_READ);
}
void sim_write(benchmark::State& state)
{
    transfer(state, "sim:ide504", DISK_WRITE);
}
void image_read(benchmark::State& state)
{
    transfer(state, "image:" + cached_image(), DISK_READ);
}
void image_write(benchmark::State& state)
{
    transfer(state, "image:" + cached_image(), DISK_WRITE);
}

// A sector written and read back, then the next: the surface analysis's walk.
void pass(benchmark::State& state, const std::string& image)
{
    start("image:" + image);
    uint32_t lba = 0;
    for (auto _ : state) {
        for (uint8_t function : {DISK_WRITE, DISK_READ}) {
            Registers regs{};
            uint32_t track = lba / 63;
            set_disk_request(regs, function, 0x80, (uint8_t)(track % 16),
                             pack_cylinder((uint16_t)(track / 16), (uint8_t)(lba % 63 + 1)), 1,
                             FarPointer{0, BUFFER_SEGMENT});
            bios_disk(regs);
            if (regs.carry) {
                state.SkipWithError("the call failed");
                return;
            }
        }
        lba = (lba + 1) % (CYLINDERS * 16u * 63);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * 512);
}

void image_pass(benchmark::State& state)
{
    pass(state, cached_image());
}

// In /dev/shm, where the images' helper threads make the windows ahead ready
// (HOST_IMAGE_HELPERS=0 in the environment turns them off).
void image_pass_in_memory(benchmark::State& state)
{
    pass(state, cached_image(memory_image_path, "/dev/shm"));
}

// One sector and a 64 KB block.
BENCHMARK(sim_read)->Arg(1)->Arg(128);
BENCHMARK(sim_write)->Arg(1)->Arg(128);
BENCHMARK(image_read)->Arg(1)->Arg(128);
BENCHMARK(image_write)->Arg(1)->Arg(128);
BENCHMARK(image_pass);
BENCHMARK(image_pass_in_memory);

} // namespace

// Weak, so that another benchmark file of this binary may bring its own.
__attribute__((weak)) int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
