/*
 * Turns a run of calls into indented JSON text, sent out as it comes rather than built up as a
 * tree. Each value goes through begin_value, which places the comma, line break and key, and then
 * through put, which gathers bytes in the JsonOut's buffer and passes them to output_write when it
 * is full. The JsonOut also carries the nesting depth and a flag per level for "no member yet".
 * Every begin needs its matching end, and json_finish comes last, since it sends what the buffer
 * still holds.
 */
#include "host/outputs/private/json_writer.h"

#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr int MOST_DEPTH = (int)(sizeof(JsonOut::first) / sizeof(JsonOut::first[0]));

void flush(JsonOut& out)
{
    // After one failed write nothing more is sent, and the flag stays set until json_finish
    // reports it.
    if (!out.failed && !output_write(*out.file, out.buffer, out.used))
        out.failed = true;
    // Emptied even after a failure: put would otherwise find no room and loop for ever.
    out.used = 0;
}

void put(JsonOut& out, const char* text, size_t length)
{
    while (length > 0) {
        // With 3 bytes free, a text of 5 goes in as 3, a flush, then 2.
        if (out.used == sizeof out.buffer)
            flush(out);
        size_t room = sizeof out.buffer - out.used;
        size_t part = length < room ? length : room;
        memcpy(out.buffer + out.used, text, part);
        out.used += part;
        text += part;
        length -= part;
    }
}

void put(JsonOut& out, const char* text)
{
    put(out, text, strlen(text));
}

// The length of the whole UTF-8 character at `c` (at most `left` bytes), or 0
// for a byte that starts none: a stray continuation byte, a cut or overlong
// sequence, a surrogate or a value past U+10FFFF.
size_t utf8_length(const unsigned char* c, size_t left)
{
    if (c[0] < 0x80)
        return 1;
    size_t length = c[0] >= 0xC2 && c[0] <= 0xDF   ? 2
                    : c[0] >= 0xE0 && c[0] <= 0xEF ? 3
                    : c[0] >= 0xF0 && c[0] <= 0xF4 ? 4
                                                   : 0;
    // Tested before any later byte is read, so a character cut off at the end is refused without
    // reading past it.
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((c[i] & 0xC0) != 0x80)
            return 0;
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    if ((c[0] == 0xE0 && c[1] < 0xA0) || (c[0] == 0xED && c[1] > 0x9F) || (c[0] == 0xF0 && c[1] < 0x90) ||
        (c[0] == 0xF4 && c[1] > 0x8F))
        return 0;
    return length;
}

// A byte that is not part of a whole UTF-8 character is written as U+FFFD.
void put_quoted(JsonOut& out, const char* text, size_t length)
{
    put(out, "\"", 1);
    const unsigned char* c = (const unsigned char*)text;
    const unsigned char* end = c + length;
    while (c < end) {
        char escape[8];
        size_t whole = utf8_length(c, (size_t)(end - c));
        if (whole == 0) {
            put(out, "\\uFFFD");
            ++c;
            continue;
        }
        if (*c == '"' || *c == '\\') {
            escape[0] = '\\';
            escape[1] = (char)*c;
            put(out, escape, 2);
        } else if (*c < 0x20 || *c == 0x7F) {
            snprintf(escape, sizeof escape, "\\u%04X", *c);
            put(out, escape);
        } else {
            put(out, (const char*)c, whole);
        }
        c += whole;
    }
    put(out, "\"", 1);
}

void put_quoted(JsonOut& out, const char* text)
{
    put_quoted(out, text, strlen(text));
}

void indent(JsonOut& out)
{
    put(out, "\n", 1);
    for (int level = 0; level < out.depth; ++level)
        put(out, "  ", 2);
}

// The comma before a member, the new line and the key.
void begin_value(JsonOut& out, const char* key)
{
    if (out.depth > 0) {
        // The flag belongs to the enclosing level: its first member clears it, and each later one
        // puts a comma first.
        if (!out.first[out.depth - 1])
            put(out, ",", 1);
        out.first[out.depth - 1] = false;
        indent(out);
    }
    // Null for array elements and the outermost value, which have no key.
    if (key) {
        put_quoted(out, key);
        put(out, ": ", 2);
    }
}

void open(JsonOut& out, const char* key, const char* bracket)
{
    // Must come before the depth grows, as the comma and indent are those of the enclosing level.
    begin_value(out, key);
    put(out, bracket);
    if (out.depth < MOST_DEPTH)
        out.first[out.depth] = true;
    ++out.depth;
}

void close(JsonOut& out, const char* bracket)
{
    // Lowered first, so that the closing bracket lines up with the line that opened it. A flag
    // still set means no members, and the pair closes on one line as {} or [].
    --out.depth;
    bool empty = out.depth < MOST_DEPTH && out.first[out.depth];
    if (!empty)
        indent(out);
    put(out, bracket);
}

} // namespace

void json_begin_object(JsonOut& out, const char* key)
{
    open(out, key, "{");
}

void json_end_object(JsonOut& out)
{
    close(out, "}");
}

void json_begin_array(JsonOut& out, const char* key)
{
    open(out, key, "[");
}

void json_end_array(JsonOut& out)
{
    close(out, "]");
}

void json_string(JsonOut& out, const char* key, const char* text)
{
    begin_value(out, key);
    if (text)
        put_quoted(out, text);
    else
        put(out, "null");
}

// Applies the same test as put_quoted, so false means that put_quoted would replace at least one
// byte. Empty text is valid.
bool json_valid_utf8(const char* text, size_t length)
{
    const unsigned char* c = (const unsigned char*)text;
    for (size_t at = 0; at < length;) {
        size_t whole = utf8_length(c + at, length - at);
        if (whole == 0)
            return false;
        at += whole;
    }
    return true;
}

void json_hex(JsonOut& out, const char* key, const char* bytes, size_t length)
{
    begin_value(out, key);
    static const char DIGITS[] = "0123456789abcdef";
    put(out, "\"", 1);
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 80h up cannot give a negative index; 4Ah becomes "4a".
        const unsigned char byte = (unsigned char)bytes[i];
        const char pair[2] = {DIGITS[byte >> 4], DIGITS[byte & 15]};
        put(out, pair, 2);
    }
    put(out, "\"", 1);
}

void json_text(JsonOut& out, const char* key, const char* text, size_t length)
{
    begin_value(out, key);
    put_quoted(out, text, length);
    // Inside an array there is no member to put beside it: the array's owner does.
    if (!key || json_valid_utf8(text, length))
        return;
    char bytes_key[64];
    snprintf(bytes_key, sizeof bytes_key, "%s_bytes", key);
    json_hex(out, bytes_key, text, length);
}

void json_real(JsonOut& out, const char* key, double value, unsigned places)
{
    begin_value(out, key);
    char text[48];
    snprintf(text, sizeof text, "%.*f", (int)places, value);
    put(out, text);
}

void json_number(JsonOut& out, const char* key, uint64_t value)
{
    begin_value(out, key);
    char text[24];
    snprintf(text, sizeof text, "%llu", (unsigned long long)value);
    put(out, text);
}

// Writes an integer counted in units of 10^-places without floating point: 1205 with 2 places has
// scale 100 and gives 12.05, the zero padding keeping the 0 of "05". `places` may be at most 9, as
// 10^10 does not fit the 32-bit scale.
void json_decimal(JsonOut& out, const char* key, uint32_t value, unsigned places)
{
    begin_value(out, key);
    uint32_t scale = 1;
    for (unsigned i = 0; i < places; ++i)
        scale *= 10;
    char text[24];
    if (places == 0)
        snprintf(text, sizeof text, "%u", value);
    else
        snprintf(text, sizeof text, "%u.%0*u", value / scale, (int)places, value % scale);
    put(out, text);
}

void json_bool(JsonOut& out, const char* key, bool value)
{
    begin_value(out, key);
    put(out, value ? "true" : "false");
}

void json_null(JsonOut& out, const char* key)
{
    begin_value(out, key);
    put(out, "null");
}

bool json_finish(JsonOut& out)
{
    put(out, "\n", 1);
    flush(out);
    // Also false when an earlier flush failed.
    return !out.failed;
}

} // namespace host
