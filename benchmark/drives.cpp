/*
 * Settles which fixed disks are measured and reads their geometry. The calls build on each other:
 * count_fixed_disks supplies the count that validate_drive_pair checks the options against, and
 * read_drive_geometry then asks the chosen drives. second_drive_due gives its final answer only
 * after that, since a refusal is recorded during the geometry read.
 */
#include "benchmark/drives.h"

#include "benchmark/dialogs.h"
#include "benchmark/exits.h"
#include "benchmark/reports.h"
#include "benchmark/texts.h"
#include "common/dos.h"
#include "common/screen.h"

namespace {

// Index 255 wraps to 0 and fails the lower bound; with two drives, indexes 0 and 1 pass.
bool index_in_range(uint8_t index)
{
    return (uint8_t)(index + 1) >= 1 && (uint8_t)(index + 1) <= benchmark_state.drive_count;
}

// Fixed disks from the first chosen drive to the last.
uint8_t drives_from_first()
{
    // With two disks and 81h chosen first, 2 - 1 leaves one.
    return (uint8_t)(benchmark_state.drive_count - (benchmark_state.first_bios_drive - FIRST_FIXED_DISK));
}

void use_default_pair()
{
    BenchmarkState& s = benchmark_state;
    s.first_drive_index = 0;
    s.second_drive_index = 1;
    s.first_bios_drive = FIRST_FIXED_DISK;
    s.second_bios_drive = FIRST_FIXED_DISK + 1;
    // A count of 1 drops to 0, so the pair no longer passes for an explicit one.
    s.explicit_pair_count--;
}

} // namespace

void count_fixed_disks()
{
    BenchmarkState& s = benchmark_state;
    VendorIdentify vendor = vendor_identify();
    // A vendor answer takes precedence; the standard service is asked only without one.
    if (vendor.answered) {
        s.vendor_entry = vendor.entry;
        s.drive_count = vendor_drive_count(vendor.entry);
        return;
    }
    s.drive_count = disk_get_parameters(FIRST_FIXED_DISK).drive_count;
}

void validate_drive_pair()
{
    BenchmarkState& s = benchmark_state;
    bool first_ok = index_in_range(s.first_drive_index);
    bool second_ok = index_in_range(s.second_drive_index);
    if (first_ok && second_ok)
        return;
    // The replacement may itself be out of range, as on a one-disk machine; the remaining-drive
    // count then keeps it from being measured.
    if (first_ok) {
        s.second_drive_index = (uint8_t)(s.first_drive_index + 1);
        s.second_bios_drive = (uint8_t)(s.first_bios_drive + 1);
        s.explicit_pair_count--;
        return;
    }
    // A missing first drive would otherwise end in the no-drive message on a machine that has drives.
    use_default_pair();
}

bool second_drive_due()
{
    const BenchmarkState& s = benchmark_state;
    if (s.second_drive_refused)
        return false;
    // An explicit pair is due even when the first drive is the last one, as in "/D:2,1" on two
    // disks.
    return s.explicit_pair_count == 1 || drives_from_first() != 1;
}

DriveGeometry decode_geometry(const DriveParameters& parameters)
{
    // Heads are numbered from 0, so a highest head of 15 means 16 heads.
    return DriveGeometry{parameters_max_cylinder(parameters), parameters_sectors_per_track(parameters),
                         (uint8_t)(parameters.highest_head + 1)};
}

void read_drive_geometry()
{
    BenchmarkState& s = benchmark_state;
    DriveParameters first = disk_get_parameters(s.first_bios_drive);
    if (first.result.failed || first.drive_count == 0) {
        dos_print(no_drive_message);
        report_end(REPORT_END_NO_FIXED_DISK);
        quit_benchmark_with(EXIT_DISK_FAILED);
    }
    s.geometry[0] = decode_geometry(first);

    // An explicit second drive may lie before the first, so the remaining count says nothing about
    // it.
    if (s.explicit_pair_count != 1) {
        uint8_t remaining = drives_from_first();
        if (remaining == 0) {
            report_end(REPORT_END_NO_FIXED_DISK);
            quit_benchmark_with(EXIT_DISK_FAILED);
        }
        if (remaining == 1)
            return;
    }
    DriveParameters second = disk_get_parameters(s.second_bios_drive);
    if (second.result.failed) {
        check_fatal_status(second.result.status);
        // Only a not-ready status ends the program; any other failure leaves a run with the first
        // drive alone.
        s.second_drive_refused = 1;
        return;
    }
    s.geometry[1] = decode_geometry(second);
    // One cylinder gives the schedules nothing to divide by.
    if (s.geometry[1].max_cylinder == 0)
        s.second_drive_refused = 1;
}

void label_family_drives()
{
    BenchmarkState& s = benchmark_state;
    if (!vendor_geometry(s.first_bios_drive).result.failed) {
        put_text(15, 13, display.base_attr, family_label);
        report_family(s.first_bios_drive);
    }
    // With exactly two fixed disks the second is asked too, whether or not it is measured.
    if (s.drive_count != 2)
        return;
    if (!vendor_geometry(s.second_bios_drive).result.failed) {
        put_text(15, 52, display.base_attr, family_label);
        report_family(s.second_bios_drive);
    }
}
