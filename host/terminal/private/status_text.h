// The status line's text as parts in order of place, each with a rank, and
// how they are fit to the terminal's width: the lowest ranks are dropped
// first, and a part that is still too long is cut at a word's end, never in
// a word. Plain text and no terminal, so the fitting can be tried on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

constexpr size_t STATUS_PART_LENGTH = 63;
constexpr size_t STATUS_PARTS = 8;

struct StatusPart {
    char text[STATUS_PART_LENGTH + 1]; // with the blanks or comma that lead it in
    uint8_t rank;                      // higher is kept longer
};

// Writes the parts that fit in `width` columns into `out` (room for
// `capacity` bytes, ended by a zero) and returns the length. Of parts of one
// rank the later goes first. Parts are ASCII: a byte is a column.
size_t fit_status_parts(const StatusPart* parts, size_t count, size_t width, char* out, size_t capacity);

} // namespace host
