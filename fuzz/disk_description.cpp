// A `--disk=` description, as the text after the '='.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "host/disks/disks.h"
#include "host/disks/private/disk_description.h"

namespace {

void check_geometry(const host::Geometry& g)
{
    FUZZ_CHECK(g.cylinders >= 1 && g.cylinders <= host::MAX_CYLINDERS);
    FUZZ_CHECK(g.heads >= 1 && g.heads <= host::MAX_HEADS);
    FUZZ_CHECK(g.sectors >= 1 && g.sectors <= host::MAX_SECTORS);
}

// Takes a 16-bit value held in a wider signed type; ANY_FIELD passes only where the caller allows
// a wildcard.
bool field_ok(int32_t field, bool wildcard)
{
    return (wildcard && field == host::ANY_FIELD) || (field >= 0 && field <= 65535);
}

} // namespace

// Checks the parser against its own rules: an accepted text must give values in range, a refused
// one must give a reason, and a second parse must agree with the first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::DiskDescription d;
    std::string why;
    const bool good = host::parse_disk_description(text, d, why);
    // The checker returns an empty string for a good text, so the two entry points must accept
    // exactly the same inputs.
    FUZZ_CHECK(good == host::check_disk_description(text).empty());
    if (!good) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(!d.model.empty() && d.model.find(',') == std::string::npos);
    // A simulated disk must have a valid geometry in any case; for other kinds it is checked only
    // when has_geometry is set.
    if (d.kind == host::DiskKind::simulated || d.has_geometry)
        check_geometry(d.geometry);
    for (const host::FaultDescription& fault : d.faults) {
        FUZZ_CHECK(fault.status != 0);
        FUZZ_CHECK(fault.limit <= 1000000000);
        // This bounds the operation only as long as no DiskOp value is larger than any.
        FUZZ_CHECK((uint8_t)fault.op <= (uint8_t)host::DiskOp::any);
        FUZZ_CHECK(field_ok(fault.where.cylinder, true) && field_ok(fault.where.head, true) &&
                   field_ok(fault.where.sector, true));
    }
    for (const host::Chs& bad : d.bad) {
        // A bad sector names one exact place, so no wildcard is allowed, and sectors count from 1.
        // With 615 cylinders, cylinder 615 still passes below as the diagnostic one, while 616
        // fails.
        FUZZ_CHECK(field_ok(bad.cylinder, false) && field_ok(bad.head, false) && bad.sector >= 1);
        // Bad sectors are on the medium, the diagnostic cylinder included, when the geometry is known.
        if (d.kind == host::DiskKind::simulated || d.has_geometry)
            FUZZ_CHECK(bad.cylinder <= d.geometry.cylinders && bad.head < d.geometry.heads &&
                       bad.sector <= d.geometry.sectors);
    }

    // The same text again gives the same description.
    host::DiskDescription again;
    FUZZ_CHECK(host::parse_disk_description(text, again, why));
    // Faults and bad sectors are compared by number only, not entry by entry.
    FUZZ_CHECK(again.kind == d.kind && again.model == d.model && again.faults.size() == d.faults.size() &&
               again.bad.size() == d.bad.size() && again.read_only == d.read_only &&
               again.family == d.family);
    return 0;
}
