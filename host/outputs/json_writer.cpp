#include "host/outputs/private/json_writer.h"

#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr int MOST_DEPTH = (int)(sizeof(JsonOut::first) / sizeof(JsonOut::first[0]));

void flush(JsonOut& out)
{
    if (!out.failed && !output_write(*out.file, out.buffer, out.used))
        out.failed = true;
    out.used = 0;
}

void put(JsonOut& out, const char* text, size_t length)
{
    while (length > 0) {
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

void put_quoted(JsonOut& out, const char* text)
{
    put(out, "\"", 1);
    for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
        char escape[8];
        if (*c == '"' || *c == '\\') {
            escape[0] = '\\';
            escape[1] = (char)*c;
            put(out, escape, 2);
        } else if (*c < 0x20 || *c == 0x7F) {
            snprintf(escape, sizeof escape, "\\u%04X", *c);
            put(out, escape);
        } else {
            put(out, (const char*)c, 1);
        }
    }
    put(out, "\"", 1);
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
        if (!out.first[out.depth - 1])
            put(out, ",", 1);
        out.first[out.depth - 1] = false;
        indent(out);
    }
    if (key) {
        put_quoted(out, key);
        put(out, ": ", 2);
    }
}

void open(JsonOut& out, const char* key, const char* bracket)
{
    begin_value(out, key);
    put(out, bracket);
    if (out.depth < MOST_DEPTH)
        out.first[out.depth] = true;
    ++out.depth;
}

void close(JsonOut& out, const char* bracket)
{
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

void json_number(JsonOut& out, const char* key, uint64_t value)
{
    begin_value(out, key);
    char text[24];
    snprintf(text, sizeof text, "%llu", (unsigned long long)value);
    put(out, text);
}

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
    return !out.failed;
}

} // namespace host
