// The windows of the passes: each pass's progress, the destroy warning, and
// the messages a pass ends with.
#pragma once

#include "formatter/windows/windows.h"

extern WindowRecord formatting_window;
extern WindowRecord verifying_window;
extern WindowRecord analyzing_window;
extern WindowRecord destroy_warning;
extern WindowRecord no_response_window;
extern WindowRecord too_many_errors_window;
// Its header is put together for the track where the pass stopped.
extern WindowRecord pass_stopped_window;
