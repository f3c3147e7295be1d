// The four memory routines the compiler may call on its own. Plain loops: the
// file is built with -fno-builtin -fno-tree-loop-distribute-patterns, so that
// the loops are not turned back into calls to these very routines.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count)
{
    uint8_t* to = (uint8_t*)destination;
    const uint8_t* from = (const uint8_t*)source;
    for (size_t i = 0; i < count; ++i) {
        to[i] = from[i];
    }
    return destination;
}

void* memmove(void* destination, const void* source, size_t count)
{
    uint8_t* to = (uint8_t*)destination;
    const uint8_t* from = (const uint8_t*)source;
    if (to < from) {
        for (size_t i = 0; i < count; ++i) {
            to[i] = from[i];
        }
    } else {
        for (size_t i = count; i > 0; --i) {
            to[i - 1] = from[i - 1];
        }
    }
    return destination;
}

void* memset(void* destination, int value, size_t count)
{
    uint8_t* to = (uint8_t*)destination;
    for (size_t i = 0; i < count; ++i) {
        to[i] = (uint8_t)value;
    }
    return destination;
}

int memcmp(const void* left, const void* right, size_t count)
{
    const uint8_t* a = (const uint8_t*)left;
    const uint8_t* b = (const uint8_t*)right;
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}
}
