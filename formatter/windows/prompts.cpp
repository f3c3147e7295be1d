// The waits of the message windows and the passes.
#include "common/keyboard.h"
#include "common/platform.h"
#include "formatter/windows/windows.h"

namespace {

constexpr uint8_t ENTER_KEY = 0x0D;

} // namespace

bool wait_enter_or_esc()
{
    for (;;) {
        const uint8_t character = low_byte(read_key());
        if (character == ENTER_KEY) {
            return false;
        }
        if (character == ESC_KEY) {
            return true;
        }
    }
}

bool escape_pressed()
{
    return escape_taken();
}
