/*
 * Gathers facts about a run (start times, host name, a random identifier) and about a disk, and
 * writes a time as UTC text. facts_of works in two stages: take_apart splits the option's text
 * without touching the disk, then the path is resolved and the file or block device behind it is
 * asked for its size, a device also for its identity in sysfs. A fact that cannot be had is left
 * out and the others still stand, so callers must expect empty texts and a missing size. No state
 * is kept between calls.
 */
#include "host/outputs/private/run_facts.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

RunFacts run_facts_now()
{
    RunFacts facts{};
    clock_gettime(CLOCK_REALTIME, &facts.started_wall);
    // The monotonic clock does not jump when the wall clock is set, so durations can be measured
    // from it.
    clock_gettime(CLOCK_MONOTONIC, &facts.started_steady);
    char name[256] = {};
    // One byte less than the array is offered, so the zero at its end survives even a name that
    // fills the rest.
    facts.hostname = gethostname(name, sizeof name - 1) == 0 ? name : "";
    // A version 4 UUID: 122 random bits.
    uint8_t id[16];
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    // A failed open or a short read leaves run_id the empty text it was initialised to.
    if (fd >= 0 && ::read(fd, id, sizeof id) == (ssize_t)sizeof id) {
        // The high four bits become the version: ABh turns into 4Bh. In id[8] the top two bits
        // become binary 10, the variant: FFh turns into BFh.
        id[6] = (uint8_t)((id[6] & 0x0F) | 0x40);
        id[8] = (uint8_t)((id[8] & 0x3F) | 0x80);
        snprintf(facts.run_id, sizeof facts.run_id,
                 "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[0], id[1], id[2],
                 id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14],
                 id[15]);
    }
    if (fd >= 0)
        ::close(fd);
    return facts;
}

// By the civil calendar from the seconds since 1970.
void utc_text(const timespec& when, char* text)
{
    const int64_t seconds = when.tv_sec;
    int64_t days = seconds / 86400;
    int64_t in_day = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a day borrowed: -1 second becomes day
    // -1 at 86399, which is 23:59:59.
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    // Days to year, month and day in 400-year eras of 146097 days, each year from March.
    days += 719468;
    // Eras must round down for negative days too. Day 0 of 1970 is 719468 here: era 4, day 135080
    // of it, year 369, day 306 counted from 1 March, month index 10, which gives 1 January 1970.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t of_era = days - era * 146097;
    const int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const int64_t day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_index = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    // January and February belong to the year that began the March before, so they take one more.
    const int64_t year = year_of_era + era * 400 + (month <= 2);
    snprintf(text, UTC_TEXT_BYTES, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03ldZ", (long long)year,
             (long long)month, (long long)day, (long long)(in_day / 3600), (long long)(in_day / 60 % 60),
             (long long)(in_day % 60), when.tv_nsec / 1000000);
}

namespace {

// A --disk= description taken apart as the disks take it: the back end before
// the colon, then the items between commas, the first the model, file or URI.
void take_apart(const std::string& text, DiskFacts& facts)
{
    std::vector<std::string> items;
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        items.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // With no colon the whole first item is the kind and the target is empty. Only the first colon
    // divides: "a:b:c,d" gives kind "a", target "b:c" and the option "d".
    const size_t colon = items[0].find(':');
    facts.described = true;
    facts.kind = items[0].substr(0, colon);
    facts.target = colon == std::string::npos ? std::string() : items[0].substr(colon + 1);
    facts.options.assign(items.begin() + 1, items.end());
}

std::string first_line_of(const std::string& path, size_t skip = 0)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    char text[512];
    ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    // The signed comparison also catches a failed read, where n is -1.
    if (n <= (ssize_t)skip)
        return "";
    std::string line(text + skip, (size_t)n - skip);
    line = line.substr(0, line.find('\n'));
    // Zero bytes go before the blanks are trimmed, or padding at the end would hide the blanks
    // before it.
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    while (!line.empty() && line.front() == ' ')
        line.erase(0, 1);
    return line;
}

// A block device's model, serial and world-wide name where sysfs shows them;
// a partition's are its disk's.
void read_device_identity(const std::string& device_path, DiskFacts& facts)
{
    const size_t slash = device_path.rfind('/');
    std::string block = "/sys/class/block/" + device_path.substr(slash + 1);
    struct stat info;
    // Only a partition has this entry. Its sysfs directory lies inside its disk's, and realpath
    // follows the class link before it applies "..", so the parent is the disk.
    if (stat((block + "/partition").c_str(), &info) == 0) {
        char parent[PATH_MAX];
        if (realpath((block + "/..").c_str(), parent))
            block = parent;
    }
    const std::string device = block + "/device/";
    facts.model = first_line_of(device + "model");
    facts.serial = first_line_of(device + "serial");
    if (facts.serial.empty())
        facts.serial = first_line_of(device + "vpd_pg80", 4); // a four-byte page header, then the text
    facts.wwn = first_line_of(device + "wwid");
    // The places for the name are tried in turn, and the first that gives any text wins.
    if (facts.wwn.empty())
        facts.wwn = first_line_of(block + "/wwid");
    if (facts.wwn.empty())
        facts.wwn = first_line_of(device + "wwn");
}

} // namespace

DiskFacts facts_of(const DiskSummary& disk, const std::string* description)
{
    DiskFacts facts;
    if (description)
        take_apart(*description, facts);
    // The parts of the description are kept even where there is no local path to look at.
    if (disk.path.empty() || disk.kind == "nbd")
        return facts;
    char resolved[PATH_MAX];
    facts.absolute_path = realpath(disk.path.c_str(), resolved) ? resolved : disk.path;
    struct stat info;
    if (stat(facts.absolute_path.c_str(), &info) != 0)
        return facts;
    if (S_ISREG(info.st_mode)) {
        facts.have_size = true;
        facts.size_bytes = (uint64_t)info.st_size;
    } else if (S_ISBLK(info.st_mode)) {
        facts.device = true;
        // O_NONBLOCK lets the open go ahead without waiting for the device to be ready. The size
        // needs the ioctl, as st_size does not give it for a block device.
        int fd = ::open(facts.absolute_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        uint64_t bytes = 0;
        if (fd >= 0 && ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
            facts.have_size = true;
            facts.size_bytes = bytes;
        }
        if (fd >= 0)
            ::close(fd);
        read_device_identity(facts.absolute_path, facts);
    }
    return facts;
}

} // namespace host
