// The error handling the verify pass and the surface analysis share.
#pragma once

#include <stdint.h>

#include "formatter/passes/private/pass_progress.h"

// The 99th defect of a pass is not recorded: it stops the pass with a warning.
constexpr uint16_t PASS_ERROR_LIMIT = 99;

// The pass that met the error, named in the message when no sector can be blamed.
enum CheckingPass : uint8_t {
    VERIFY_PASS,
    ANALYSIS_PASS,
};

// Not ready, time-out and controller failure: the drive no longer answers.
bool drive_silent(uint8_t status);

// Ends the program for a silent drive; ignores a corrected error and a refused
// address (01h); otherwise blames `failed_sector` if it fails a verify of its
// own, or when it is 0 the first sector of the track that does, and records it,
// or stops the pass at the error limit, or when no sector is blamed, with
// pass_stopped_window saying where. The analysis records no sector the list
// already marks.
StepOutcome handle_pass_error(CheckingPass pass, uint8_t status, uint16_t cylinder, uint8_t head,
                              uint8_t failed_sector);

// Whether the single-sector verify of `sector` (from 1) fails.
bool sector_fails_verify(uint16_t cylinder, uint8_t head, uint8_t sector);
// The first sector of the track (from 1) whose single-sector verify fails; 0 for none.
uint8_t first_failing_sector(uint16_t cylinder, uint8_t head);

// no_response_window, then a cleared screen with the cursor on that window's
// corner, the vectors put back and the end of the program.
[[noreturn]] void end_drive_not_responding();
