// A simulated drive: its sectors in memory, its time from the mechanical model.
#include "host/disks/sim/private/sim_drive.h"

namespace host {

namespace {

// One drive a unit, kept from one start to the next.
SimDrive drives[MAX_FIXED_DISKS];

// A simulated drive's model: a preset's name, or its geometry as CxHxS.
bool sim_parse_model(DiskDescription& description, bool& model_geometry, std::string& why)
{
    const DrivePreset* preset = find_preset(description.model.c_str());
    if (preset) {
        description.geometry = preset->geometry;
        return true;
    }
    if (description.model.find('x') == std::string::npos) {
        why = "no simulated drive \"" + description.model + "\" (small, mfm20, ide40, ide504 or CxHxS)";
        return false;
    }
    if (!parse_geometry(description.model, description.geometry, why)) {
        return false;
    }
    description.has_geometry = model_geometry = true;
    return true;
}

void sim_open(Drive& drive, unsigned unit_index, const DiskSettings&)
{
    SimDrive& sim = drives[unit_index];
    drive.state = &sim;
    const DrivePreset* preset = find_preset(drive.description.model.c_str());
    const DriveMechanics& mechanics = (preset ? *preset : closest_preset(drive.native)).mechanics;
    start_model(sim.model, drive.native, mechanics, unit_index);
    store_reset(sim.store, medium_sectors(drive.native));
}

void sim_flush(Drive&) {}

// The sectors stay in memory until the next open of the slot, or the process's end.
void sim_close(Drive&) {}

bool sim_read(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    store_read(sim_drive(drive).store, lba, count, pieces, 0);
    return true;
}

bool sim_write(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    store_write(sim_drive(drive).store, lba, count, pieces, 0);
    return true;
}

bool sim_erase(Drive& drive, uint32_t lba, uint32_t count)
{
    store_erase(sim_drive(drive).store, lba, count);
    return true;
}

bool sim_verify(Drive&, uint32_t, uint32_t)
{
    return true;
}

double sim_serve(Drive& drive, const MediaAccess& access, double start_ns)
{
    return serve(sim_drive(drive).model, access, start_ns);
}

double sim_command_ns(const Drive& drive)
{
    return sim_drive(drive).model.command_ns;
}

} // namespace

const DriveBackend SIMULATED_DRIVE = {
    "sim",           DiskKind::simulated,
    sim_parse_model, // parse_model
    sim_open,        sim_flush,           sim_close, sim_read,       sim_write,
    sim_erase,       sim_verify,          sim_serve, sim_command_ns,
    nullptr, // bypasses_host_cache
    false,   // real_time
};

} // namespace host
