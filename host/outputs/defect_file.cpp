#include "host/outputs/private/defect_file.h"

#include <cstdarg>
#include <cstdio>

#include "host/outputs/private/report.h"
#include "host/outputs/private/run_record.h"

namespace host {

namespace {

constexpr uint16_t EMPTY = 0xFFFF; // an empty field of the program's list
// 65534, since 65535 in a field means that it is empty.
constexpr unsigned LARGEST_FIELD = EMPTY - 1;
const char* const FIELD_NAMES[] = {"cylinder", "head", "BFI"};

// A carriage return separates words too, so a file with CRLF line ends parses like any other. A
// line of separators alone gives no words.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The bytes of a word a reason quotes: a whole line of a file that is not a
// defect list would make the reason as long as the file.
constexpr size_t QUOTED_BYTES = 32;

std::string quoted(const std::string& word)
{
    return word.size() <= QUOTED_BYTES ? word : word.substr(0, QUOTED_BYTES) + "...";
}

// Empty when `word` is a decimal number the list can hold, else why not.
std::string field_value(const std::string& word, const char* field, uint16_t& value)
{
    unsigned long number = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return std::string(field) + " '" + quoted(word) + "' is not a decimal number";
        number = number * 10 + (unsigned long)(c - '0');
        if (number > LARGEST_FIELD)
            return std::string(field) + " " + quoted(word) + " is above " + std::to_string(LARGEST_FIELD) +
                   ", the most the list holds";
    }
    value = (uint16_t)number;
    return "";
}

// The file's text, written into a fixed buffer (any end of the run may write
// it, a signal's included): the header, then the entries; an entry with an
// empty field (typed in the editor but not finished) as a comment.
struct ListText {
    char text[64 * 1024];
    size_t length = 0;
};
ListText list_text;

void append(const char* format, ...) __attribute__((format(printf, 1, 2)));
void append(const char* format, ...)
{
    // `room` counts the terminating zero. vsnprintf returns the length it wanted, so when that
    // does not fit only the room - 1 characters stored are added. Once the text is full, room
    // stays 1 and further calls add nothing.
    size_t room = sizeof list_text.text - list_text.length;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(list_text.text + list_text.length, room, format, args);
    va_end(args);
    if (n > 0)
        list_text.length += (size_t)n < room ? (size_t)n : room - 1;
}

void append_field(uint16_t value, const char* after)
{
    if (value == EMPTY)
        append("-%s", after);
    else
        append("%u%s", (unsigned)value, after);
}

bool incomplete(const ReportDefectList* list, unsigned slot)
{
    return list->cylinder[slot] == EMPTY || list->head[slot] == EMPTY || list->bfi[slot] == EMPTY;
}

// The error line with the bytes of `why` as they are: a NUL in the file is
// shown as \x00 rather than ending the line.
[[noreturn]] void fail_defect_file(const std::string& path, const std::string& why)
{
    report_line("--defects=" + path + ": " + why);
    end_run(EXIT_USAGE);
}

void fill_list_text(const ReportDefectList* list)
{
    list_text.length = 0;
    append("# %s defect list: cylinder head bfi, one entry per line\n", report_settings.program_name.c_str());
    if (!list) {
        append("# the program keeps no defect list\n");
        return;
    }
    // The header counts the entry lines that follow: an incomplete entry is a
    // comment, which loading skips, so that a saved file loads and saves the same.
    const unsigned entries = *list->entry_count < list->slots ? *list->entry_count : list->slots;
    unsigned complete = 0;
    for (unsigned slot = 0; slot < entries; ++slot)
        complete += !incomplete(list, slot);
    append("# drive %02Xh, %u %s\n", *list->unit, complete, complete == 1 ? "entry" : "entries");
    for (unsigned slot = 0; slot < entries; ++slot) {
        if (incomplete(list, slot))
            append("# incomplete entry: ");
        append_field(list->cylinder[slot], " ");
        append_field(list->head[slot], " ");
        append_field(list->bfi[slot], "\n");
    }
}

} // namespace

std::string parse_defect_list(const std::string& text, std::vector<PresetEntry>& entries)
{
    entries.clear();
    unsigned number = 0;
    // A file saved by an editor that marks UTF-8 starts with a byte order mark.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // A DOS editor ends a text file with a Ctrl-Z (1Ah) byte.
    const size_t size = !text.empty() && text.back() == '\x1A' ? text.size() - 1 : text.size();
    while (at < size) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos || end > size)
            end = size;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        std::vector<std::string> words = words_of(line);
        if (words.empty())
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (words.size() != 3)
            return where + "expected three numbers, cylinder head bfi; found " + std::to_string(words.size());
        if (entries.size() == MAX_PRESET_DEFECTS)
            return where + "more than " + std::to_string(MAX_PRESET_DEFECTS) + " entries; the list holds " +
                   std::to_string(MAX_PRESET_DEFECTS);
        PresetEntry entry{0, 0, 0, number};
        uint16_t* fields[3] = {&entry.cylinder, &entry.head, &entry.bfi};
        for (unsigned field = 0; field < 3; ++field) {
            std::string why = field_value(words[field], FIELD_NAMES[field], *fields[field]);
            if (!why.empty())
                return where + why;
        }
        entries.push_back(entry);
    }
    return "";
}

void load_defect_file(const std::string& path, std::vector<PresetEntry>& entries)
{
    std::string text;
    std::string why = read_input_file(
        path, LARGEST_DEFECT_FILE,
        "larger than " + std::to_string(LARGEST_DEFECT_FILE) + " bytes; a defect list is far smaller", text);
    if (!why.empty())
        fail_usage("--defects=%s: %s", path.c_str(), why.c_str());
    entries.clear();
    why = parse_defect_list(text, entries);
    if (!why.empty())
        fail_defect_file(path, why);
}

std::string saved_defect_list()
{
    fill_list_text(run_record.have_list ? &run_record.list : nullptr);
    return std::string(list_text.text, list_text.length);
}

void save_defect_file()
{
    OutputFile* file = report_settings.save_defects;
    if (!file || !output_is_open(*file))
        return;
    // The list read from this same file is written back only when the program
    // took all of it: a refused or unread list leaves the user's file as it was.
    if (report_settings.save_defects_replaces_input && !run_record.presets_taken) {
        output_drop(*file);
        return;
    }
    fill_list_text(run_record.have_list ? &run_record.list : nullptr);
    output_write(*file, list_text.text, list_text.length);
    output_finish(*file);
}

} // namespace host
