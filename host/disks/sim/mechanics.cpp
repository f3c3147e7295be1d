// The simulated drive's timing: every command is played out sector by sector
// against the seek curve and the spinning platter.
#include <algorithm>
#include <cmath>

#include "host/disks/sim/private/mechanics.h"

namespace host {

namespace {

constexpr double NS_PER_MS = 1e6;
constexpr uint32_t BAD_DATA_RETRY_REVOLUTIONS = 4; // the controller's retries of an unreadable sector

// Solves the two equations left once the track-to-track point fixes the settle time.
bool solve_curve(double x1, double y1, double r1, double x2, double y2, double r2, double& a, double& b)
{
    // Cramer's rule for a*x1 + b*y1 = r1 and a*x2 + b*y2 = r2; a determinant near zero means the
    // two points do not settle a and b.
    double determinant = x1 * y2 - x2 * y1;
    if (std::fabs(determinant) < 1e-12) {
        return false;
    }
    a = (r1 * y2 - r2 * y1) / determinant;
    b = (x1 * r2 - x2 * r1) / determinant;
    // A negative coefficient would let a longer seek take less time over some distances, so such a
    // solution is refused although a and b are already set.
    return a >= 0 && b >= 0;
}

struct Place {
    uint32_t cylinder;
    uint32_t head;
    uint32_t slot;
};

// Crossing into a new cylinder shifts by cylinder_skew in place of that step's track_skew; adding
// g.sectors keeps the unsigned difference from wrapping. With 17 sectors, 4 heads and skews 2 and
// 5, LBA 70 is cylinder 1, head 0, sector 3; its offset is 4*2 + (5+17-2) = 28, which is 11 modulo
// 17: three head steps of 2 and one cylinder step of 5.
Place place_of(const DriveModel& model, uint32_t lba)
{
    const Geometry& g = model.geometry;
    uint32_t track = lba / g.sectors;
    Place place;
    place.cylinder = track / g.heads;
    place.head = track % g.heads;
    uint32_t sector = lba % g.sectors + 1;
    uint64_t offset = (uint64_t)track * model.track_skew +
                      (uint64_t)place.cylinder * (model.cylinder_skew + g.sectors - model.track_skew);
    place.slot = (uint32_t)((model.slot_of_sector[sector] + offset) % g.sectors);
    return place;
}

uint32_t track_end(const DriveModel& model, uint32_t lba)
{
    return (lba / model.geometry.sectors + 1) * model.geometry.sectors;
}

// The first moment at or after `t` when `slot` begins to pass under the head.
double next_slot_start(const DriveModel& model, double t, uint32_t slot)
{
    double base = model.phase_ns + slot * model.slot_ns;
    // The small tolerance keeps a time that rounding has put just past a slot's start from costing
    // a whole extra turn. Reading adjacent slots depends on it, since one sector's end is the next
    // one's start.
    double turns = std::ceil((t - base) / model.revolution_ns - 1e-9);
    return base + turns * model.revolution_ns;
}

double next_index(const DriveModel& model, double t)
{
    return next_slot_start(model, t, 0);
}

// Moves the heads to a track; returns when they are there.
double position(DriveModel& model, double t, const Place& place)
{
    MechanicalState& s = model.state;
    // A cylinder change is charged the seek alone, even when the head changes with it.
    if (place.cylinder != s.cylinder) {
        uint32_t distance =
            place.cylinder > s.cylinder ? place.cylinder - s.cylinder : s.cylinder - place.cylinder;
        t += seek_ns(model.seek, distance);
    } else if (place.head != s.head) {
        t += model.head_switch_ns;
    }
    s.cylinder = place.cylinder;
    s.head = place.head;
    return t;
}

// When a read-ahead sector has been read into the cache.
double read_ahead_done(const DriveModel& model, uint32_t lba)
{
    // Valid because the read-ahead stays on one track: each of its sectors passes once within a
    // turn of read_ahead_start_ns, whatever the interleave.
    return next_slot_start(model, model.state.read_ahead_start_ns, place_of(model, lba).slot) + model.slot_ns;
}

uint32_t cache_first_kept(const DriveModel& model)
{
    const MechanicalState& s = model.state;
    uint32_t size = model.mechanics.buffer_sectors;
    // Counts back from cache_end, sectors still to be read ahead included: with room for 64, a
    // range of 100 to 200 keeps 136 onwards.
    return s.cache_end - s.cache_first > size ? s.cache_end - size : s.cache_first;
}

// The drive stops reading ahead at `t` (another command needs the heads):
// the cache keeps what has passed under the head by then.
void stop_read_ahead(DriveModel& model, double t)
{
    MechanicalState& s = model.state;
    if (!s.cache_valid) {
        return;
    }
    uint32_t end = s.cache_read_end;
    // Stops at the first sector not yet read, so the cache stays one unbroken range even where
    // interleave brings a later sector under the head sooner.
    while (end < s.cache_end && read_ahead_done(model, end) <= t) {
        ++end;
    }
    s.cache_end = end;
}

// Also true for a sector the read-ahead has yet to reach; the caller works out when it is ready.
bool cached(const DriveModel& model, uint32_t lba)
{
    const MechanicalState& s = model.state;
    return s.cache_valid && lba >= cache_first_kept(model) && lba < s.cache_end;
}

// A ring of the last `buffer_sectors` completion times: a sector can enter the
// buffer only when the one `buffer_sectors` before it has left.
struct BufferRing {
    double times[256];
    uint32_t size; // 0: the buffer never fills within one command
    // Sector k shares its entry with sector k - size, so limit(k) must come before record(k). With
    // size 8, sector 10 waits for the time in entry 2, left there by sector 2.
    double limit(uint32_t k) const { return size && k >= size ? times[k % size] : 0; }
    void record(uint32_t k, double t)
    {
        if (size) {
            times[k % size] = t;
        }
    }
};

BufferRing buffer_ring(const DriveModel& model, uint32_t count)
{
    BufferRing ring;
    uint32_t size = model.mechanics.buffer_sectors;
    ring.size = size < count && size <= 256 ? size : 0;
    return ring;
}

// Two clocks run side by side: media_done follows the platter, host_done the transfer to the host.
// A verify leaves host_done at t and does not fill the cache.
double serve_read(DriveModel& model, const MediaAccess& access, double t, bool transfer)
{
    MechanicalState& s = model.state;
    bool failing_sector = access.failure == MediaFailure::bad_data || access.failure == MediaFailure::bad_id;
    uint32_t k = 0;
    double host_done = t;
    double media_done = t;
    // Only the first sector has to be cached; the rest of the request may still come from the
    // platter.
    bool hit = transfer && model.mechanics.read_ahead && access.failure == MediaFailure::none &&
               cached(model, access.lba);
    if (hit) {
        // From the cache, and from the read-ahead still under way.
        for (; k < access.count && cached(model, access.lba + k); ++k) {
            uint32_t lba = access.lba + k;
            double ready = lba < s.cache_read_end ? t : read_ahead_done(model, lba);
            media_done = std::max(media_done, ready);
            host_done = std::max(host_done, ready) + model.transfer_ns;
        }
        if (k == access.count) {
            return host_done; // the read-ahead goes on
        }
    }
    // After a partial hit the heads are free only once the last cached sector was in, so the
    // read-ahead is cut at that moment and not at t.
    stop_read_ahead(model, media_done);
    uint32_t media_first = k;
    BufferRing ring = buffer_ring(model, access.count);
    for (; k < access.count; ++k) {
        uint32_t lba = access.lba + k;
        Place place = place_of(model, lba);
        media_done = position(model, media_done, place);
        // A full buffer holds the platter side back; missing the slot by a little then costs
        // nearly a whole turn.
        double earliest = std::max(media_done, ring.limit(k - media_first));
        media_done = next_slot_start(model, earliest, place.slot) + model.slot_ns;
        // The failing sector is the last of access.count: its time on the platter counts, but it
        // is never transferred.
        if (failing_sector && k + 1 == access.count) {
            if (access.failure == MediaFailure::bad_data) {
                media_done += BAD_DATA_RETRY_REVOLUTIONS * model.revolution_ns;
            }
            break;
        }
        if (transfer) {
            host_done = std::max(host_done, media_done) + model.transfer_ns;
        }
        ring.record(k - media_first, transfer ? host_done : media_done);
    }
    if (access.failure == MediaFailure::not_found) {
        media_done += model.revolution_ns;
    }
    if (transfer && model.mechanics.read_ahead) {
        if (access.failure == MediaFailure::none && access.count) {
            uint32_t end = access.lba + access.count;
            // After a hit the new sectors join on to the old range, so its start is kept;
            // cache_first_kept trims what no longer fits.
            s.cache_first = hit ? s.cache_first : access.lba;
            s.cache_valid = true;
            s.cache_read_end = end;
            // Reading ahead ends with the track, so a command that ends on a track's last sector
            // leaves nothing to read ahead.
            s.cache_end = track_end(model, end - 1);
            s.read_ahead_start_ns = media_done;
        } else {
            s.cache_valid = false;
        }
    }
    return std::max(host_done, media_done);
}

double serve_write(DriveModel& model, const MediaAccess& access, double t)
{
    stop_read_ahead(model, t);
    // Must follow stop_read_ahead, which first cuts cache_end to what was really read; a write to
    // sectors the read-ahead had not reached then leaves the cache valid.
    forget_cached(model, access.lba, access.count);
    double host_done = t;
    double media_done = t;
    BufferRing ring = buffer_ring(model, access.count);
    for (uint32_t k = 0; k < access.count; ++k) {
        // The host sends ahead while the heads move, and waits only when the buffer is full, until
        // the sector `size` places earlier is on the platter.
        host_done = std::max(host_done, ring.limit(k)) + model.transfer_ns;
        Place place = place_of(model, access.lba + k);
        media_done = position(model, media_done, place);
        media_done = next_slot_start(model, std::max(media_done, host_done), place.slot) + model.slot_ns;
        ring.record(k, media_done);
    }
    if (access.failure == MediaFailure::not_found) {
        media_done += model.revolution_ns;
    }
    return std::max(host_done, media_done);
}

double serve_format(DriveModel& model, const MediaAccess& access, double t)
{
    stop_read_ahead(model, t);
    forget_cached(model, access.lba, access.count);
    // The host sends one sector's worth of table while the heads move, so the later of the two
    // decides which index pulse starts the one-turn format.
    double table_done = t + model.transfer_ns;
    double at_track = position(model, t, place_of(model, access.lba));
    return next_index(model, std::max(at_track, table_done)) + model.revolution_ns;
}

} // namespace

SeekCurve fit_seek_curve(const DriveMechanics& m, uint32_t physical_cylinders)
{
    double t1 = m.track_to_track_ms * NS_PER_MS;
    double tavg = m.average_seek_ms * NS_PER_MS;
    double tfull = m.full_stroke_ms * NS_PER_MS;
    double stroke = physical_cylinders > 1 ? physical_cylinders - 1.0 : 1.0;
    // The average seek is taken as a seek over a third of the stroke. Subtracting the one-cylinder
    // time from both points removes the settle time, which leaves equations in sqrt(d) - 1 and d -
    // 1.
    double third = stroke / 3;
    SeekCurve curve{t1, 0, 0};
    double a = 0, b = 0;
    if (third > 1.5 && solve_curve(std::sqrt(third) - 1, third - 1, tavg - t1, std::sqrt(stroke) - 1,
                                   stroke - 1, tfull - t1, a, b)) {
        curve.sqrt_ns = a;
        curve.linear_ns = b;
    } else if (stroke > 1) {
        // The three figures do not fit the curve (or there are too few cylinders
        // for it): keep track-to-track and full stroke, on the shape nearest.
        double root = (tfull - t1) / (std::sqrt(stroke) - 1);
        double line = (tfull - t1) / (stroke - 1);
        // With a full stroke slower than track-to-track, an average between the two pure shapes
        // was solved above; what remains lies above the root curve or below the line.
        bool concave = third > 1.5 && tavg > t1 + root * (std::sqrt(third) - 1);
        if (concave) {
            curve.sqrt_ns = root;
        } else {
            curve.linear_ns = line;
        }
    }
    // Makes a one-cylinder seek cost exactly t1 whichever branch set the other two terms.
    curve.settle_ns = t1 - curve.sqrt_ns - curve.linear_ns;
    return curve;
}

double seek_ns(const SeekCurve& curve, uint32_t distance)
{
    if (distance == 0) {
        return 0;
    }
    return curve.settle_ns + curve.sqrt_ns * std::sqrt((double)distance) + curve.linear_ns * distance;
}

void start_model(DriveModel& model, const Geometry& geometry, const DriveMechanics& mechanics,
                 unsigned unit_index)
{
    model.geometry = geometry;
    model.mechanics = mechanics;
    // The stroke takes in one cylinder beyond the geometry: 615 cylinders give a longest seek of
    // 615.
    model.seek = fit_seek_curve(mechanics, geometry.cylinders + 1u);
    model.revolution_ns = 60e9 / mechanics.rpm;
    model.slot_ns = model.revolution_ns / geometry.sectors;
    model.command_ns = mechanics.command_us * 1e3;
    model.transfer_ns = 512 * 1e9 / (mechanics.interface_kb_s * 1024.0);
    model.head_switch_ns = mechanics.head_switch_ms * NS_PER_MS;
    // Drives do not spin in step: each starts at its own angle.
    model.phase_ns = model.revolution_ns * std::fmod(0.37 * (unit_index + 1), 1.0);
    model.track_skew = 0;
    model.cylinder_skew = 0;
    if (mechanics.skewed) {
        // Rounded up to whole slots, so that the next track's first sector arrives just after the
        // switch: a switch of 1.2 slots gives a skew of 2.
        model.track_skew = (uint32_t)std::ceil(model.head_switch_ns / model.slot_ns) % geometry.sectors;
        model.cylinder_skew = (uint32_t)std::ceil(seek_ns(model.seek, 1) / model.slot_ns) % geometry.sectors;
    }
    // Interleave: each sector `interleave` slots after the one before, on the next free slot.
    bool used[MAX_SECTORS] = {};
    uint32_t slot = 0;
    uint32_t step = mechanics.interleave ? mechanics.interleave : 1;
    for (uint32_t sector = 1; sector <= geometry.sectors; ++sector) {
        // Needed when the interleave divides the track: 6 sectors at interleave 2 take slots 0, 2,
        // 4, then find 0 used and go on with 1, 3, 5.
        while (used[slot]) {
            slot = (slot + 1) % geometry.sectors;
        }
        used[slot] = true;
        model.slot_of_sector[sector] = (uint8_t)slot;
        slot = (slot + step) % geometry.sectors;
    }
    model.state = MechanicalState{};
}

double serve(DriveModel& model, const MediaAccess& access, double start_ns)
{
    double t = start_ns + model.command_ns;
    switch (access.op) {
    case MediaOp::seek:
        // A seek ends the read-ahead even when it stays on the track; a read decides for itself,
        // as a full hit lets it go on.
        stop_read_ahead(model, t);
        return position(model, t, place_of(model, access.lba));
    case MediaOp::read:
        return serve_read(model, access, t, true);
    case MediaOp::verify:
        return serve_read(model, access, t, false);
    case MediaOp::write:
        return serve_write(model, access, t);
    case MediaOp::format:
        return serve_format(model, access, t);
    }
    return t;
}

void forget_cached(DriveModel& model, uint32_t lba, uint32_t count)
{
    MechanicalState& s = model.state;
    // Both ranges exclude their end, so a write starting at cache_end leaves the cache alone; any
    // overlap drops all of it, not just the sectors written.
    if (s.cache_valid && lba < s.cache_end && lba + count > s.cache_first) {
        s.cache_valid = false;
    }
}

double rotational_latency_average_ns(const DriveModel& model)
{
    return model.revolution_ns / 2;
}

} // namespace host
