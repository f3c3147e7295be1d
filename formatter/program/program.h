// Start-up of the format utility: memory, windows, the drive to work on.
#pragma once

void start_formatter();
