// The simulated drives' mechanics give the figures of real drives of their era.
#include <cmath>

#include "tests/host/disk_support.h"

namespace {

using namespace disk_test;

// Times here are differences of the host's clock, which counts at the PC timer's 1.193182 MHz:
// 1193182 clocks are 1000 ms. The timing tests start their disks anew, make BIOS calls, and hold a
// call's dt, or the distance between two now_clocks() readings, against figures worked out from
// the preset.
constexpr double CLOCKS_PER_MS = 1193.182;

double ms(uint64_t clocks)
{
    return clocks / CLOCKS_PER_MS;
}

// The name must be one find_preset knows, since the result is dereferenced at once. It is the bare
// name, so callers holding "sim:ide40" pass the text from its fifth character on.
const host::DrivePreset& preset(const char* name)
{
    return *host::find_preset(name);
}

// Looks up whatever drive is unit 0x80 at the moment, so start_disks has to attach a simulated
// drive there first.
const host::DriveModel& model()
{
    return host::sim_drive(*host::drive_for_unit(0x80)).model;
}

class EachPreset : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Presets, EachPreset, ::testing::Values("small", "mfm20", "ide40", "ide504"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST_P(EachPreset, SeeksFollowTheCurveFromTrackToTrackToFullStroke)
{
    start_disks({std::string("sim:") + GetParam()});
    const host::DrivePreset& p = preset(GetParam());
    // Each call's time includes this overhead; taking it off leaves the time of the mechanics
    // alone.
    const double command = p.mechanics.command_us / 1000;
    // The diagnostic cylinder ends the stroke, but 1024 cannot be named in the BIOS's ten bits.
    uint16_t last = std::min<uint16_t>(p.geometry.cylinders, 1023);
    // Two cylinders picked at random lie a third of the stroke apart on average, so a seek of that
    // length stands for the average seek: 341 cylinders of 1024.
    uint16_t third = (uint16_t)std::lround(p.geometry.cylinders / 3.0);
    double full_figure = p.mechanics.full_stroke_ms;
    // With the last cylinder out of reach the preset's full-stroke figure is for a longer seek, so
    // the expected time comes from the model's own curve. The check against 99% of the preset's
    // figure below keeps that from proving itself.
    if (last < p.geometry.cylinders) {
        full_figure = host::seek_ns(model().seek, last) / 1e6;
    }

    // The heads go back to cylinder 0 between measurements, so the cylinder named is also the
    // distance travelled. The last seek repeats its target and travels nothing.
    double track_to_track = ms(call(DISK_SEEK, 0x80, 1, 0, 1, 0).dt) - command;
    ASSERT_FALSE(call(DISK_SEEK, 0x80, 0, 0, 1, 0).failed());
    double average = ms(call(DISK_SEEK, 0x80, third, 0, 1, 0).dt) - command;
    ASSERT_FALSE(call(DISK_SEEK, 0x80, 0, 0, 1, 0).failed());
    double full = ms(call(DISK_SEEK, 0x80, last, 0, 1, 0).dt) - command;
    double none = ms(call(DISK_SEEK, 0x80, last, 0, 1, 0).dt);

    EXPECT_LT(track_to_track, average);
    EXPECT_LT(average, full);
    EXPECT_NEAR(track_to_track, p.mechanics.track_to_track_ms, 0.05);
    EXPECT_NEAR(average, p.mechanics.average_seek_ms, p.mechanics.average_seek_ms * 0.03);
    EXPECT_NEAR(full, full_figure, 0.05);
    EXPECT_GT(full_figure, p.mechanics.full_stroke_ms * 0.99);
    EXPECT_NEAR(none, command, 0.01) << "a seek to where the heads are only costs the command";

    // The curve rises all the way.
    const host::SeekCurve& curve = model().seek;
    // Stops one short of last because each step also looks at d + 1.
    for (uint32_t d = 1; d < last; ++d) {
        ASSERT_LT(host::seek_ns(curve, d), host::seek_ns(curve, d + 1)) << d;
    }
}

TEST_P(EachPreset, RotationalLatencyAveragesHalfARevolution)
{
    start_disks({std::string("sim:") + GetParam()});
    const host::DrivePreset& p = preset(GetParam());
    const double revolution = 60000.0 / p.mechanics.rpm;
    const double slot = revolution / p.geometry.sectors;
    const double command = p.mechanics.command_us / 1000;
    uint32_t seed = 12345;
    double total = 0;
    const int reads = 400;
    for (int i = 0; i < reads; ++i) {
        // A fixed seed gives the same idle times on every run. The upper 16 bits reach 65535
        // clocks, over three turns at 3600 rpm.
        seed = seed * 1103515245 + 12345;
        idle_clocks(seed >> 16); // up to 55 ms: the platter is anywhere
        // The heads stay on cylinder 0, so without the command and the sector's own passage only
        // the wait for sector 1 is left.
        total += ms(call(DISK_VERIFY, 0x80, 0, 0, 1, 1).dt) - command - slot;
    }
    // A wait spread evenly over a turn deviates by 0.29 turn; averaged over 400 reads that is
    // about 0.014, so 0.06 leaves some four deviations.
    EXPECT_NEAR(total / reads, revolution / 2, revolution * 0.06);
}

TEST(DiskMechanics, RepeatedReadOfATrackHitsTheCacheOnIdeNotOnMfm)
{
    struct Case {
        const char* disk;
        bool cached;
    };
    const Case cases[] = {
        {"sim:ide40", true}, {"sim:small", true}, {"sim:ide504", true}, {"sim:mfm20", false}};
    for (const Case& c : cases) {
        start_disks({c.disk});
        // The first read brings the track in and only the second is timed. The remainder keeps the
        // cylinder on a drive with fewer than 101.
        ASSERT_FALSE(call(DISK_READ, 0x80, 100 % preset(c.disk + 4).geometry.cylinders, 0, 1, 2).failed());
        double again = ms(call(DISK_READ, 0x80, 100 % preset(c.disk + 4).geometry.cylinders, 0, 1, 2).dt);
        if (c.cached) {
            EXPECT_LT(again, 1.5) << c.disk << ": the command and two sectors over the interface";
        } else {
            EXPECT_GT(again, 12.0) << c.disk << ": nearly a revolution until sector 1 comes round";
        }
    }
}

TEST(DiskMechanics, ReadAheadFillsTheCacheAsTheTrackPassesUnderTheHead)
{
    start_disks({"sim:ide40"});
    // One sector's passage at 3600 rpm with 17 sectors a track: 0.98 ms.
    const double slot = 1000.0 / 60 / 17;
    ASSERT_FALSE(call(DISK_READ, 0x80, 50, 2, 1, 1).failed());
    uint64_t first_read_end = host::now_clocks();
    // Half a revolution later sectors 2 to 9 are in the cache; 10 to 17 are still to come.
    idle_clocks((uint64_t)(8.3 * CLOCKS_PER_MS));
    // The 8.3 ms idled are 8.5 slots, enough for eight sectors to have passed. From the platter
    // they would take 7.8 ms, far above the 2.51 ms allowed.
    double from_cache = ms(call(DISK_READ, 0x80, 50, 2, 2, 8).dt);
    EXPECT_LT(from_cache, 0.5 + 8 * 0.25 + 0.01) << "the command and eight sectors over the interface";
    ASSERT_FALSE(call(DISK_READ, 0x80, 50, 2, 10, 8).failed());
    // Sector 17 passes under the head 16 slots after sector 1 (whose transfer ended the first read),
    // and crosses the interface while sector 1's did.
    EXPECT_NEAR(ms(host::now_clocks() - first_read_end), 16 * slot, 0.05)
        << "served as the read-ahead goes on";
    // A write drops what the cache held of its sectors.
    ASSERT_FALSE(call(DISK_WRITE, 0x80, 50, 2, 2, 1).failed());
    // From the cache this would take about 0.75 ms; the bound is 1.48 ms, so the sector must have
    // come from the platter.
    EXPECT_GT(ms(call(DISK_READ, 0x80, 50, 2, 2, 1).dt), 0.5 + slot);
}

TEST(DiskMechanics, SequentialTransferRatesOfTheirEra)
{
    struct Case {
        const char* disk;
        uint8_t sectors_per_call; // ends within a track, so that the read-ahead carries on
        double low_kb_s;
        double high_kb_s;
    };
    // Media rates: 17 sectors at 3600 rpm are 510 KB/s, 63 at 5400 rpm 2835 KB/s; the
    // MFM drive reads a track in two turns (2:1 interleave). Head switches and seeks
    // to the next cylinder take some of it.
    const Case cases[] = {
        {"sim:mfm20", 120, 190, 255}, {"sim:ide40", 120, 400, 510}, {"sim:ide504", 100, 2300, 2835}};
    for (const Case& c : cases) {
        start_disks({c.disk});
        const host::Geometry& g = preset(c.disk + 4).geometry;
        uint64_t start = host::now_clocks();
        const uint32_t calls = 40;
        for (uint32_t i = 0; i < calls; ++i) {
            // On 17 sectors a track, the second call of 120 starts at sector 120: track 7, sector
            // 2.
            uint32_t lba = i * c.sectors_per_call;
            uint32_t track = lba / g.sectors;
            Call read = call(DISK_READ, 0x80, (uint16_t)(track / g.heads), (uint8_t)(track % g.heads),
                             (uint8_t)(lba % g.sectors + 1), c.sectors_per_call);
            ASSERT_FALSE(read.failed());
        }
        // Two sectors make a KB of 1024 bytes, the unit of the media rates above.
        double rate = calls * c.sectors_per_call / 2.0 / (ms(host::now_clocks() - start) / 1000);
        EXPECT_GT(rate, c.low_kb_s) << c.disk;
        EXPECT_LT(rate, c.high_kb_s) << c.disk;
    }
}

TEST(DiskMechanics, SameCallsSameTimes)
{
    auto run = [] {
        start_disks({"sim:ide40", "sim:mfm20"});
        std::vector<uint64_t> times;
        for (uint16_t i = 0; i < 50; ++i) {
            uint8_t unit = (uint8_t)(0x80 + i % 2);
            times.push_back(call(DISK_READ, unit, (uint16_t)(i * 37 % 600), (uint8_t)(i % 4), 1, 5).dt);
            times.push_back(call(DISK_SEEK, unit, (uint16_t)(i * 91 % 600), 0, 1, 0).dt);
        }
        return times;
    };
    // The times are whole clocks and must match exactly, so head position, platter angle or cache
    // contents left over from the first run would show here.
    EXPECT_EQ(run(), run());
}

TEST(DiskMechanics, WholeDriveWrittenWithAPatternStaysSmall)
{
    start_disks({"sim:ide504"});
    fill_buffer(0x6F, 0x10000);
    // 1025 cylinders x 16 heads x 63 sectors, 128 sectors at a time.
    const uint32_t total = 1025u * 16 * 63;
    // 126 sectors are two whole tracks, so each call starts at sector 1 of an even head and ends
    // within its cylinder.
    for (uint32_t lba = 0; lba < total; lba += 126) {
        uint32_t track = lba / 63;
        Call write = call(DISK_WRITE, 0x80, (uint16_t)(track / 16), (uint8_t)(track % 16), 1, 126);
        ASSERT_FALSE(write.failed()) << lba;
    }
    const host::SectorStore& store = host::sim_drive(*host::drive_for_unit(0x80)).store;
    // Sectors filled with one byte value take no data space, only their place in the index. Four
    // bytes for each of the 1033200 sectors come to 4132800, just under the 4 MiB allowed.
    EXPECT_EQ(host::store_data_bytes(store), 0u);
    EXPECT_LE(store.index.size() * sizeof(uint32_t), 4u << 20);
    // Marked sectors are not of one value, so the three at the very end of the drive are stored in
    // full.
    mark_buffer(3, 1);
    ASSERT_FALSE(call(DISK_WRITE, 0x80, 1024, 15, 61, 3).failed());
    EXPECT_EQ(host::store_data_bytes(store), 3u * 512);
    // Cleared first, so that the pattern found afterwards can only have come from the read: 60
    // filled sectors, then the three marked ones.
    fill_buffer(0, 126 * 512);
    ASSERT_FALSE(call(DISK_READ, 0x80, 1024, 15, 1, 63).failed());
    EXPECT_TRUE(buffer_all(0x6F, 60 * 512));
    EXPECT_TRUE(buffer_marked(3, 1, 60 * 512));
}

} // namespace
