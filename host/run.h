// Only for host/disks/, until the disks take their settings in their start
// call as the other parts do; then it goes. Everything else includes the
// header of what it uses: options.h, start.h, output_paths.h, run_end.h,
// signals.h, or host/base/base.h below the root.
#pragma once

#include "host/base/base.h"
#include "host/options.h"
#include "host/output_paths.h"
#include "host/run_end.h"
#include "host/signals.h"
#include "host/start.h"
