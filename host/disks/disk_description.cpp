// `sim:MODEL[,OPTION...]` and `image:PATH[,OPTION...]`.
#include <cstdlib>
#include <cstring>

#include "disk_spec.h"
#include "drive_mechanics.h"
#include "machine.h"

namespace host {

namespace {

struct OpName {
    const char* name;
    DiskOp op;
};

const OpName OP_NAMES[] = {
    {"read", DiskOp::read}, {"write", DiskOp::write},   {"verify", DiskOp::verify},
    {"seek", DiskOp::seek}, {"format", DiskOp::format}, {"params", DiskOp::params},
    {"any", DiskOp::any},
};

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) {
            return parts;
        }
        from = at + 1;
    }
}

bool parse_number(const std::string& text, uint32_t limit, uint32_t& value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = (uint32_t)std::strtoul(text.c_str(), nullptr, 10);
    return value <= limit;
}

bool parse_field(const std::string& text, bool wildcard, int32_t& value)
{
    if (wildcard && text == "*") {
        value = ANY_FIELD;
        return true;
    }
    uint32_t number;
    if (!parse_number(text, 65535, number)) {
        return false;
    }
    value = (int32_t)number;
    return true;
}

bool parse_chs(const std::string& text, bool wildcard, Chs& chs)
{
    std::vector<std::string> fields = split(text, '/');
    return fields.size() == 3 && parse_field(fields[0], wildcard, chs.cylinder) &&
           parse_field(fields[1], wildcard, chs.head) && parse_field(fields[2], wildcard, chs.sector);
}

bool parse_hex_byte(const std::string& text, uint8_t& value)
{
    if (text.size() != 2 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    value = (uint8_t)std::strtoul(text.c_str(), nullptr, 16);
    return true;
}

bool parse_fault(const std::string& text, FaultSpec& fault, std::string& why)
{
    std::vector<std::string> fields = split(text, ':');
    if (fields.size() < 3 || fields.size() > 4) {
        why = "fault= takes OP:C/H/S:ST[:N]";
        return false;
    }
    bool named = false;
    for (const OpName& entry : OP_NAMES) {
        if (fields[0] == entry.name) {
            fault.op = entry.op;
            named = true;
        }
    }
    if (!named) {
        why = "fault operation \"" + fields[0] + "\" is not read, write, verify, seek, format, params or any";
        return false;
    }
    if (!parse_chs(fields[1], true, fault.where)) {
        why = "fault address \"" + fields[1] + "\" is not C/H/S (numbers or *)";
        return false;
    }
    if (!parse_hex_byte(fields[2], fault.status) || fault.status == 0) {
        why = "fault status \"" + fields[2] + "\" is not two hex digits of a failure (01 to FF)";
        return false;
    }
    fault.limit = 0;
    if (fields.size() == 4 && (!parse_number(fields[3], 1000000000, fault.limit) || fault.limit == 0)) {
        why = "fault count \"" + fields[3] + "\" is not a number from 1";
        return false;
    }
    return true;
}

bool parse_bad(const std::string& text, std::vector<Chs>& bad, std::string& why)
{
    for (const std::string& item : split(text, '+')) {
        Chs chs;
        if (!parse_chs(item, false, chs) || chs.sector == 0) {
            why = "bad sector \"" + item + "\" is not C/H/S (sectors from 1)";
            return false;
        }
        bad.push_back(chs);
    }
    return true;
}

bool within(const Chs& chs, const Geometry& g)
{
    // The diagnostic cylinder is on the medium too.
    return chs.cylinder <= g.cylinders && chs.head < g.heads && chs.sector >= 1 && chs.sector <= g.sectors;
}

} // namespace

bool parse_geometry(const std::string& text, Geometry& geometry, std::string& why)
{
    std::vector<std::string> fields = split(text, 'x');
    uint32_t c, h, s;
    if (fields.size() != 3 || !parse_number(fields[0], 1000000, c) || !parse_number(fields[1], 1000000, h) ||
        !parse_number(fields[2], 1000000, s)) {
        why = "geometry \"" + text + "\" is not CYLINDERSxHEADSxSECTORS";
        return false;
    }
    if (c < 1 || c > MAX_CYLINDERS || h < 1 || h > MAX_HEADS || s < 1 || s > MAX_SECTORS) {
        why = "geometry \"" + text + "\" is outside 1-1024 cylinders, 1-255 heads, 1-63 sectors";
        return false;
    }
    geometry = Geometry{(uint16_t)c, (uint16_t)h, (uint8_t)s};
    return true;
}

bool parse_disk_spec(const std::string& text, DiskSpec& spec, std::string& why)
{
    spec = DiskSpec{};
    std::vector<std::string> items = split(text, ',');
    const std::string& head = items[0];
    if (head.compare(0, 4, "sim:") == 0) {
        spec.kind = DiskKind::simulated;
        spec.model = head.substr(4);
    } else if (head.compare(0, 6, "image:") == 0) {
        spec.kind = DiskKind::image;
        spec.model = head.substr(6);
    } else {
        why = "a disk is sim:MODEL or image:PATH";
        return false;
    }
    if (spec.model.empty()) {
        why = spec.kind == DiskKind::image ? "image: needs a path" : "sim: needs a model";
        return false;
    }
    bool model_geometry = false;
    if (spec.kind == DiskKind::simulated) {
        const DrivePreset* preset = find_preset(spec.model.c_str());
        if (preset) {
            spec.geometry = preset->geometry;
        } else if (spec.model.find('x') != std::string::npos) {
            if (!parse_geometry(spec.model, spec.geometry, why)) {
                return false;
            }
            spec.has_geometry = model_geometry = true;
        } else {
            why = "no simulated drive \"" + spec.model + "\" (small, mfm20, ide40, ide504 or CxHxS)";
            return false;
        }
    }
    bool geometry_option = false;
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item == "family") {
            spec.family = true;
        } else if (item == "ro") {
            spec.read_only = true;
        } else if (item.compare(0, 9, "geometry=") == 0) {
            if (geometry_option || model_geometry) {
                why = "the geometry is given twice";
                return false;
            }
            if (!parse_geometry(item.substr(9), spec.geometry, why)) {
                return false;
            }
            spec.has_geometry = geometry_option = true;
        } else if (item.compare(0, 4, "ext=") == 0) {
            uint32_t x, h, s;
            if (spec.has_ext || i + 2 >= items.size() || !parse_number(item.substr(4), 65535, x) ||
                !parse_number(items[i + 1], 255, h) || !parse_number(items[i + 2], 255, s)) {
                why = spec.has_ext ? "ext= is given twice"
                                   : "ext= takes X,H,S (X up to 65535, H and S up to 255)";
                return false;
            }
            spec.has_ext = true;
            spec.ext_cylinder_figure = (uint16_t)x;
            spec.ext_heads = (uint8_t)h;
            spec.ext_sectors = (uint8_t)s;
            i += 2;
        } else if (item.compare(0, 4, "bad=") == 0) {
            if (!parse_bad(item.substr(4), spec.bad, why)) {
                return false;
            }
        } else if (item.compare(0, 6, "fault=") == 0) {
            FaultSpec fault;
            if (!parse_fault(item.substr(6), fault, why)) {
                return false;
            }
            spec.faults.push_back(fault);
        } else {
            why = "unknown disk option \"" + item + "\"";
            return false;
        }
    }
    // An image's geometry may come from its size: its bad sectors are checked when it is open.
    if (spec.kind == DiskKind::simulated || spec.has_geometry) {
        for (const Chs& chs : spec.bad) {
            if (!within(chs, spec.geometry)) {
                why = "bad sector " + std::to_string(chs.cylinder) + "/" + std::to_string(chs.head) + "/" +
                      std::to_string(chs.sector) + " is not on the drive";
                return false;
            }
        }
    }
    return true;
}

std::string check_disk_spec(const std::string& text)
{
    DiskSpec spec;
    std::string why;
    return parse_disk_spec(text, spec, why) ? std::string() : why;
}

} // namespace host
