// BIOS system services (int 15h): the wait.
#include "host/pc/pc.h"

namespace host {

// The keyboard compares this with its value at the last empty key check; if unchanged, no counted
// call came between.
uint64_t platform_calls = 0;

} // namespace host

void bios_system(Registers& regs)
{
    using namespace host;
    note_platform_call();
    uint8_t function = high_byte(regs.ax);
    if (function != 0x86) {
        trace("int15 ah=%02X -> cf=1 ah=86", function);
        regs.carry = 1;
        set_high_byte(regs.ax, 0x86);
        return;
    }
    trace("int15 ah=86 cx=%04X dx=%04X", regs.cx, regs.dx);
    uint64_t microseconds = ((uint64_t)regs.cx << 16) | regs.dx;
    // Rounded up so that the target is never early: 1 microsecond still gives at least one clock,
    // 0 gives none.
    wait_until(now_clocks() + (microseconds * TIMER_HZ + 999999) / 1000000);
    regs.carry = 0;
}
