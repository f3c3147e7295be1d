// Drive geometry: the vendor geometry query with the program's parameter table, or the
// standard query's geometry.
#include "formatter/defects/geometry.h"

#include "common/dos.h"
#include "common/fixed_disk.h"
#include "common/wide_math.h"
#include "formatter/defects/state.h"

namespace {

constexpr uint8_t TABLE_VECTOR_NUMBER[TABLE_VECTOR_COUNT] = {FIRST_DISK_TABLE_VECTOR,
                                                             SECOND_DISK_TABLE_VECTOR};
constexpr uint8_t TABLE_VECTOR_DRIVE[TABLE_VECTOR_COUNT] = {FIRST_FIXED_DISK, SECOND_FIXED_DISK};

TableVector table_vector_for(uint8_t drive)
{
    return drive == FIRST_FIXED_DISK ? FIRST_DRIVE_VECTOR : SECOND_DRIVE_VECTOR;
}

void fill_parameter_table(uint16_t cylinders, uint8_t heads, uint8_t sectors_per_track)
{
    DriveParameterTable& table = formatter.parameter_table;
    // Cleared first, so that nothing from a previously set up drive remains in the fields not
    // assigned here.
    table = DriveParameterTable{};
    table.cylinders = cylinders;
    table.heads = heads;
    table.write_precompensation = NO_WRITE_PRECOMPENSATION;
    table.landing_zone = cylinders;
    table.sectors_per_track = sectors_per_track;
}

void install_parameter_table(uint8_t drive)
{
    const TableVector vector = table_vector_for(drive);
    const FarPointer table = far_address(&formatter.parameter_table, sizeof(DriveParameterTable));
    // Saving and replacing the vector happen with interrupts off, so no interrupt handler runs in
    // between. The table must stay in place as long as the vector points to it, which is why it
    // lives in formatter and not on the stack.
    interrupts_off();
    // Saved only once, so a later drive change never saves our own table as the BIOS's.
    if (!formatter.vector_saved[vector]) {
        formatter.saved_vector[vector] = load_vector(TABLE_VECTOR_NUMBER[vector]);
        formatter.vector_saved[vector] = 1;
    }
    store_vector(TABLE_VECTOR_NUMBER[vector], table);
    interrupts_on();
}

// An answer the BIOS could not address through the table (a head byte, six
// sector bits) is no answer: the standard query is asked instead.
bool usable_answer(const VendorGeometry& answer, uint16_t cylinders)
{
    // The cylinder test also catches a figure of 0: less 1 it wraps to 65535, far above
    // MAX_TABLE_CYLINDERS. A figure of 1025 gives 1024, the largest count accepted.
    return !answer.result.failed && cylinders <= MAX_TABLE_CYLINDERS && answer.heads != 0 &&
           answer.sectors_per_track != 0 && answer.sectors_per_track <= MAX_PACKED_SECTOR;
}

// Takes whatever the standard query leaves behind, failed or not.
void use_standard_geometry(uint8_t drive)
{
    const DriveParameters parameters = disk_get_parameters(drive);
    // The query returns the highest cylinder and head numbers, counted from 0, hence the + 1. A
    // highest head of 255 wraps to a head_count of 0, which drive_has_tracks then reports.
    formatter.cylinder_count = (uint16_t)(parameters_max_cylinder(parameters) + 1);
    formatter.head_count = (uint8_t)(parameters.highest_head + 1);
    formatter.sectors_per_track = parameters_sectors_per_track(parameters);
}

} // namespace

void setup_drive(uint8_t drive)
{
    const VendorGeometry answer = vendor_geometry(drive);
    const uint16_t cylinders = (uint16_t)(answer.cylinder_figure - 1);
    if (usable_answer(answer, cylinders)) {
        // The order is fixed: the table is filled, the vector pointed at it, and then the BIOS
        // told to initialise the drive, since it reads the parameters through that vector.
        fill_parameter_table(cylinders, answer.heads, answer.sectors_per_track);
        install_parameter_table(drive);
        (void)disk_init_parameters(drive);
        formatter.cylinder_count = cylinders;
        formatter.head_count = answer.heads;
        formatter.sectors_per_track = answer.sectors_per_track;
    } else {
        use_standard_geometry(drive);
    }
    // Set on both paths, because field_value_valid checks against these limits. With 17 sectors
    // the BFI limit is 17 * 613 = 10421. Entries already in the list are not checked again.
    formatter.field_limit[DEFECT_CYLINDER] = formatter.cylinder_count;
    formatter.field_limit[DEFECT_HEAD] = formatter.head_count;
    formatter.field_limit[DEFECT_BFI] = (uint16_t)(formatter.sectors_per_track * BFI_BYTES_PER_SECTOR);
}

bool drive_has_tracks()
{
    return formatter.head_count != 0 && formatter.sectors_per_track != 0;
}

void restore_vectors()
{
    for (uint8_t vector = 0; vector < TABLE_VECTOR_COUNT; ++vector) {
        // A vector that was never replaced has no saved value, and storing it would destroy the
        // BIOS's pointer.
        if (!formatter.vector_saved[vector]) {
            continue;
        }
        interrupts_off();
        // Must come before disk_init_parameters, so that the BIOS initialises the drive from its
        // own table again. vector_saved stays set, so a second call stores the same values once
        // more.
        store_vector(TABLE_VECTOR_NUMBER[vector], formatter.saved_vector[vector]);
        interrupts_on();
        (void)disk_init_parameters(TABLE_VECTOR_DRIVE[vector]);
    }
}

uint16_t drive_size_tenths(uint8_t drive)
{
    // Asks the BIOS afresh and leaves the geometry in formatter untouched, so it can be called for
    // a drive other than the current one.
    const DriveParameters parameters = disk_get_parameters(drive);
    return drive_capacity(parameters_max_cylinder(parameters), (uint8_t)(parameters.highest_head + 1),
                          parameters_sectors_per_track(parameters));
}
