// Fitting the status line to the terminal's width.
#include "host/terminal/private/status_text.h"

#include <cstring>

namespace host {

namespace {

size_t kept_length(const StatusPart* parts, const bool* kept, size_t count)
{
    size_t length = 0;
    for (size_t i = 0; i < count; ++i)
        if (kept[i])
            length += strlen(parts[i].text);
    return length;
}

bool is_word_end(char c)
{
    return c == ' ' || c == ',';
}

} // namespace

size_t fit_status_parts(const StatusPart* parts, size_t count, size_t width, char* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    if (count > STATUS_PARTS)
        count = STATUS_PARTS;
    if (width > capacity - 1)
        width = capacity - 1;
    bool kept[STATUS_PARTS];
    size_t kept_count = count;
    for (size_t i = 0; i < count; ++i)
        kept[i] = true;
    while (kept_count > 1 && kept_length(parts, kept, count) > width) {
        size_t lowest = count;
        for (size_t i = 0; i < count; ++i)
            if (kept[i] && (lowest == count || parts[i].rank <= parts[lowest].rank))
                lowest = i;
        kept[lowest] = false;
        --kept_count;
    }

    size_t limit = width;
    size_t length = 0;
    char next = 0; // the first character left out, when one is
    for (size_t i = 0; i < count && next == 0; ++i) {
        if (!kept[i])
            continue;
        for (const char* c = parts[i].text; *c; ++c) {
            if (length == limit) {
                next = *c;
                break;
            }
            out[length++] = *c;
        }
    }
    // Still too long: back to the end of a word (a word that ends exactly at
    // the limit is whole).
    if (next != 0 && !is_word_end(next))
        while (length > 0 && !is_word_end(out[length - 1]))
            --length;
    while (length > 0 && is_word_end(out[length - 1]))
        --length;
    out[length] = 0;
    return length;
}

} // namespace host
