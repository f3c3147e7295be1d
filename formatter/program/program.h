// The format utility as its entry runs it.
#pragma once

// Start-up: memory, windows, the drive to work on.
void start_formatter();
// The main menu until Esc, which ends the program.
[[noreturn]] void run_main_menu();
