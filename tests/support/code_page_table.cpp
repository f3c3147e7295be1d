// Writes the host's code page 437 table as JSON for the Python tests
// (tests/support/screens.py), so that they read the screen with the very
// glyphs the terminal, the pictures and the fixtures use.
//   code_page_table OUTPUT.json
#include "host/terminal/code_page.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: code_page_table OUTPUT.json\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out, "{\n  \"code_page\": 437,\n  \"unicode\": [");
    for (int code = 0; code < 256; ++code)
        fprintf(out, "%s%s%u", code ? "," : "", code % 8 ? " " : "\n    ",
                (unsigned)host::cp437_to_unicode((uint8_t)code));
    fprintf(out, "\n  ]\n}\n");
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
