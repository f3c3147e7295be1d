// A simulated drive's state behind Drive::state: its mechanics and all its
// sectors.
#pragma once

#include "host/disks/sim/private/mechanics.h"
#include "host/disks/sim/sim.h"

namespace host {

struct SimDrive {
    DriveModel model;
    SectorStore store;
};

inline SimDrive& sim_drive(const Drive& drive)
{
    return *static_cast<SimDrive*>(drive.state);
}

} // namespace host
