// What the fuzz targets share: a check that stays in a release build and says
// which line failed, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// An error line a user reads on a terminal: no control byte can break it or
// move the cursor.
inline bool printable_line(const std::string& text)
{
    for (char c : text)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            return false;
    return true;
}
