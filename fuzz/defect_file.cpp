// A defect list file as --defects reads it: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/outputs/private/defect_file.h"
#include "host/outputs/private/run_record.h"

namespace {

// The list as the format utility keeps it, from the entries read.
uint16_t cylinders[MAX_PRESET_DEFECTS];
uint16_t heads[MAX_PRESET_DEFECTS];
uint16_t bfis[MAX_PRESET_DEFECTS];
uint8_t entry_count;
uint8_t unit = 0x80;

bool same_fields(const std::vector<host::PresetEntry>& a, const std::vector<host::PresetEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].cylinder != b[i].cylinder || a[i].head != b[i].head || a[i].bfi != b[i].bfi)
            return false;
    return true;
}

// What --save-defects writes for `entries`.
std::string saved_text(const std::vector<host::PresetEntry>& entries)
{
    entry_count = (uint8_t)entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        cylinders[i] = entries[i].cylinder;
        heads[i] = entries[i].head;
        bfis[i] = entries[i].bfi;
    }
    host::run_record.have_list = true;
    host::run_record.list = {cylinders, heads, bfis, &entry_count, &unit, MAX_PRESET_DEFECTS};
    return host::saved_defect_list();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > host::LARGEST_DEFECT_FILE)
        return -1; // refused before it is parsed
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<host::PresetEntry> entries;
    const std::string why = host::parse_defect_list(text, entries);
    if (!why.empty()) {
        // One short line naming the line of the file, whatever the file holds:
        // its bytes as they are (a NUL included), escaped when it is printed.
        FUZZ_CHECK(why.compare(0, 5, "line ") == 0 && why.find(": ") != std::string::npos);
        FUZZ_CHECK(why.size() <= 160);
        FUZZ_CHECK(printable_line(host::printable_text(why)));
        return 0;
    }
    FUZZ_CHECK(entries.size() <= MAX_PRESET_DEFECTS);
    unsigned last_line = 0;
    for (const host::PresetEntry& entry : entries) {
        FUZZ_CHECK(entry.cylinder < 0xFFFF && entry.head < 0xFFFF && entry.bfi < 0xFFFF);
        FUZZ_CHECK(entry.line > last_line);
        last_line = entry.line;
    }

    // What --save-defects writes is read back as the same list.
    std::vector<host::PresetEntry> again;
    FUZZ_CHECK(host::parse_defect_list(saved_text(entries), again).empty());
    FUZZ_CHECK(same_fields(entries, again));
    return 0;
}
