// What the report says of the run and its disks beyond what the programs
// reported: when it started, on which host, its name, and what the kernel
// shows of each attached file or device. Gathered at the start and when the
// disks are attached, so that any end, a signal's included, only writes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/disks/disks.h"

namespace host {

struct RunFacts {
    timespec started_wall;   // UTC
    timespec started_steady; // the monotonic clock, for the wall time
    std::string hostname;    // empty: none
    char run_id[37];         // a version 4 UUID; empty: /dev/urandom could not be read
};
RunFacts run_facts_now();

// What the kernel tells of an attached file or device, gathered when the disks
// are attached (nothing is looked up at the end).
struct DiskFacts {
    std::string absolute_path; // empty: none (a simulated drive, an NBD disk)
    bool have_size = false;
    uint64_t size_bytes = 0;
    bool device = false;
    std::string model, serial, wwn; // empty: the kernel shows none
    // The --disk= description taken apart; none for the built-in pair.
    bool described = false;
    std::string kind, target;
    std::vector<std::string> options;
};

// `disk` as the kernel shows it; `description` the --disk= text it came from
// (nullptr: the built-in pair).
DiskFacts facts_of(const DiskSummary& disk, const std::string* description);

// `when` as UTC in ISO 8601 to the millisecond ("2027-01-02T09:20:15.123Z"),
// without the C library's time-zone lock: a signal's end writes it too.
constexpr size_t UTC_TEXT_BYTES = 128;
void utc_text(const timespec& when, char* text);

} // namespace host
