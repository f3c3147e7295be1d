// The PC's one megabyte as the program sees it: conventional memory, the text
// memory of the adapter in use, the ROM, and the program's own data objects
// given far addresses inside its image.
#include <cstring>
#include <map>
#include <vector>

#include "host/base/base.h"
#include "host/pc/pc.h"

namespace host {

namespace {

constexpr uint32_t MEMORY_BYTES = 0x100000;
constexpr uint32_t ADDRESS_MASK = MEMORY_BYTES - 1; // real mode wraps at 1 MB
constexpr uint32_t RAM_END = (uint32_t)POOL_END_SEGMENT << 4;
constexpr uint32_t ROM_START = (uint32_t)ROM_SEGMENT << 4;

// The image holds, after the prefix, the entry points of the program's
// handlers, then its data objects.
constexpr uint32_t IMAGE_START = (uint32_t)PSP_SEGMENT << 4;
constexpr uint32_t CODE_START = IMAGE_START + 0x100;
constexpr uint32_t CODE_END = IMAGE_START + 0x1000;
constexpr uint32_t CODE_ENTRY_BYTES = 0x10;
constexpr uint32_t DATA_START = CODE_END;
constexpr uint32_t DATA_END = IMAGE_START + ((uint32_t)PROGRAM_PARAGRAPHS << 4);

// The terminal's renderer reads the visible page and the cursor words on a
// thread of its own while the program stores into them: every access to
// `memory` after the start is a relaxed atomic one (on x86 the same plain
// byte moves, so the program's own accesses cost nothing more).
uint8_t memory[MEMORY_BYTES];

uint8_t load_byte(uint32_t address)
{
    return __atomic_load_n(&memory[address], __ATOMIC_RELAXED);
}

void store_byte(uint32_t address, uint8_t value)
{
    __atomic_store_n(&memory[address], value, __ATOMIC_RELAXED);
}

struct DataObject {
    uint8_t* host;
    uint32_t bytes;
    uint32_t address;
};
std::vector<DataObject> objects; // by address, ascending
std::map<const uint8_t*, size_t> objects_by_pointer;
uint32_t next_data = DATA_START;

std::vector<InterruptHandler> handlers; // entry i at CODE_START + 16 i

enum class Region { ram, adapter, rom, none };

Region region_of(uint32_t address)
{
    if (address < RAM_END)
        return Region::ram;
    if (address >= adapter_base() && address < adapter_base() + adapter_bytes())
        return Region::adapter;
    if (address >= ROM_START)
        return Region::rom;
    return Region::none;
}

// Copies of the last two objects object_at found (an object never changes): a
// program uses the same one or two buffers call after call (a sector written
// from one and read back into another).
DataObject recent_objects[2] = {};
unsigned older_recent = 0;

const DataObject* find_object(uint32_t address)
{
    for (const DataObject& object : recent_objects)
        if (address - object.address < object.bytes)
            return &object;
    size_t low = 0, high = objects.size();
    while (high - low > 1) {
        size_t middle = (low + high) / 2;
        if (objects[middle].address <= address)
            low = middle;
        else
            high = middle;
    }
    const DataObject& object = objects[low];
    if (address >= object.address && address - object.address < object.bytes) {
        DataObject& recent = recent_objects[older_recent];
        recent = object;
        older_recent ^= 1;
        return &recent;
    }
    return nullptr;
}

// The data object that holds `address`, or nullptr. Most accesses (the data
// area, video memory, the pool) are outside every object: that costs no call.
inline const DataObject* object_at(uint32_t address)
{
    if (address < DATA_START || address >= next_data || objects.empty())
        return nullptr;
    return find_object(address);
}

// Some data object overlaps [address, address + bytes).
bool overlaps_object(uint32_t address, uint32_t bytes)
{
    // They all lie in [DATA_START, next_data).
    if (address >= next_data || address + bytes <= DATA_START)
        return false;
    for (const DataObject& object : objects)
        if (address < object.address + object.bytes && object.address < address + bytes)
            return true;
    return false;
}

uint8_t* object_span(uint32_t address, uint32_t bytes)
{
    const DataObject* object = object_at(address);
    if (!object || bytes > object->bytes - (address - object->address))
        return nullptr;
    return object->host + (address - object->address);
}

uint8_t plain_load(uint32_t address)
{
    address &= ADDRESS_MASK;
    if (const DataObject* object = object_at(address))
        return object->host[address - object->address];
    if (address >= BDA_TICKS && address < BDA_TICKS + 4)
        return (uint8_t)(timer_tick_count() >> (8 * (address - BDA_TICKS)));
    if (region_of(address) == Region::none)
        return 0xFF;
    return load_byte(address);
}

void plain_store(uint32_t address, uint8_t value)
{
    address &= ADDRESS_MASK;
    if (const DataObject* object = object_at(address)) {
        object->host[address - object->address] = value;
        return;
    }
    if (address >= BDA_TICKS && address < BDA_TICKS + 4) {
        uint32_t shift = 8 * (address - BDA_TICKS);
        uint32_t ticks = timer_tick_count();
        timer_set_tick_count((ticks & ~(0xFFu << shift)) | ((uint32_t)value << shift));
        return;
    }
    Region region = region_of(address);
    if (region == Region::ram || region == Region::adapter)
        store_byte(address, value);
}

} // namespace

void memory_start()
{
    memset(memory, 0, sizeof memory);
    objects.clear();
    recent_objects[0] = recent_objects[1] = DataObject{};
    older_recent = 0;
    objects_by_pointer.clear();
    next_data = DATA_START;
    handlers.clear();
}

uint8_t peek8(uint32_t address)
{
    return plain_load(address);
}

void poke8(uint32_t address, uint8_t value)
{
    address &= ADDRESS_MASK;
    // Below the program's data objects all is plain memory but the tick count;
    // still atomic, since the cursor words there are read by the renderer.
    if (address < DATA_START && (address < BDA_TICKS || address >= BDA_TICKS + 4)) {
        store_byte(address, value);
        return;
    }
    // The machine's own parts may fill the ROM too.
    if (region_of(address) == Region::rom && !object_at(address)) {
        store_byte(address, value);
        return;
    }
    plain_store(address, value);
}

uint16_t peek16(uint32_t address)
{
    return (uint16_t)(peek8(address) | (peek8(address + 1) << 8));
}

void poke16(uint32_t address, uint16_t value)
{
    poke8(address, (uint8_t)value);
    poke8(address + 1, (uint8_t)(value >> 8));
}

uint8_t load8(uint32_t address)
{
    address &= ADDRESS_MASK;
    uint8_t value = plain_load(address);
    if (address >= BDA && address < BDA + 0x100 && !(address >= BDA_TICKS && address < BDA_TICKS + 4))
        trace("bda %04X -> %02X", (unsigned)(address - BDA), value);
    return value;
}

void store8(uint32_t address, uint8_t value)
{
    address &= ADDRESS_MASK;
    plain_store(address, value);
    // A vector is written offset first; the last byte of its segment completes it.
    if (address < 0x400 && (address & 3) == 3) {
        uint32_t vector = address & ~3u;
        trace("vec %02X <- %04X:%04X", (unsigned)(vector >> 2), peek16(vector + 2), peek16(vector));
    }
}

uint8_t* memory_span(uint32_t address, uint32_t length)
{
    uint32_t bytes = length ? length : 1;
    if (address >= MEMORY_BYTES || bytes > MEMORY_BYTES - address)
        return nullptr;
    if (uint8_t* inside = object_span(address, bytes))
        return inside;
    if (overlaps_object(address, bytes))
        return nullptr;
    Region first = region_of(address);
    if ((first != Region::ram && first != Region::adapter) || region_of(address + bytes - 1) != first)
        return nullptr;
    if (first == Region::adapter && address + bytes > adapter_base() + adapter_bytes())
        return nullptr;
    return memory + address;
}

const uint8_t* resolve_object(FarPointer address, uint32_t length)
{
    uint32_t start = linear(address.segment, address.offset) & ADDRESS_MASK;
    uint32_t bytes = length ? length : 1;
    if (bytes > MEMORY_BYTES - start)
        return nullptr;
    if (const uint8_t* inside = object_span(start, bytes))
        return inside;
    if (overlaps_object(start, bytes))
        return nullptr;
    Region first = region_of(start);
    if (first == Region::none || region_of(start + bytes - 1) != first)
        return nullptr;
    if (first == Region::adapter && start + bytes > adapter_base() + adapter_bytes())
        return nullptr;
    return memory + start;
}

InterruptHandler resolve_handler(FarPointer address)
{
    uint32_t entry = linear(address.segment, address.offset) & ADDRESS_MASK;
    if (entry < CODE_START || entry >= CODE_END || (entry - CODE_START) % CODE_ENTRY_BYTES)
        return nullptr;
    size_t index = (entry - CODE_START) / CODE_ENTRY_BYTES;
    return index < handlers.size() ? handlers[index] : nullptr;
}

const uint8_t* visible_page()
{
    return memory + adapter_base() +
           (video_segment_in_use() == 0xB800 ? active_page() * VIDEO_PAGE_BYTES : 0);
}

void copy_visible_page(uint8_t* out)
{
    const uint8_t* page = visible_page();
    for (uint32_t i = 0; i < VISIBLE_PAGE_BYTES; ++i)
        out[i] = __atomic_load_n(&page[i], __ATOMIC_RELAXED);
}

bool in_adapter_memory(const uint8_t* bytes, uint32_t length)
{
    const uint8_t* adapter = memory + adapter_base();
    return bytes < adapter + adapter_bytes() && bytes + length > adapter;
}

void store_into_memory(uint8_t* to, const uint8_t* from, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        __atomic_store_n(&to[i], from[i], __ATOMIC_RELAXED);
}

} // namespace host

using host::linear;

uint8_t far_load8(uint16_t segment, uint16_t offset)
{
    host::note_platform_call();
    return host::load8(linear(segment, offset));
}

uint16_t far_load16(uint16_t segment, uint16_t offset)
{
    host::note_platform_call();
    // The tick word, read again and again by a busy wait: one count for both bytes.
    uint32_t at = linear(segment, offset) & host::ADDRESS_MASK;
    if (offset != 0xFFFF && at >= host::BDA_TICKS && at <= host::BDA_TICKS + 2)
        return (uint16_t)(host::timer_tick_count() >> (8 * (at - host::BDA_TICKS)));
    // A word at offset FFFFh takes its high byte from the start of the segment.
    uint8_t low = host::load8(linear(segment, offset));
    uint8_t high = host::load8(linear(segment, (uint16_t)(offset + 1)));
    return make_word(high, low);
}

void far_store8(uint16_t segment, uint16_t offset, uint8_t value)
{
    host::note_platform_call();
    host::store8(linear(segment, offset), value);
}

void far_store16(uint16_t segment, uint16_t offset, uint16_t value)
{
    host::note_platform_call();
    host::store8(linear(segment, offset), low_byte(value));
    host::store8(linear(segment, (uint16_t)(offset + 1)), high_byte(value));
}

FarPointer far_address(const void* data, uint16_t size)
{
    using namespace host;
    const uint8_t* pointer = static_cast<const uint8_t*>(data);
    uint32_t bytes = size ? size : 1;
    // Inside an object already known (the same pointer again, or a part of it).
    auto known = objects_by_pointer.upper_bound(pointer);
    if (known != objects_by_pointer.begin()) {
        --known;
        const DataObject& object = objects[known->second];
        if (pointer >= object.host && pointer + bytes <= object.host + object.bytes) {
            uint32_t address = object.address + (uint32_t)(pointer - object.host);
            return FarPointer{(uint16_t)(address - IMAGE_START), PSP_SEGMENT};
        }
    }
    uint32_t address = (next_data + 0xF) & ~0xFu;
    if (address + bytes > DATA_END) {
        report_error("the program's image has no room for another %u-byte data object", (unsigned)bytes);
        end_run(EXIT_HOST_FAULT);
    }
    objects.push_back(DataObject{const_cast<uint8_t*>(pointer), bytes, address});
    objects_by_pointer[pointer] = objects.size() - 1;
    next_data = address + bytes;
    return FarPointer{(uint16_t)(address - IMAGE_START), PSP_SEGMENT};
}

FarPointer far_code_address(InterruptHandler handler)
{
    using namespace host;
    size_t index = 0;
    while (index < handlers.size() && handlers[index] != handler)
        ++index;
    if (index == handlers.size()) {
        if (CODE_START + (index + 1) * CODE_ENTRY_BYTES > CODE_END) {
            report_error("the program's image has no room for another handler");
            end_run(EXIT_HOST_FAULT);
        }
        handlers.push_back(handler);
    }
    return FarPointer{(uint16_t)(CODE_START - IMAGE_START + index * CODE_ENTRY_BYTES), PSP_SEGMENT};
}

uint16_t program_segment_prefix()
{
    return host::PSP_SEGMENT;
}
uint16_t program_paragraphs()
{
    return host::PROGRAM_PARAGRAPHS;
}
