// A simulated drive: its sectors in memory, its time from the mechanical model.
#include "host/disks/drive.h"

namespace host {

namespace {

// Moves data without advancing time; sim_serve accounts for that separately. The memory store
// reports no errors, so the result is true.
bool sim_read(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    store_read(drive.store, lba, count, pieces, 0);
    return true;
}

bool sim_write(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    store_write(drive.store, lba, count, pieces, 0);
    return true;
}

bool sim_erase(Drive& drive, uint32_t lba, uint32_t count)
{
    store_erase(drive.store, lba, count);
    return true;
}

// There is no medium to fail, so the range is ignored; a verify's duration comes from sim_serve.
bool sim_verify(Drive&, uint32_t, uint32_t)
{
    return true;
}

double sim_serve(Drive& drive, const MediaAccess& access, double start_ns)
{
    return serve(drive.model, access, start_ns);
}

double sim_command_ns(const Drive& drive)
{
    return drive.model.command_ns;
}

} // namespace

// The initialisers are matched by position, so their order must follow the members of
// DriveBackend.
const DriveBackend SIMULATED_DRIVE = {"sim",      sim_read,  sim_write,     sim_erase,
                                      sim_verify, sim_serve, sim_command_ns};

} // namespace host
