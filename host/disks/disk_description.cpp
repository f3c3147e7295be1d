// `sim:MODEL[,OPTION...]`, `image:PATH[,OPTION...]`, `device:PATH[,OPTION...]`
// and `nbd:URI[,OPTION...]`: the back end first, then one table of options.
#include <cstdlib>
#include <cstring>

#include "host/disks/private/disk_description.h"
#include "host/disks/private/drive.h"

namespace host {

namespace {

// Turns the text of one disk description into a DiskDescription, or into a sentence saying why it
// cannot. parse_disk_description splits the text at commas, takes the back end from the first
// item, lets that back end read its model if it has a parser for one, then runs the remaining
// items through a table of option handlers. The handlers share one Parse, which carries the
// description being filled, the position in the items and the error text. Checks that depend on
// several options wait until all of them have been applied. Each parser returns false on bad
// input, and the description may then be partly filled.
struct OpName {
    const char* name;
    DiskOp op;
};

// Spellings are matched exactly and in lower case. The refusal text in parse_fault lists the same
// words, so a new operation has to be added in both places.
const OpName OP_NAMES[] = {
    {"read", DiskOp::read}, {"write", DiskOp::write},   {"verify", DiskOp::verify},
    {"seek", DiskOp::seek}, {"format", DiskOp::format}, {"params", DiskOp::params},
    {"any", DiskOp::any},
};

// Keeps empty parts, so the result has at least one element: "" gives one empty string and "a,,b"
// gives three parts. Callers rely on this when they read element 0 without checking, and when they
// compare the number of fields.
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

// Accepts plain decimal digits only; a sign, a space or an empty text fails. Leading zeros are
// fine: "007" gives 7. When the number is over the limit, value has already been overwritten, so
// callers must go by the return value.
bool parse_number(const std::string& text, uint32_t limit, uint32_t& value)
{
    // Nine digits at most, 999999999, always fit in 32 bits, so the conversion below cannot
    // overflow. The digit check is needed because strtoul itself would skip leading blanks and
    // accept a sign.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = (uint32_t)std::strtoul(text.c_str(), nullptr, 10);
    return value <= limit;
}

// Reads one part of an address, 0 to 65535. A "*" becomes ANY_FIELD only when the caller allows
// wildcards; otherwise it fails as a non-number.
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
    // The count is tested first, so the indexing is valid. A failure in a later field leaves the
    // earlier ones already stored in chs.
    return fields.size() == 3 && parse_field(fields[0], wildcard, chs.cylinder) &&
           parse_field(fields[1], wildcard, chs.head) && parse_field(fields[2], wildcard, chs.sector);
}

bool parse_hex_byte(const std::string& text, uint8_t& value)
{
    // Exactly two digits, in either case: "4" and "0x4" are both refused. strtoul alone would take
    // them.
    if (text.size() != 2 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    value = (uint8_t)std::strtoul(text.c_str(), nullptr, 16);
    return true;
}

bool parse_fault(const std::string& text, FaultDescription& fault, std::string& why)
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
    // Status zero is refused because a fault has to report a failure.
    if (!parse_hex_byte(fields[2], fault.status) || fault.status == 0) {
        why = "fault status \"" + fields[2] + "\" is not two hex digits of a failure (01 to FF)";
        return false;
    }
    // Zero stands for "no count given". An explicit count of 0 is refused below, so the two cannot
    // be confused.
    fault.limit = 0;
    if (fields.size() == 4 && (!parse_number(fields[3], 1000000000, fault.limit) || fault.limit == 0)) {
        why = "fault count \"" + fields[3] + "\" is not a number from 1";
        return false;
    }
    return true;
}

// Takes addresses joined by "+", as in "0/0/1+3/2/5". Wildcards are not allowed here. The results
// are appended, so several bad= options add up; whether each address lies on the drive is checked
// later, once the geometry is known.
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

// Cylinders run from 0 to g.cylinders inclusive, heads from 0 to g.heads - 1 and sectors from 1.
// With 615x4x17, 615/3/17 is within, while 616/0/1 and 0/4/1 are not.
bool within(const Chs& chs, const Geometry& g)
{
    // The diagnostic cylinder is on the medium too.
    return chs.cylinder <= g.cylinders && chs.head < g.heads && chs.sector >= 1 && chs.sector <= g.sectors;
}

// What the options see while one description is taken apart.
struct Parse {
    DiskDescription& description;
    const std::vector<std::string>& items;
    size_t item;          // the option being applied
    bool model_geometry;  // a CxHxS model gave the geometry
    bool geometry_option; // `geometry=` has been seen
    std::string& why;
};

bool apply_family(Parse& parse, const std::string&)
{
    parse.description.family = true;
    return true;
}

bool apply_every_cylinder(Parse& parse, const std::string&)
{
    parse.description.every_cylinder = true;
    return true;
}

bool apply_read_only(Parse& parse, const std::string&)
{
    // ro_given records that the user wrote "ro". read_only alone cannot tell, since it is also set
    // for device and NBD disks that were given neither ro nor rw.
    parse.description.read_only = parse.description.ro_given = true;
    return true;
}

// Devices, NBD disks and VHD images are attached read-only; `rw` is the one
// way to write them. A raw image is writable anyway: there `rw` changes nothing.
bool apply_read_write(Parse& parse, const std::string&)
{
    DiskKind kind = parse.description.kind;
    if (kind != DiskKind::device && kind != DiskKind::nbd && kind != DiskKind::image) {
        parse.why = "rw is for image:, device: and nbd: disks (a simulated drive is always writable)";
        return false;
    }
    parse.description.read_write = true;
    return true;
}

// A file that looks like a VHD is used as a raw image only when the user says so.
bool apply_raw(Parse& parse, const std::string&)
{
    if (parse.description.kind != DiskKind::image) {
        parse.why = "raw is for image: disks (a file's bytes as a raw image)";
        return false;
    }
    parse.description.raw = true;
    return true;
}

// Only a disk whose calls wait on the host can take too long.
bool apply_timeout(Parse& parse, const std::string& value)
{
    DiskKind kind = parse.description.kind;
    if (kind != DiskKind::device && kind != DiskKind::nbd) {
        parse.why = "timeout= is for device: and nbd: disks";
        return false;
    }
    uint32_t seconds;
    if (!parse_number(value, MAX_TIMEOUT_SECONDS, seconds) || seconds < 1) {
        parse.why = "timeout= takes whole seconds from 1 to " + std::to_string(MAX_TIMEOUT_SECONDS);
        return false;
    }
    parse.description.timeout_seconds = seconds;
    return true;
}

bool apply_geometry(Parse& parse, const std::string& value)
{
    // A second geometry= is refused, and so is one after a model that already carries its
    // geometry.
    if (parse.geometry_option || parse.model_geometry) {
        parse.why = "the geometry is given twice";
        return false;
    }
    if (!parse_geometry(value, parse.description.geometry, parse.why)) {
        return false;
    }
    parse.description.has_geometry = parse.geometry_option = true;
    return true;
}

// `ext=X,H,S`: the heads and sectors are the two items that follow.
bool apply_ext(Parse& parse, const std::string& value)
{
    DiskDescription& description = parse.description;
    const std::vector<std::string>& items = parse.items;
    size_t i = parse.item;
    uint32_t x, h, s;
    // The order of the tests matters: the bounds check comes before items[i + 1] and items[i + 2]
    // are read. In "sim:M,ext=615,4,17" there are four items and i is 1, so the last index read is
    // 3. The numbers go to locals first, leaving the description untouched on failure.
    if (description.has_ext || i + 2 >= items.size() || !parse_number(value, 65535, x) ||
        !parse_number(items[i + 1], 255, h) || !parse_number(items[i + 2], 255, s)) {
        parse.why = description.has_ext ? "ext= is given twice"
                                        : "ext= takes X,H,S (X up to 65535, H and S up to 255)";
        return false;
    }
    description.has_ext = true;
    description.ext_cylinder_figure = (uint16_t)x;
    description.ext_heads = (uint8_t)h;
    description.ext_sectors = (uint8_t)s;
    // Skips H and S; the loop's own increment then moves past X. Without this, the two numbers
    // would be looked up as option names and refused.
    parse.item += 2;
    return true;
}

bool apply_bad(Parse& parse, const std::string& value)
{
    return parse_bad(value, parse.description.bad, parse.why);
}

bool apply_fault(Parse& parse, const std::string& value)
{
    FaultDescription fault;
    if (!parse_fault(value, fault, parse.why)) {
        return false;
    }
    parse.description.faults.push_back(fault);
    return true;
}

// One row for each option. A handler that returns false must have set parse.why, because the
// caller returns at once without adding a message. Handlers of options without a value receive an
// empty string.
struct DiskOption {
    const char* name;
    bool takes_value; // written NAME=VALUE, else NAME alone
    bool (*apply)(Parse& parse, const std::string& value);
};

const DiskOption DISK_OPTIONS[] = {
    {"family", false, apply_family},
    {"ro", false, apply_read_only},
    {"rw", false, apply_read_write},
    {"raw", false, apply_raw},
    {"geometry", true, apply_geometry},
    {"ext", true, apply_ext},
    {"bad", true, apply_bad},
    {"fault", true, apply_fault},
    {"every-cylinder", false, apply_every_cylinder},
    {"timeout", true, apply_timeout},
};

// The option `item` names, with its value; nullptr when there is none.
const DiskOption* find_option(const std::string& item, std::string& value)
{
    for (const DiskOption& option : DISK_OPTIONS) {
        size_t length = std::strlen(option.name);
        if (!option.takes_value && item == option.name) {
            value.clear();
            return &option;
        }
        // The "=" must follow the name directly, so "geometry" alone or "geometryx=1" does not
        // match. "geometry=" does match, with an empty value that the handler has to judge.
        if (option.takes_value && item.size() > length && item.compare(0, length, option.name) == 0 &&
            item[length] == '=') {
            value = item.substr(length + 1);
            return &option;
        }
    }
    return nullptr;
}

struct BackEndName {
    const char* prefix;
    DiskKind kind;
    const char* empty; // why an empty model is wrong
};

const BackEndName BACK_ENDS[] = {
    {"sim:", DiskKind::simulated, "sim: needs a model"},
    {"image:", DiskKind::image, "image: needs a path"},
    {"device:", DiskKind::device, "device: needs the path of a block device"},
    {"nbd:", DiskKind::nbd, "nbd: needs an NBD URI (nbd://HOST[:PORT][/EXPORT] or nbd+unix:///?socket=PATH)"},
};

// The back end and the model, path or URI of the first item.
bool parse_back_end(const std::string& head, DiskDescription& description, std::string& why)
{
    for (const BackEndName& back_end : BACK_ENDS) {
        size_t length = std::strlen(back_end.prefix);
        if (head.compare(0, length, back_end.prefix) != 0) {
            continue;
        }
        description.kind = back_end.kind;
        description.model = head.substr(length);
        if (description.model.empty()) {
            why = back_end.empty;
            return false;
        }
        return true;
    }
    why = "a disk is sim:MODEL, image:PATH, device:PATH or nbd:URI";
    return false;
}

} // namespace

bool parse_geometry(const std::string& text, Geometry& geometry, std::string& why)
{
    std::vector<std::string> fields = split(text, 'x');
    uint32_t c, h, s;
    // The limits here are wider than the real ones so that a well-formed but too large geometry,
    // such as 2000x16x63, gets the range message below and not the syntax one.
    if (fields.size() != 3 || !parse_number(fields[0], 1000000, c) || !parse_number(fields[1], 1000000, h) ||
        !parse_number(fields[2], 1000000, s)) {
        why = "geometry \"" + text + "\" is not CYLINDERSxHEADSxSECTORS";
        return false;
    }
    if (c < 1 || c > MAX_CYLINDERS || h < 1 || h > MAX_HEADS || s < 1 || s > MAX_SECTORS) {
        why = "geometry \"" + text + "\" is outside 1-1024 cylinders, 1-255 heads, 1-63 sectors";
        return false;
    }
    // Assigned only after every check, so a refused text leaves the caller's geometry as it was.
    // The range check also makes the narrowing casts lossless.
    geometry = Geometry{(uint16_t)c, (uint16_t)h, (uint8_t)s};
    return true;
}

bool parse_disk_description(const std::string& text, DiskDescription& description, std::string& why)
{
    description = DiskDescription{};
    // Commas are split before anything else is looked at, so a path or URI cannot contain one: in
    // "image:a,b.img" the second item is taken as an option.
    std::vector<std::string> items = split(text, ',');
    if (!parse_back_end(items[0], description, why)) {
        return false;
    }
    bool model_geometry = false;
    const DriveBackend& backend = backend_for(description.kind);
    // Runs before the options because geometry= must know whether the model has already fixed the
    // geometry. A back end without a model parser is skipped.
    if (backend.parse_model && !backend.parse_model(description, model_geometry, why)) {
        return false;
    }
    // Parse holds references to items, description and why, so handlers write straight into the
    // caller's objects. Item 0 was the back end, hence the start at 1.
    Parse parse{description, items, 1, model_geometry, false, why};
    for (; parse.item < items.size(); ++parse.item) {
        const std::string& item = items[parse.item];
        std::string value;
        const DiskOption* option = find_option(item, value);
        if (!option) {
            why = "unknown disk option \"" + item + "\"";
            return false;
        }
        if (!option->apply(parse, value)) {
            return false;
        }
    }
    // Tested after the loop, so the order of rw and ro does not matter. It has to come before the
    // next step, which overwrites read_only.
    if (description.read_write && description.read_only) {
        why = "rw and ro are both given";
        return false;
    }
    if (description.kind == DiskKind::device || description.kind == DiskKind::nbd) {
        description.read_only = !description.read_write;
    }
    // An image's geometry may come from its size: its bad sectors are checked when it is open.
    if (description.kind == DiskKind::simulated || description.has_geometry) {
        // Waiting until all options are applied lets bad= stand before geometry= in the text.
        for (const Chs& chs : description.bad) {
            if (!within(chs, description.geometry)) {
                why = "bad sector " + std::to_string(chs.cylinder) + "/" + std::to_string(chs.head) + "/" +
                      std::to_string(chs.sector) + " is not on the drive";
                return false;
            }
        }
    }
    return true;
}

} // namespace host
