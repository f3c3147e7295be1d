// Build tool: turns a PC screen font file (PSF version 1 or 2, gzip'd or not,
// 8 x 16, with or without a Unicode table) into the C++ source of FONT_8X16,
// in code page 437 order.
//
//   font_source FONT.psf.gz OUT.cpp
//
// With a Unicode table each code takes the glyph listed for its character;
// without one the font must be laid out as code page 437 already.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "host/terminal/terminal.h"

namespace {

constexpr int WIDTH = 8;
constexpr int HEIGHT = 16;
constexpr int CODES = 256;

constexpr uint8_t PSF1_MAGIC[2] = {0x36, 0x04};
constexpr uint8_t PSF1_MODE512 = 0x01;
constexpr uint8_t PSF1_MODEHASTAB = 0x02;
constexpr uint8_t PSF1_MODESEQ = 0x04;
constexpr uint16_t PSF1_SEPARATOR = 0xFFFF;
constexpr uint16_t PSF1_STARTSEQ = 0xFFFE;

constexpr uint8_t PSF2_MAGIC[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t PSF2_HAS_UNICODE_TABLE = 0x01;
constexpr uint8_t PSF2_SEPARATOR = 0xFF;
constexpr uint8_t PSF2_STARTSEQ = 0xFE;

struct Font {
    uint32_t glyphs = 0;
    uint32_t bytes_per_glyph = 0;
    const uint8_t* bitmaps = nullptr;
    // The single characters each glyph stands for (sequences left out).
    std::vector<std::vector<uint32_t>> characters;
};

[[noreturn]] void fail(const char* path, const char* why)
{
    fprintf(stderr, "font_source: %s: %s\n", path, why);
    exit(1);
}

std::vector<uint8_t> read_whole(const char* path)
{
    gzFile file = gzopen(path, "rb");
    if (!file)
        fail(path, "cannot be opened (install console-data: scripts/install-deps)");
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    int n;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    bool broken = n < 0;
    gzclose(file);
    if (broken)
        fail(path, "cannot be read");
    return data;
}

uint32_t little32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// One UTF-8 character from `p` (before `end`); advances `p`.
uint32_t next_utf8(const uint8_t*& p, const uint8_t* end)
{
    uint32_t point = *p++;
    int more = point >= 0xF0 ? 3 : point >= 0xE0 ? 2 : point >= 0xC0 ? 1 : 0;
    if (more)
        point &= 0x3F >> more;
    for (; more > 0 && p < end; --more)
        point = point << 6 | (*p++ & 0x3F);
    return point;
}

void read_psf1(const char* path, const std::vector<uint8_t>& data, Font& font)
{
    uint8_t mode = data[2];
    font.glyphs = mode & PSF1_MODE512 ? 512 : 256;
    font.bytes_per_glyph = data[3];
    if (font.bytes_per_glyph != HEIGHT)
        fail(path, "not a font of 16 pixel rows");
    size_t table = 4 + (size_t)font.glyphs * font.bytes_per_glyph;
    if (data.size() < table)
        fail(path, "shorter than its glyphs");
    font.bitmaps = data.data() + 4;
    if (!(mode & (PSF1_MODEHASTAB | PSF1_MODESEQ)))
        return;
    font.characters.resize(font.glyphs);
    size_t at = table;
    for (uint32_t glyph = 0; glyph < font.glyphs; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > data.size())
                fail(path, "its Unicode table ends early");
            uint16_t value = (uint16_t)(data[at] | data[at + 1] << 8);
            at += 2;
            if (value == PSF1_SEPARATOR)
                break;
            if (value == PSF1_STARTSEQ)
                in_sequence = true;
            else if (!in_sequence)
                font.characters[glyph].push_back(value);
        }
    }
}

void read_psf2(const char* path, const std::vector<uint8_t>& data, Font& font)
{
    if (data.size() < 32)
        fail(path, "shorter than its header");
    uint32_t header = little32(&data[8]);
    uint32_t flags = little32(&data[12]);
    font.glyphs = little32(&data[16]);
    font.bytes_per_glyph = little32(&data[20]);
    uint32_t height = little32(&data[24]);
    uint32_t width = little32(&data[28]);
    if (width != WIDTH || height != HEIGHT || font.bytes_per_glyph != HEIGHT)
        fail(path, "not an 8 x 16 font");
    size_t table = header + (size_t)font.glyphs * font.bytes_per_glyph;
    if (data.size() < table)
        fail(path, "shorter than its glyphs");
    font.bitmaps = data.data() + header;
    if (!(flags & PSF2_HAS_UNICODE_TABLE))
        return;
    font.characters.resize(font.glyphs);
    const uint8_t* p = data.data() + table;
    const uint8_t* end = data.data() + data.size();
    for (uint32_t glyph = 0; glyph < font.glyphs; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (p >= end)
                fail(path, "its Unicode table ends early");
            if (*p == PSF2_SEPARATOR) {
                ++p;
                break;
            }
            if (*p == PSF2_STARTSEQ) {
                ++p;
                in_sequence = true;
                continue;
            }
            uint32_t point = next_utf8(p, end);
            if (!in_sequence)
                font.characters[glyph].push_back(point);
        }
    }
}

// The glyph that shows `point`, or -1.
long glyph_of(const Font& font, uint32_t point)
{
    for (uint32_t glyph = 0; glyph < font.characters.size(); ++glyph)
        for (uint32_t listed : font.characters[glyph])
            if (listed == point)
                return glyph;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: font_source FONT.psf[.gz] OUT.cpp\n");
        return 2;
    }
    const char* path = argv[1];
    std::vector<uint8_t> data = read_whole(path);
    Font font;
    if (data.size() >= 4 && memcmp(data.data(), PSF2_MAGIC, 4) == 0)
        read_psf2(path, data, font);
    else if (data.size() >= 4 && memcmp(data.data(), PSF1_MAGIC, 2) == 0)
        read_psf1(path, data, font);
    else
        fail(path, "not a PSF font");
    if (font.glyphs < CODES)
        fail(path, "fewer than 256 glyphs");

    long glyph[CODES];
    for (int code = 0; code < CODES; ++code) {
        // 00h shows as a blank on the PC.
        uint32_t point = code == 0 ? 0x20 : host::cp437_to_unicode((uint8_t)code);
        glyph[code] = font.characters.empty() ? code : glyph_of(font, point);
        if (glyph[code] < 0) {
            fprintf(stderr, "font_source: %s: no glyph for U+%04X (code %02Xh)\n", path, (unsigned)point,
                    code);
            return 1;
        }
    }

    std::string out = "// Generated by host/outputs/font_source from " + std::string(path) +
                      "; do not edit.\n#include \"host/outputs/outputs.h\"\n\nnamespace host {\n\n"
                      "const uint8_t FONT_8X16[256][GLYPH_ROWS] = {\n";
    for (int code = 0; code < CODES; ++code) {
        out += "    {";
        const uint8_t* bitmap = font.bitmaps + (size_t)glyph[code] * font.bytes_per_glyph;
        for (int row = 0; row < HEIGHT; ++row) {
            char byte[8];
            snprintf(byte, sizeof byte, "0x%02X%s", bitmap[row], row + 1 < HEIGHT ? ", " : "");
            out += byte;
        }
        char comment[16];
        snprintf(comment, sizeof comment, "}, // %02Xh\n", code);
        out += comment;
    }
    out += "};\n\n} // namespace host\n";

    FILE* file = fopen(argv[2], "wb");
    if (!file || fwrite(out.data(), 1, out.size(), file) != out.size() || fclose(file) != 0) {
        fprintf(stderr, "font_source: %s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
