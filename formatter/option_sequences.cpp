// Until their sequences exist, the options go straight back to the menu.
#include "formatter/option_sequences.h"

#include "formatter/window_system.h"

void run_low_level_format()
{
    close_window();
}

void run_verify_disk()
{
    close_window();
}

void run_surface_analysis()
{
    close_window();
}
