// The main menu's option 4, Change Drive Number (the loop is run_main_menu).
#pragma once

// Called with main_menu still open; closes it first.
void change_drive_number();
