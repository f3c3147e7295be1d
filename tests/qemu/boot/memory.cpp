// DOS memory: a chain of memory control blocks, each one paragraph before
// the memory it describes: type 'M' (another follows) or 'Z' (the last), the
// owner's PSP (0 when free) and the size in paragraphs. First fit; free
// neighbours are joined as the chain is walked, as DOS does.
#include "tests/qemu/boot/loader.h"

namespace {

constexpr uint8_t MIDDLE = 'M';
constexpr uint8_t LAST = 'Z';
constexpr uint16_t NOT_ENOUGH_MEMORY = 0x08;
constexpr uint16_t NOT_A_BLOCK = 0x09;

uint16_t first_block;

uint8_t type_of(uint16_t block)
{
    return peek8(block, 0);
}
uint16_t owner_of(uint16_t block)
{
    return peek16(block, 1);
}
uint16_t size_of(uint16_t block)
{
    return peek16(block, 3);
}
uint16_t next_of(uint16_t block)
{
    return (uint16_t)(block + 1 + size_of(block));
}

void write_block(uint16_t block, uint8_t type, uint16_t owner, uint16_t size)
{
    poke8(block, 0, type);
    poke16(block, 1, owner);
    poke16(block, 3, size);
}

// Joins the free blocks that follow `block` into it.
void join_free_followers(uint16_t block)
{
    while (type_of(block) == MIDDLE && owner_of(next_of(block)) == NO_OWNER) {
        const uint16_t next = next_of(block);
        write_block(block, type_of(next), owner_of(block), (uint16_t)(size_of(block) + 1 + size_of(next)));
    }
}

// Cuts `block` to `paragraphs`; what is left becomes a free block after it.
void cut(uint16_t block, uint16_t paragraphs)
{
    if (size_of(block) <= paragraphs) {
        return;
    }
    const uint16_t rest = (uint16_t)(block + 1 + paragraphs);
    write_block(rest, type_of(block), NO_OWNER, (uint16_t)(size_of(block) - paragraphs - 1));
    write_block(block, MIDDLE, owner_of(block), paragraphs);
}

// The control block of the memory at `segment`, when the chain has it; else 0.
uint16_t block_of(uint16_t segment)
{
    for (uint16_t block = first_block;; block = next_of(block)) {
        if (block + 1 == segment) {
            return block;
        }
        if (type_of(block) != MIDDLE || block + 1 > segment) {
            return 0;
        }
    }
}

MemoryAnswer failure(uint16_t error, uint16_t most = 0)
{
    return MemoryAnswer{0, error, most};
}

} // namespace

void arena_init(uint16_t first_segment, uint16_t end_segment)
{
    first_block = first_segment;
    write_block(first_block, LAST, NO_OWNER, (uint16_t)(end_segment - first_segment - 1));
}

MemoryAnswer arena_allocate(uint16_t paragraphs, uint16_t owner)
{
    for (uint16_t block = first_block;; block = next_of(block)) {
        if (owner_of(block) == NO_OWNER) {
            join_free_followers(block);
            if (size_of(block) >= paragraphs) {
                cut(block, paragraphs);
                write_block(block, type_of(block), owner, size_of(block));
                return MemoryAnswer{1, (uint16_t)(block + 1), 0};
            }
        }
        if (type_of(block) != MIDDLE) {
            return failure(NOT_ENOUGH_MEMORY, arena_largest());
        }
    }
}

uint16_t arena_largest()
{
    uint16_t largest = 0;
    for (uint16_t block = first_block;; block = next_of(block)) {
        if (owner_of(block) == NO_OWNER) {
            join_free_followers(block);
            if (size_of(block) > largest) {
                largest = size_of(block);
            }
        }
        if (type_of(block) != MIDDLE) {
            return largest;
        }
    }
}

MemoryAnswer arena_free(uint16_t segment)
{
    const uint16_t block = block_of(segment);
    if (block == 0) {
        return failure(NOT_A_BLOCK);
    }
    write_block(block, type_of(block), NO_OWNER, size_of(block));
    return MemoryAnswer{1, segment, 0};
}

MemoryAnswer arena_resize(uint16_t segment, uint16_t paragraphs)
{
    const uint16_t block = block_of(segment);
    if (block == 0) {
        return failure(NOT_A_BLOCK);
    }
    // The block with the free blocks after it: as large as it can grow.
    uint32_t most = size_of(block);
    for (uint16_t next = block; type_of(next) == MIDDLE && owner_of(next_of(next)) == NO_OWNER;
         next = next_of(next)) {
        most += 1u + size_of(next_of(next));
    }
    if (paragraphs > most) {
        return failure(NOT_ENOUGH_MEMORY, (uint16_t)most);
    }
    if (paragraphs > size_of(block)) {
        join_free_followers(block);
    }
    cut(block, paragraphs);
    return MemoryAnswer{1, segment, 0};
}

uint16_t arena_block_end(uint16_t segment)
{
    return next_of((uint16_t)(segment - 1));
}

void arena_set_owner(uint16_t segment, uint16_t owner)
{
    const uint16_t block = (uint16_t)(segment - 1);
    write_block(block, type_of(block), owner, size_of(block));
}

void arena_free_owned(uint16_t owner)
{
    for (uint16_t block = first_block;; block = next_of(block)) {
        if (owner_of(block) == owner) {
            write_block(block, type_of(block), NO_OWNER, size_of(block));
        }
        if (type_of(block) != MIDDLE) {
            return;
        }
    }
}
