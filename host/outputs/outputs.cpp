// The run's picture and recording: files opened when the machine starts,
// frames taken as machine time goes on, the last frame and the picture at the
// end. Output goes out with write(2) from buffers of fixed size, so that the
// end of a crashed run can still write it.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "host/outputs/outputs.h"

namespace host {

namespace {

// The end of a recording leaves a player's terminal as it found it.
constexpr char RECORDING_END[] = "\x1b[0m\x1b[?25h";
constexpr size_t MOST_EVENT_BYTES = 6 * (MOST_CHANGE_BYTES + sizeof RECORDING_END) + 48;
constexpr size_t RECORD_BUFFER_BYTES = 1 << 16;

// Opened when the machine starts, so that a path that cannot be written ends
// the run at once; emptied only when the first bytes go in, so that a run that
// ends before leaves an earlier file as it was.
int picture_fd = -1;
int record_fd = -1;
bool record_emptied = false;
bool adapter_mono = false;

bool have_frame = false;
uint64_t next_frame_clock = 0;
uint8_t last_page[PAGE_BYTES];
char changes[MOST_CHANGE_BYTES + sizeof RECORDING_END];
char event[MOST_EVENT_BYTES];
char record_buffer[RECORD_BUFFER_BYTES];
size_t record_used = 0;

void write_all(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= (size_t)n;
    }
}

void record_flush()
{
    if (!record_emptied && ftruncate(record_fd, 0) == 0)
        record_emptied = true;
    write_all(record_fd, record_buffer, record_used);
    record_used = 0;
}

void record_append(const char* data, size_t length)
{
    if (record_used + length > RECORD_BUFFER_BYTES)
        record_flush();
    if (length > RECORD_BUFFER_BYTES) {
        write_all(record_fd, data, length);
        return;
    }
    memcpy(record_buffer + record_used, data, length);
    record_used += length;
}

// One frame of what changed since the last one (all of it for the first);
// `last` adds the recording's end.
void record_frame(uint64_t clocks, const uint8_t* page, bool last)
{
    size_t length = screen_changes(have_frame ? last_page : nullptr, page, adapter_mono, changes);
    if (length == 0 && !last)
        return;
    if (last) {
        memcpy(changes + length, RECORDING_END, sizeof RECORDING_END - 1);
        length += sizeof RECORDING_END - 1;
    }
    record_append(event, cast_event(clocks, changes, length, event));
    memcpy(last_page, page, PAGE_BYTES);
    have_frame = true;
}

void close_file(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int open_output(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
}

} // namespace

std::string outputs_open(const OutputSettings& settings)
{
    const std::string& screenshot_path = settings.screenshot_path;
    const std::string& record_path = settings.record_path;
    close_file(picture_fd);
    close_file(record_fd);
    set_time_listener(nullptr);
    adapter_mono = settings.mono;
    have_frame = false;
    next_frame_clock = 0;
    record_used = 0;
    record_emptied = false;
    if (!screenshot_path.empty()) {
        picture_fd = open_output(screenshot_path);
        if (picture_fd < 0)
            return "--screenshot=" + screenshot_path + ": " + strerror(errno);
    }
    if (!record_path.empty()) {
        record_fd = open_output(record_path);
        if (record_fd < 0) {
            std::string why = "--record=" + record_path + ": " + strerror(errno);
            close_file(picture_fd);
            return why;
        }
        std::string header = cast_header((uint64_t)time(nullptr));
        record_append(header.data(), header.size());
        // The clock's sample points, from here to the end of the run.
        set_time_listener(record_sample);
    }
    return "";
}

bool recording_screen()
{
    return record_fd >= 0;
}

void record_sample(uint64_t clocks, uint64_t until, const uint8_t* page)
{
    if (record_fd < 0 || until < next_frame_clock)
        return;
    uint64_t at = clocks > next_frame_clock ? clocks : next_frame_clock;
    next_frame_clock = at + FRAME_CLOCKS;
    if (have_frame && memcmp(page, last_page, PAGE_BYTES) == 0)
        return;
    record_frame(at, page, false);
}

void outputs_finish(const uint8_t* page, uint64_t clocks)
{
    if (record_fd >= 0) {
        record_frame(clocks, page, true);
        record_flush();
        close_file(record_fd);
    }
    if (picture_fd >= 0) {
        static Picture picture;
        draw_page(page, adapter_mono, picture);
        if (ftruncate(picture_fd, 0) == 0)
            write_png(picture_fd, picture);
        close_file(picture_fd);
    }
}

} // namespace host
