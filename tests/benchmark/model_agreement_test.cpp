// The built-in machine's figures against what the simulated drives' mechanics predict
// for the commands the benchmark sent them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/disks/sim/private/mechanics.h"
#include "host/pc/pc.h"
#include "tests/harness/harness.h"

namespace {

constexpr double NS_PER_CLOCK = 1e9 / host::TIMER_HZ;
// The benchmark's millisecond is 1193 timer clocks, 0.015% longer than a true one.
constexpr double CLOCKS_PER_BENCHMARK_MS = 1193;

double benchmark_ms(double ns)
{
    return ns / NS_PER_CLOCK / CLOCKS_PER_BENCHMARK_MS;
}

struct BuiltInDrive {
    const char* preset;
    uint8_t unit;
    int figure_column;
};

const BuiltInDrive built_in[] = {{"ide40", 0x80, 24}, {"mfm20", 0x81, 63}};

// Replays the drive's verifies, reads and seeks through a fresh model of its preset, each
// from the machine time the trace gives it; returns the predicted time of the timed calls
// of each of the drive's six tests.
std::vector<double> predicted_test_ns(const Trace& trace, const BuiltInDrive& drive)
{
    const host::DrivePreset* preset = host::find_preset(drive.preset);
    host::DriveModel model;
    host::start_model(model, preset->geometry, preset->mechanics, drive.unit - 0x80u);
    const host::Geometry& g = preset->geometry;
    std::vector<double> totals;
    for (const TraceRecord& record : trace) {
        if (record.kind == "int15" && record.arg("ah") == 0x86)
            totals.push_back(0);
        if (record.kind != "int13" || record.arg("dl") != drive.unit)
            continue;
        const uint32_t function = record.arg("ah");
        host::MediaOp op;
        if (function == 0x02)
            op = host::MediaOp::read;
        else if (function == 0x04)
            op = host::MediaOp::verify;
        else if (function == 0x0C)
            op = host::MediaOp::seek;
        else
            continue;
        const uint32_t cylinder = record.arg("ch") | (record.arg("cl") & 0xC0) << 2;
        const uint32_t lba =
            (cylinder * g.heads + record.arg("dh")) * g.sectors + (record.arg("cl") & 0x3F) - 1;
        const uint32_t count = op == host::MediaOp::seek ? 1 : record.arg("al");
        const double start = (double)record.time * NS_PER_CLOCK;
        const double end =
            host::serve(model, host::MediaAccess{op, lba, count, host::MediaFailure::none}, start);
        if (op != host::MediaOp::verify)
            totals.back() += end - start;
    }
    std::vector<double> own;
    const size_t first = drive.unit == 0x80 ? 0 : 6;
    for (size_t t = first; t < first + 6 && t < totals.size(); ++t)
        own.push_back(totals[t]);
    return own;
}

long figure_at(const Screen& screen, int row, int column)
{
    std::string digits;
    for (int c = column; c < 80 && screen.chars[row][c] != ' '; ++c)
        if (screen.chars[row][c] != '.')
            digits += (char)screen.chars[row][c];
    return digits.empty() ? -1 : std::stol(digits);
}

TEST(ModelAgreement, BuiltInDrivesFiguresMatchTheirMechanics)
{
    RunResult result = run_program("vloquark", {}, {}, "x");
    ASSERT_EQ(result.status, 0) << result.stderr_text;
    for (const BuiltInDrive& drive : built_in) {
        SCOPED_TRACE(drive.preset);
        std::vector<double> predicted = predicted_test_ns(result.trace, drive);
        ASSERT_EQ(predicted.size(), 6u);
        for (int test = 1; test <= 6; ++test) {
            SCOPED_TRACE("test " + std::to_string(test));
            const long shown = figure_at(result.screen, 16 + test, drive.figure_column);
            const double ms = benchmark_ms(predicted[test - 1]);
            if (test <= 3) {
                // 1600 KB in tenths of a KB/sec. The program truncates its total to whole
                // milliseconds (under 0.05% of two seconds and more) and its stamps add two
                // timer clocks a read: within 0.1% and one tenth.
                const double rate = 1600 * 10000 / ms;
                EXPECT_NEAR((double)shown, rate, rate * 0.001 + 1);
            } else if (test != 5 || shown != figure_at(result.screen, 20, drive.figure_column)) {
                // Hundredths of a millisecond per move: the truncation of the total to whole
                // milliseconds and of the figure lose under 1.8 hundredths; the stamps' two
                // clocks a seek add 0.2 ms to the total, a fifth of a hundredth a move.
                const double time = ms * 100 / 128;
                EXPECT_GE((double)shown, time - 1.8);
                EXPECT_LE((double)shown, time + 0.5);
            }
        }
        // The closed forms of the seek curve's ends: a command plus one cylinder's seek for
        // each of the 128 moves (the first seek does not move); a full stroke each for the
        // maximum seek, after a first move from wherever the random seeks ended.
        const host::DriveMechanics& m = host::find_preset(drive.preset)->mechanics;
        const double command_ms = m.command_us / 1000;
        const double track_to_track = ((m.track_to_track_ms + command_ms) * 128 + command_ms) / 128;
        EXPECT_NEAR((double)figure_at(result.screen, 22, drive.figure_column), track_to_track * 100, 2.0);
        // The stroke ends one cylinder beyond the last the drive reports: slightly less than a full stroke.
        const double full = m.full_stroke_ms + command_ms;
        const long maximum = figure_at(result.screen, 21, drive.figure_column);
        EXPECT_GE(maximum, (long)(full * 100 * 0.99));
        EXPECT_LE(maximum, (long)((full + full / 128) * 100) + 1);
    }
}

} // namespace
