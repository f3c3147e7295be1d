// A `--disk=` description taken apart: which back end, its geometry and its
// options. The parser is one table of options (disk_description.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/fixed_disk.h"

namespace host {

// Cylinders as the drive-parameter call counts them (highest cylinder + 1);
// every drive has one more, diagnostic, cylinder beyond them.
struct Geometry {
    uint16_t cylinders;
    uint16_t heads;
    uint8_t sectors;
};

constexpr uint16_t MAX_CYLINDERS = 1024; // ten cylinder bits
constexpr uint16_t MAX_HEADS = 255;      // one head byte in the parameter table
constexpr uint8_t MAX_SECTORS = 63;      // six sector bits

inline uint32_t track_count(const Geometry& g)
{
    return (uint32_t)g.cylinders * g.heads;
}
inline uint32_t sector_count(const Geometry& g)
{
    return track_count(g) * g.sectors;
}
// The sectors of the cylinders the drive reports plus its diagnostic cylinder.
inline uint32_t medium_sectors(const Geometry& g)
{
    return (uint32_t)(g.cylinders + 1) * g.heads * g.sectors;
}

enum class DiskOp : uint8_t { read, write, verify, seek, format, params, any };

constexpr int32_t ANY_FIELD = -1; // `*` in a fault's address

struct Chs {
    int32_t cylinder;
    int32_t head;
    int32_t sector;
};

struct FaultDescription {
    DiskOp op;
    Chs where;      // fields may be ANY_FIELD
    uint8_t status; // what the call fails with
    uint32_t limit; // how many times it fires; 0: always
};

// device: a block device, nbd: a disk of a network block device server; both
// are read-only unless `rw` is given.
constexpr uint32_t DEFAULT_TIMEOUT_SECONDS = 30;
constexpr uint32_t MAX_TIMEOUT_SECONDS = 86400;

enum class DiskKind : uint8_t { simulated, image, device, nbd };

struct DiskDescription {
    DiskKind kind = DiskKind::simulated;
    std::string model;         // preset name or CxHxS (simulated), path (image, device), URI (nbd)
    bool has_geometry = false; // `geometry=`, or a CxHxS model
    Geometry geometry{};
    bool family = false;
    bool has_ext = false;
    uint16_t ext_cylinder_figure = 0;
    uint8_t ext_heads = 0;
    uint8_t ext_sectors = 0;
    bool read_only = false;
    bool ro_given = false;   // `ro`
    bool read_write = false; // `rw`: a device or an NBD disk may be written
    // `every-cylinder`: the BIOS withholds no diagnostic cylinder and refuses
    // a call on a cylinder past those it reports with 01h.
    bool every_cylinder = false;
    bool raw = false; // `raw`: an image's bytes as a raw image, whatever they look like
    std::vector<Chs> bad;
    std::vector<FaultDescription> faults;
    // `timeout=`: a device's or an NBD disk's call that has not ended by then fails with 80h.
    uint32_t timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
};

// Takes `text` apart into `description`; on failure says why in `why`.
bool parse_disk_description(const std::string& text, DiskDescription& description, std::string& why);
// Parses "CxHxS" within the limits above.
bool parse_geometry(const std::string& text, Geometry& geometry, std::string& why);

} // namespace host
