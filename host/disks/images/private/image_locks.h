// The locks an image file is held with, besides the open itself, so that other
// runs, QEMU and its tools (which lock with open file description locks on
// bytes of their own) and any program that honours such locks see the run.
#pragma once

#include <string>

namespace host {

// A run that may write the file: it holds a whole-file write lock, so that no
// QEMU tool opens the file at all meanwhile. Ends the run (66, one line naming
// the holder where the kernel says) when another process holds any lock on
// the file, or has it open for writing. `fd` is open read-write and already
// holds this host's exclusive flock.
void lock_for_writing(int fd, const char* path);

// A run that only reads it: a read lock on the byte QEMU's tools read-lock for
// a reader, which a writer of this host's conflicts with and QEMU's readers and
// writers do not. A file another process holds for writing is read all the
// same, with a warning line (begun with `program_name`) that it may change.
void lock_for_reading(int fd, const char* path, const std::string& program_name);

// Releases the run's locks on `fd` (before it is closed).
void unlock_image(int fd);

} // namespace host
