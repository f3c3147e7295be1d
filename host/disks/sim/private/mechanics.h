// The mechanical model of a simulated drive: seek curve, spindle, sector
// layout, head switch, read-ahead cache and interface. All times are in
// nanoseconds of machine time; the spindle's position is a function of the
// absolute machine time.
#pragma once

#include <cstdint>

#include "host/disks/private/drive.h"

namespace host {

struct DriveMechanics {
    uint16_t rpm;
    double track_to_track_ms; // a seek of one cylinder, settle included
    double average_seek_ms;   // a seek of one third of the stroke
    double full_stroke_ms;    // a seek from the first cylinder to the last
    double head_switch_ms;
    double command_us;       // controller overhead of every command
    uint32_t interface_kb_s; // host transfer rate (KB = 1024 bytes)
    uint16_t buffer_sectors; // sector buffer between medium and host
    bool read_ahead;         // the buffer is a read-ahead cache
    uint8_t interleave;      // 1: sectors follow each other on the track
    bool skewed;             // tracks are skewed for the head switch and track-to-track seek
};

struct DrivePreset {
    const char* name;
    Geometry geometry;
    DriveMechanics mechanics;
    const char* description;
};

// The presets, in the order docs/drives.md lists them.
const DrivePreset* drive_presets(unsigned& count);
const DrivePreset* find_preset(const char* name);
// The preset whose capacity is nearest (on a log scale) to `geometry`.
const DrivePreset& closest_preset(const Geometry& geometry);

// t(d) = settle + a·sqrt(d) + b·d for d >= 1, fitted to the three seek figures
// over the drive's stroke.
struct SeekCurve {
    double settle_ns;
    double sqrt_ns;
    double linear_ns;
};
SeekCurve fit_seek_curve(const DriveMechanics& mechanics, uint32_t physical_cylinders);
double seek_ns(const SeekCurve& curve, uint32_t distance);

// Everything that changes as the drive works.
struct MechanicalState {
    uint32_t cylinder;
    uint32_t head;
    // The read-ahead cache: sectors [cache_first, cache_read_end) came with the
    // last read; [cache_read_end, cache_end) pass under the head from
    // read_ahead_start_ns on.
    bool cache_valid;
    uint32_t cache_first;
    uint32_t cache_read_end;
    uint32_t cache_end;
    double read_ahead_start_ns;
};

struct DriveModel {
    Geometry geometry; // the drive's own geometry
    DriveMechanics mechanics;
    SeekCurve seek;
    double revolution_ns;
    double slot_ns; // one sector slot of the track
    double command_ns;
    double transfer_ns; // one sector over the interface
    double head_switch_ns;
    double phase_ns;                         // where the index is at machine time 0
    uint32_t track_skew;                     // slots added by a head switch
    uint32_t cylinder_skew;                  // slots added by a move to the next cylinder
    uint8_t slot_of_sector[MAX_SECTORS + 1]; // interleave: logical sector -> slot
    MechanicalState state;
};

void start_model(DriveModel& model, const Geometry& geometry, const DriveMechanics& mechanics,
                 unsigned unit_index);
// Runs one command from `start_ns`; returns when it ends and leaves the drive's
// heads, spindle and cache as the command leaves them.
double serve(DriveModel& model, const MediaAccess& access, double start_ns);
// A write changed these sectors: the cache must not serve them any more.
void forget_cached(DriveModel& model, uint32_t lba, uint32_t count);

// The figures of one drive, for docs/drives.md and the sanity tests.
double rotational_latency_average_ns(const DriveModel& model);

} // namespace host
