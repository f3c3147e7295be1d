// The format utility's defect list as a text file, as people copy it from the
// label on the drive: one "cylinder head bfi" entry per line, decimal, with
// blank lines and "#" comments. --defects reads one before the start (the
// program takes the entries through preset_defect); --save-defects writes the
// program's list in the same form at every end of the run.
#pragma once

#include <string>
#include <vector>

#include "host/base/base.h"
#include "host/outputs/private/settings.h"

namespace host {

// A file larger than this is refused; 255 entries take a few kilobytes.
constexpr size_t LARGEST_DEFECT_FILE = 1 << 20;

// The entries of `text`; empty when all is well, else "line N: why".
std::string parse_defect_list(const std::string& text, std::vector<PresetEntry>& entries);
// --defects=PATH: read and parsed into `entries`; a bad file ends with 64.
void load_defect_file(const std::string& path, std::vector<PresetEntry>& entries);
// --save-defects: the list the program keeps now (nothing when it keeps none).
void save_defect_file();
// What --save-defects writes for the list the program keeps now.
std::string saved_defect_list();

} // namespace host
