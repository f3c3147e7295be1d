// The main menu loop and its option 4, Change Drive Number.
#pragma once

[[noreturn]] void run_main_menu();
// Called with main_menu still open; closes it first.
void change_drive_number();
