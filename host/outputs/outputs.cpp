// The run's picture and recording: files the run opens at its start, frames
// taken as machine time goes on, the last frame and the picture at the end.
// Output goes out with write(2) (output_write) from buffers of fixed size, so
// that the end of a crashed run can still write it.
#include <cstring>
#include <ctime>

#include "host/outputs/outputs.h"

namespace host {

namespace {

// The end of a recording leaves a player's terminal as it found it.
constexpr char RECORDING_END[] = "\x1b[0m\x1b[?25h";
constexpr size_t MOST_EVENT_BYTES = 6 * (MOST_CHANGE_BYTES + sizeof RECORDING_END) + 48;
constexpr size_t RECORD_BUFFER_BYTES = 1 << 16;

// Opened by the run at its start, so that a path that cannot be written ends
// the run at once; each goes to a temporary file that replaces the old one only
// when complete, so that a run that ends before leaves an earlier file as it was.
OutputFile* picture_file = nullptr;
OutputFile* record_file = nullptr;
bool adapter_mono = false;

bool have_frame = false;
uint64_t next_frame_clock = 0;
uint8_t last_page[PAGE_BYTES];
char changes[MOST_CHANGE_BYTES + sizeof RECORDING_END];
char event[MOST_EVENT_BYTES];
char record_buffer[RECORD_BUFFER_BYTES];
size_t record_used = 0;

void record_flush()
{
    output_write(*record_file, record_buffer, record_used);
    record_used = 0;
}

void record_append(const char* data, size_t length)
{
    if (record_used + length > RECORD_BUFFER_BYTES)
        record_flush();
    if (length > RECORD_BUFFER_BYTES) {
        output_write(*record_file, data, length);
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

OutputFile* open_file(OutputFile* file)
{
    return file && output_is_open(*file) ? file : nullptr;
}

} // namespace

void outputs_open(const OutputSettings& settings)
{
    set_time_listener(nullptr);
    picture_file = open_file(settings.screenshot);
    record_file = open_file(settings.record);
    adapter_mono = settings.mono;
    have_frame = false;
    next_frame_clock = 0;
    record_used = 0;
    if (record_file) {
        std::string header = cast_header((uint64_t)time(nullptr));
        record_append(header.data(), header.size());
        // The clock's sample points, from here to the end of the run.
        set_time_listener(record_sample);
    }
}

bool recording_screen()
{
    return record_file != nullptr;
}

void record_sample(uint64_t clocks, uint64_t until, const uint8_t* page)
{
    if (!record_file || until < next_frame_clock)
        return;
    uint64_t at = clocks > next_frame_clock ? clocks : next_frame_clock;
    next_frame_clock = at + FRAME_CLOCKS;
    if (have_frame && memcmp(page, last_page, PAGE_BYTES) == 0)
        return;
    record_frame(at, page, false);
}

void outputs_finish(const uint8_t* page, uint64_t clocks)
{
    if (record_file) {
        record_frame(clocks, page, true);
        record_flush();
        output_finish(*record_file);
        record_file = nullptr;
    }
    if (picture_file) {
        static Picture picture;
        draw_page(page, adapter_mono, picture);
        write_png(*picture_file, picture);
        output_finish(*picture_file);
        picture_file = nullptr;
    }
}

} // namespace host
