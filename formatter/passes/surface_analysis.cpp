#include "formatter/passes/private/surface_analysis.h"

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "formatter/defects/defects.h"
#include "formatter/passes/private/drive_writes.h"
#include "formatter/passes/private/pass_errors.h"
#include "formatter/passes/private/pass_reports.h"

namespace {

constexpr SectorBuffer filled_with(uint8_t byte)
{
    SectorBuffer buffer{};
    for (uint16_t i = 0; i < SECTOR_BYTES; ++i) {
        buffer.bytes[i] = byte;
    }
    return buffer;
}

// A read-back failure that names a bad sector, or one that says the drive is gone.
bool read_back_failure_counts(const DiskResult& result)
{
    return result.failed && (result.status == STATUS_UNCORRECTABLE || drive_silent(result.status));
}

// The two buffers, for the services.
struct AnalysisBuffers {
    FarPointer pattern;
    FarPointer read_back;
};
AnalysisBuffers buffers;

StepOutcome analyze_sector(uint16_t cylinder, uint8_t head, uint8_t sector)
{
    const uint8_t drive = formatter.current_drive;
    const PackedCylinder place = pack_cylinder(cylinder, sector);
    // A failed write shows up in the read that follows; a drive that no longer
    // answers ends the program.
    const DiskResult written = write_drive_sector(drive, head, place, buffers.pattern);
    if (written.failed && drive_silent(written.status)) {
        end_drive_not_responding();
    }
    const DiskResult result = disk_read(drive, head, place, 1, buffers.read_back);
    if (!read_back_failure_counts(result)) {
        return STEP_DONE;
    }
    return handle_pass_error(ANALYSIS_PASS, result.status, cylinder, head, sector);
}

} // namespace

const SectorBuffer analysis_pattern = filled_with(ANALYSIS_BYTE);
SectorBuffer read_back_buffer;

PassResult analyze_drive()
{
    buffers.pattern = far_address(&analysis_pattern, sizeof analysis_pattern);
    buffers.read_back = far_address(&read_back_buffer, sizeof read_back_buffer);
    formatter.pass_error_count = 0;
    report_pass_start(REPORT_PASS_ANALYSIS);
    // One step per sector, so Esc is looked at before each.
    return report_pass_end(REPORT_PASS_ANALYSIS, walk_drive(formatter.sectors_per_track, analyze_sector));
}
