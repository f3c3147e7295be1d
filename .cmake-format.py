# cmake-format's settings for the project's CMake files (scripts/format-check).
with section("format"):
    line_width = 100
    tab_size = 2
    max_subgroups_hwrap = 3
    dangle_parens = False

with section("markup"):
    enable_markup = False
