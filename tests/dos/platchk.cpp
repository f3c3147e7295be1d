#include "common/platform.h"
void program_main() {}
void quit_program() {}
