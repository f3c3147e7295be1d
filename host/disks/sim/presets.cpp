// The simulated drives of `--disk=sim:NAME`, with figures of their era.
#include <cmath>
#include <cstring>

#include "host/disks/sim/private/mechanics.h"

namespace host {

namespace {

// clang-format off
const DrivePreset PRESETS[] = {
    // name      geometry           rpm  t2t   avg   full  switch cmd    KB/s  buffer ahead  ilv skew
    {"small",  {32, 2, 17},     {3600, 8.0, 20.0, 38.0, 1.5, 500.0, 2000, 64, true, 1, true},
     "quick tests: a tiny drive with early IDE mechanics and a 32 KB read-ahead cache"},
    {"mfm20",  {615, 4, 17},    {3600, 20.0, 65.0, 150.0, 0.1, 1500.0, 1000, 1, false, 2, false},
     "20 MB MFM drive on an AT controller: stepper actuator, 2:1 interleave, one-sector buffer"},
    {"ide40",  {977, 5, 17},    {3600, 6.0, 25.0, 45.0, 1.5, 500.0, 2000, 64, true, 1, true},
     "40 MB early IDE drive: voice coil, 1:1 with skew, 32 KB read-ahead cache"},
    {"ide504", {1024, 16, 63},  {5400, 2.5, 12.0, 22.0, 1.0, 300.0, 5000, 256, true, 1, true},
     "504 MB IDE drive: 5400 rpm, 128 KB read-ahead cache"},
};
// clang-format on

constexpr unsigned PRESET_COUNT = sizeof(PRESETS) / sizeof(PRESETS[0]);

} // namespace

// The table has static storage, so the returned pointer stays good for the whole run and the
// caller frees nothing.
const DrivePreset* drive_presets(unsigned& count)
{
    count = PRESET_COUNT;
    return PRESETS;
}

// The match is exact and case-sensitive; an unknown name gives nullptr, which the caller has to
// check. strcmp reads `name`, so it must not be null.
const DrivePreset* find_preset(const char* name)
{
    for (const DrivePreset& preset : PRESETS) {
        if (std::strcmp(preset.name, name) == 0) {
            return &preset;
        }
    }
    return nullptr;
}

const DrivePreset& closest_preset(const Geometry& geometry)
{
    const DrivePreset* best = &PRESETS[0];
    double best_distance = 1e300;
    for (const DrivePreset& preset : PRESETS) {
        // The log makes ratios count, not differences: half and double a preset's size are equally
        // far from it. The cast keeps the division from truncating. Zero sectors give an infinite
        // distance, which is not below 1e300, so the first row stands.
        double distance = std::fabs(std::log((double)sector_count(geometry) / sector_count(preset.geometry)));
        // Being strict, the comparison leaves a tie with the earlier row.
        if (distance < best_distance) {
            best_distance = distance;
            best = &preset;
        }
    }
    return *best;
}

} // namespace host
