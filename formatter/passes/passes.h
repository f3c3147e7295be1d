// The verify pass: every track verified whole; a failed track is pinned down to
// one sector, which is recorded in the list window.
#pragma once

#include "formatter/passes/pass_progress.h"

// Precondition: open_defect_list_window was called and verifying_window is on top.
PassResult verify_drive();
