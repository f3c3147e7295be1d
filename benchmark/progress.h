// The cylinder map with its head marker, and the kilobytes-read counter.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"

constexpr uint8_t MAP_ROW = 12;
constexpr uint8_t LEGEND_ROW = 13;
constexpr uint8_t MAP_LAST_COLUMN = 78;

void draw_cylinder_map();
void show_cylinder_figure(uint16_t max_cylinder);
void show_head_marker(PackedCylinder entry);
void clear_head_marker();
void add_kb_read();
void erase_kb_read();

// Column 0 to 78 of a cylinder on a map scaled to max_cylinder.
uint8_t marker_column_for(uint16_t cylinder, uint16_t max_cylinder);
