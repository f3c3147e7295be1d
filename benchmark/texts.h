// Every text the benchmark shows. Blocks are NUL-ended lines ended by an empty line.
#pragma once

#include <stdint.h>

// The banner, stored as s[i+1] = s[i] XOR t[i] and ended by two equal bytes.
constexpr uint8_t CHAINED_TEXT_BYTES = 46;
struct ChainedText {
    uint8_t bytes[CHAINED_TEXT_BYTES];
};
extern const ChainedText banner_text;

extern const char help_block[];
extern const char usage_error_block[];

// "$"-ended texts for the DOS string output.
extern const char memory_message[];
extern const char buffer_message[];
extern const char no_drive_message[];

extern const char title_text[];
extern const char version_text[];

extern const char drive_panel_title[];
extern const char size_label[];
extern const char bytes_read_label[];
extern const char cylinders_label[];
extern const char heads_label[];
extern const char sectors_label[];
extern const char block_size_label[];
extern const char results_panel_title[];
// Test rows 17 to 22, then the index row 23.
extern const char* const result_labels[7];
extern const char family_label[];
extern const char notice_block[];

extern const char cylinder_map_label[];

extern const char explanation_block[];
extern const char instruction_block[];
// The graphic, then the two maker lines, stored back to back.
extern const char logo_blocks[];

extern const char not_responding_box[];
extern const char read_error_box[];
