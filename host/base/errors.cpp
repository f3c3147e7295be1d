// The host's error lines: "NAME: message" on stderr, every byte of what the
// user gave shown as plain text.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "host/base/base.h"

namespace host {

namespace {

std::string program_name; // set by the run at its start; empty: "host"

void report(const char* format, va_list args)
{
    char message[4096];
    vsnprintf(message, sizeof message, format, args);
    report_line(message);
}

// The length of the UTF-8 sequence at `text` when it is a whole one for a
// character that prints (not a C1 control), else 0.
size_t printable_sequence(const unsigned char* text, size_t left)
{
    size_t length = text[0] >= 0xF0 ? 4 : text[0] >= 0xE0 ? 3 : text[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || length > left || text[0] > 0xF4)
        return 0;
    uint32_t code = text[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    const uint32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SHORTEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0)
        return 0;
    return length;
}

} // namespace

void report_line(const std::string& message)
{
    std::string name = program_name.empty() ? "host" : program_name;
    fprintf(stderr, "%s: %s\n", printable_text(name).c_str(), printable_text(message).c_str());
}

void set_program_name(const std::string& name)
{
    program_name = name;
}

std::string printable_text(const std::string& text)
{
    std::string shown;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\')
                shown += '\\';
            shown += (char)c;
            ++i;
            continue;
        }
        size_t length = c >= 0x80 ? printable_sequence(bytes + i, text.size() - i) : 0;
        if (length) {
            shown.append(text, i, length);
            i += length;
            continue;
        }
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
        ++i;
    }
    return shown;
}

void report_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
}

void fail_usage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
    end_run(EXIT_USAGE);
}

void fail_image(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
    end_run(EXIT_NO_INPUT);
}

} // namespace host
