// The suite links the benchmark's logic without its program entry.
#include <cstdlib>

#include "common/keyboard.h"

void quit_program()
{
    std::abort();
}
void program_main() {}
