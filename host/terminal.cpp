// The terminal front end. Until it is built the machine always runs headless.
#include "machine.h"

namespace host {

bool terminal_start() { return false; }
void terminal_pump(int) {}
bool terminal_active() { return false; }
void terminal_stop() {}

} // namespace host
