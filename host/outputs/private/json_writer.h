// A small JSON writer for the run's report: indented output into a fixed
// buffer, handed to its output file (output_write) as it fills. It allocates
// nothing, so the report can be written on any way out of the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/base/base.h"

namespace host {

struct JsonOut {
    OutputFile* file = nullptr;
    bool failed = false; // a write did not go through
    int depth = 0;
    bool first[32] = {};
    size_t used = 0;
    char buffer[16384];
};

// `key` names the member inside an object; nullptr inside an array.
void json_begin_object(JsonOut& out, const char* key = nullptr);
void json_end_object(JsonOut& out);
void json_begin_array(JsonOut& out, const char* key = nullptr);
void json_end_array(JsonOut& out);
// Strings are written as UTF-8: a byte that is not part of a whole character
// becomes U+FFFD.
void json_string(JsonOut& out, const char* key, const char* text); // nullptr: null
// A member string that may hold any bytes: when they are not all UTF-8, a
// `KEY_bytes` member beside it gives them exactly, in hexadecimal (inside an
// array, `key` nullptr: none).
void json_text(JsonOut& out, const char* key, const char* text, size_t length);
bool json_valid_utf8(const char* text, size_t length);
// `length` bytes as a string of lower-case hexadecimal pairs.
void json_hex(JsonOut& out, const char* key, const char* bytes, size_t length);
// `value` with `places` decimals.
void json_real(JsonOut& out, const char* key, double value, unsigned places);
void json_number(JsonOut& out, const char* key, uint64_t value);
// `value` with `places` decimals: 4783 with 2 places is 47.83.
void json_decimal(JsonOut& out, const char* key, uint32_t value, unsigned places);
void json_bool(JsonOut& out, const char* key, bool value);
void json_null(JsonOut& out, const char* key);
// The last newline and the rest of the buffer; false when anything failed.
bool json_finish(JsonOut& out);

} // namespace host
