// The picture as a PNG file, encoded by libpng. The encoder's memory comes from
// an arena of its own and its output goes out with write(2) (output_write), so that the end of
// a crashed run can still take a picture.
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "host/outputs/outputs.h"

namespace host {

namespace {

constexpr int BITS_PER_PIXEL = 4;
constexpr size_t ROW_BYTES = PICTURE_WIDTH * BITS_PER_PIXEL / 8;
// zlib's deflate state at its largest window (about 256 KiB) and libpng's own
// structures and row buffers, with room to spare.
constexpr size_t ARENA_BYTES = 1 << 20;
constexpr size_t ALIGNMENT = 16;

struct Arena {
    alignas(ALIGNMENT) uint8_t bytes[ARENA_BYTES];
    size_t used;
};
Arena arena;

png_voidp arena_allocate(png_structp png, png_alloc_size_t size)
{
    Arena& pool = *static_cast<Arena*>(png_get_mem_ptr(png));
    size_t start = (pool.used + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
    if (start > ARENA_BYTES || size > ARENA_BYTES - start)
        return nullptr;
    pool.used = start + size;
    return pool.bytes + start;
}

// The arena is dropped whole after each picture.
void arena_free(png_structp, png_voidp) {}

void on_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void write_out(png_structp png, png_bytep data, size_t length)
{
    if (!output_write(*static_cast<OutputFile*>(png_get_io_ptr(png)), data, length))
        png_error(png, "write");
}

void flush_out(png_structp) {}

} // namespace

bool write_png(OutputFile& file, const Picture& picture)
{
    arena.used = 0;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning, &arena,
                                                arena_allocate, arena_free);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, write_out, flush_out);
    png_set_IHDR(png, info, PICTURE_WIDTH, PICTURE_HEIGHT, BITS_PER_PIXEL, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[PALETTE_COLOURS];
    for (int i = 0; i < PALETTE_COLOURS; ++i)
        palette[i] = {PICTURE_PALETTE[i].red, PICTURE_PALETTE[i].green, PICTURE_PALETTE[i].blue};
    png_set_PLTE(png, info, palette, PALETTE_COLOURS);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    static uint8_t row[ROW_BYTES];
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (size_t i = 0; i < ROW_BYTES; ++i)
            row[i] = (uint8_t)(picture.pixel[y][2 * i] << 4 | picture.pixel[y][2 * i + 1]);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace host
