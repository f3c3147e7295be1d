// Running a program as a process and reading back its dump and trace.
#include "tests/harness/harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

#include "host/terminal/code_page.h"

namespace {

// A file that cannot be opened reads as an empty string, not an error; load_dump then fails its
// size check and parse_trace yields no records. Binary mode keeps the bytes of a screen dump
// unchanged.
std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns an empty string when no directory could be made, and remove_tree accepts that value as
// nothing to do. An empty TMPDIR counts as unset, so /tmp is used.
std::string make_temp_directory()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/scenario.XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that
    // ends in a null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return "";
    return name.data();
}

void remove_tree(const std::string& directory)
{
    // KEEP_RUN_FILES is tested for presence, not value: setting it to an empty string also keeps
    // the files. The test for an empty name keeps a failed make_temp_directory from reaching the
    // shell command.
    if (directory.empty() || getenv("KEEP_RUN_FILES"))
        return;
    std::string command = "rm -rf '" + directory + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", directory.c_str());
}

// Used for the command line shown in messages; execv gets the raw arguments. An empty argument
// becomes '' so that it stays visible, and it's becomes 'it'\''s': close the quote, add an escaped
// quote, open again.
std::string quoted(const std::string& argument)
{
    if (argument.find_first_of(" '\"\\{}$") == std::string::npos && !argument.empty())
        return argument;
    std::string out = "'";
    for (char c : argument)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool starts_with(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// Waits for `child` up to `seconds`; then asks it to stop (it still writes its
// dump and trace), and kills it if it does not.
int wait_for(pid_t child, int seconds, bool& timed_out)
{
    // The result is the exit status, 128 plus the signal number if a signal ended the child
    // (SIGKILL, 9, gives 137), or -1 if waiting failed. `timed_out` is set here but not cleared,
    // so the caller must start it as false.
    int status = 0;
    // Time is counted in sleeps of 5 ms, not read from a clock, so real waits run a little longer.
    // The equality tests below work because the counter passes through each multiple of 5: with 10
    // seconds, SIGTERM goes out once at 10000 and SIGKILL once at 15000.
    for (int waited_ms = 0;; waited_ms += 5) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // waitpid gives 0 while the child still runs. An interrupted call is simply tried again on
        // the next pass; another error ends the wait.
        if (done < 0 && errno != EINTR)
            return -1;
        if (waited_ms == seconds * 1000) {
            timed_out = true;
            kill(child, SIGTERM);
        }
        if (waited_ms == seconds * 1000 + 5000)
            kill(child, SIGKILL);
        usleep(5000);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Accepts the text only if all of it is a number that fits 32 bits, and leaves `value` alone
// otherwise. In base 16, "1F" gives 31 while "1G" is refused at the G.
bool parse_number(const std::string& text, int base, uint32_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno and does not reset it on success, so an older error
    // would otherwise look like a bad number.
    errno = 0;
    unsigned long long parsed = strtoull(text.c_str(), &end, base);
    if (*end != '\0' || errno != 0 || parsed > 0xFFFFFFFFull)
        return false;
    value = (uint32_t)parsed;
    return true;
}

// Turns \xHH into the one byte it names and copies everything else, including other backslashes.
// In "\x41" at the start, i + 3 is 3 and the size 4, so the escape fits and gives 'A'; one cut
// short by the end is copied as it stands.
std::string decode_escapes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x') {
            out += (char)strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16);
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The screen code uses this to count columns, since one screen cell is one code point but may be
// several bytes. The input is taken to be well-formed UTF-8; continuation bytes are not checked.
std::vector<uint32_t> code_points(const std::string& utf8)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        uint8_t lead = (uint8_t)utf8[i];
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. For E2 94 80, E2 leaves 2, then 2 << 6 | 0x14 is 0x94, and 0x94 <<
        // 6 | 0 is 0x2500.
        uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + (size_t)k < utf8.size(); ++k)
            point = (point << 6) | ((uint8_t)utf8[i + (size_t)k] & 0x3F);
        points.push_back(point);
        i += (size_t)extra + 1;
    }
    return points;
}

// The command row DOS leaves: "C:\>" + the program name + the tail.
int prompt_rows(const std::string& program, const std::string& tail)
{
    // The result is the row where the program's output starts, with the prompt on row 0. "edit"
    // with the tail " a.txt" is 14 characters, so row 1; exactly 80 characters wrap the cursor and
    // give row 2. The cap of 24 is the bottom row, where a longer line would have scrolled.
    size_t length = 4 + program.size() + tail.size();
    size_t rows = length / SCREEN_COLUMNS_SHOWN + 1;
    return rows > 24 ? 24 : (int)rows;
}

// The first symbol is the first one handed out, and '?' stands in when all are used up. A blank
// must not be added, because read_screen_fixture splits the legend at blanks. The sizeof minus 1
// at the places of use leaves out the closing null.
constexpr char LEGEND_CHARACTERS[] = ".abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#%&*+=@";

} // namespace

// ---- screens -----------------------------------------------------------------

std::string Screen::text_row(int row) const
{
    std::string out;
    // Each code page 437 byte becomes one code point, so the row has one code point per column but
    // often more bytes than columns.
    for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column)
        host::append_utf8(out, host::cp437_to_unicode(chars[row][column]));
    return out;
}

std::string Screen::trimmed_row(int row) const
{
    // Blanks are dropped by their character code alone, so trailing cells with a coloured
    // background go too. A blank row gives an empty string.
    int end = SCREEN_COLUMNS_SHOWN;
    while (end > 0 && chars[row][end - 1] == ' ')
        --end;
    std::string out;
    for (int column = 0; column < end; ++column)
        host::append_utf8(out, host::cp437_to_unicode(chars[row][column]));
    return out;
}

std::string Screen::text() const
{
    std::string out;
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row)
        out += trimmed_row(row) + "\n";
    return out;
}

int Screen::find_row(const std::string& utf8) const
{
    // Rows are searched one at a time from the top, so text that runs over a row's end is not
    // found. -1 means no row has it.
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row)
        if (text_row(row).find(utf8) != std::string::npos)
            return row;
    return -1;
}

int Screen::find_column(int row, const std::string& utf8) const
{
    std::string text = text_row(row);
    size_t at = text.find(utf8);
    if (at == std::string::npos)
        return -1;
    // find gives a byte offset, and the code points before it give the column. After two
    // line-drawing glyphs of three bytes each, offset 6 becomes column 2.
    return (int)code_points(text.substr(0, at)).size();
}

// `loaded` is set only once a dump of the exact size has been copied in, so callers must test it
// before trusting the cells. The cursor is not part of the dump; run_program fills it in from the
// trace.
Screen load_dump(const std::string& path)
{
    Screen screen;
    std::string bytes = read_file(path);
    // The dump is 25 * 80 * 2 = 4000 bytes. A file that is absent, cut short or of another size
    // gives the untouched screen.
    if (bytes.size() != (size_t)SCREEN_ROWS_SHOWN * SCREEN_COLUMNS_SHOWN * 2)
        return screen;
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column) {
            // Cells lie row by row, character first and attribute second, as in text-mode video
            // memory: row 1, column 0 starts at byte 160.
            size_t at = ((size_t)row * SCREEN_COLUMNS_SHOWN + (size_t)column) * 2;
            screen.chars[row][column] = (uint8_t)bytes[at];
            screen.attrs[row][column] = (uint8_t)bytes[at + 1];
        }
    }
    screen.loaded = true;
    return screen;
}

// ---- the trace -----------------------------------------------------------------

uint32_t TraceRecord::arg(const std::string& name, uint32_t missing) const
{
    // The caller picks the value for an absent name, so a field that was not traced can be told
    // from one traced as zero.
    auto found = args.find(name);
    return found == args.end() ? missing : found->second;
}

uint32_t TraceRecord::result(const std::string& name, uint32_t missing) const
{
    auto found = results.find(name);
    return found == results.end() ? missing : found->second;
}

// A line is a decimal time, a kind, then fields, with those after "->" or "<-" counted as results.
// For `120 int21 ah=09 "Hi there"` the time is 120, the kind int21, args has ah = 9 and text is Hi
// there. A line with fewer than two tokens keeps just its raw text.
TraceRecord parse_trace_line(const std::string& line)
{
    TraceRecord record;
    record.raw = line;
    std::vector<std::string> tokens;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        size_t end;
        // A quoted string must stay one token although it holds blanks. With no closing quote it
        // takes the rest of the line.
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            end = end == std::string::npos ? line.size() : end + 1;
        } else {
            end = line.find(' ', i);
            if (end == std::string::npos)
                end = line.size();
        }
        tokens.push_back(line.substr(i, end - i));
        i = end;
    }
    if (tokens.size() < 2)
        return record;
    record.time = strtoull(tokens[0].c_str(), nullptr, 10);
    record.kind = tokens[1];
    bool after = false;
    std::vector<std::string> before_operands, after_operands;
    for (size_t i = 2; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "->" || token == "<-") {
            after = true;
            continue;
        }
        if (token.size() >= 2 && token.front() == '"') {
            // The quotes are removed before the escapes are decoded.
            record.text = decode_escapes(token.substr(1, token.size() - 2));
            continue;
        }
        size_t equals = token.find('=');
        auto& into = after ? record.results : record.args;
        if (equals != std::string::npos) {
            std::string name = token.substr(0, equals), value = token.substr(equals + 1);
            uint32_t number = 0;
            // Named values are hexadecimal except dt, which is decimal. A value that does not
            // parse is kept whole among the operands, so the line loses nothing.
            if (parse_number(value, name == "dt" ? 10 : 16, number))
                into[name] = number;
            else
                record.operands.push_back(token);
            continue;
        }
        record.operands.push_back(token);
        (after ? after_operands : before_operands).push_back(token);
    }
    // Lines whose fields have no names get them here.
    auto hex = [](const std::string& text) { return (uint32_t)strtoul(text.c_str(), nullptr, 16); };
    // Splits a "segment:offset" pair of hexadecimal numbers into two named values; text without a
    // colon adds nothing.
    auto far = [&](const std::string& text, std::map<std::string, uint32_t>& into) {
        size_t colon = text.find(':');
        if (colon == std::string::npos)
            return;
        into["segment"] = hex(text.substr(0, colon));
        into["offset"] = hex(text.substr(colon + 1));
    };
    const std::string& kind = record.kind;
    // Giving positional fields names lets tests use arg() and result() for every kind handled
    // here. "out 43 00" gets port 0x43 and value 0 as arguments; "in 60 -> 1C" gets port 0x60 as
    // an argument and value 0x1C as a result.
    if ((kind == "out" || kind == "in") && !before_operands.empty()) {
        record.args["port"] = hex(before_operands[0]);
        if (kind == "out" && before_operands.size() > 1)
            record.args["value"] = hex(before_operands[1]);
        if (kind == "in" && !after_operands.empty())
            record.results["value"] = hex(after_operands[0]);
    } else if (kind == "bda" && !before_operands.empty()) {
        record.args["offset"] = hex(before_operands[0]);
        if (!after_operands.empty())
            record.results["value"] = hex(after_operands[0]);
    } else if (kind == "vec" && !before_operands.empty()) {
        record.args["vector"] = hex(before_operands[0]);
        if (!after_operands.empty())
            far(after_operands[0], record.results);
    } else if (kind == "far" && !before_operands.empty()) {
        far(before_operands[0], record.args);
    } else if (kind == "end" && !before_operands.empty()) {
        // The exit status is written in decimal, unlike the other positional fields.
        record.args["status"] = (uint32_t)strtoul(before_operands[0].c_str(), nullptr, 10);
    }
    return record;
}

Trace parse_trace(const std::string& text, bool timer_latches)
{
    // Traces of window animations run to hundreds of thousands of lines that
    // differ only in their time (the timer latched again and again), so each
    // distinct line body is parsed once and copied after that.
    Trace trace;
    // One more than the number of newlines leaves room for a last line that has none.
    trace.reserve((size_t)std::count(text.begin(), text.end(), '\n') + 1);
    std::unordered_map<std::string, TraceRecord> parsed_bodies;
    std::string line;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        line.assign(text, start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // With `timer_latches` off, lines ending in this port write are dropped before they are
        // parsed, which keeps long traces small. The leading blank makes it match a whole field,
        // whatever the time in front.
        static const std::string LATCH = " out 43 00";
        if (!timer_latches && line.size() > LATCH.size() &&
            line.compare(line.size() - LATCH.size(), LATCH.size(), LATCH) == 0)
            continue;
        size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            trace.push_back(parse_trace_line(line));
            continue;
        }
        // The key is everything from the first blank on, so the time is left out: "100 out 40 12"
        // and "105 out 40 12" share one entry.
        std::string body = line.substr(blank);
        auto known = parsed_bodies.find(body);
        if (known == parsed_bodies.end()) {
            TraceRecord record = parse_trace_line(line);
            // The copy for the trace must be made before the record is moved into the cache.
            trace.push_back(record);
            parsed_bodies.emplace(std::move(body), std::move(record));
            continue;
        }
        trace.push_back(known->second);
        TraceRecord& record = trace.back();
        // Time and raw text are the parts that differ between lines with the same body, so they
        // must be replaced in the copy. strtoull stops at the blank after the time.
        record.time = strtoull(line.c_str(), nullptr, 10);
        record.raw = line;
    }
    return trace;
}

// Returns copies in trace order, so the result stays valid after the trace is gone.
Trace records_of(const Trace& trace, const std::string& kind)
{
    Trace found;
    for (const TraceRecord& record : trace)
        if (record.kind == kind)
            found.push_back(record);
    return found;
}

// Narrows the kind to calls made with this function number in AH, for example "int21" with 0x09.
Trace records_of(const Trace& trace, const std::string& kind, uint8_t function)
{
    Trace found;
    for (const TraceRecord& record : trace)
        if (record.kind == kind && record.arg("ah") == function)
            found.push_back(record);
    return found;
}

size_t count_of(const Trace& trace, const std::string& kind)
{
    return records_of(trace, kind).size();
}

size_t count_of(const Trace& trace, const std::string& kind, uint8_t function)
{
    return records_of(trace, kind, function).size();
}

Trace disk_calls(const Trace& trace)
{
    return records_of(trace, "int13");
}

// Points into `trace` itself, unlike records_of, so the trace must outlive the pointer and not be
// changed meanwhile. nullptr means there is no such record.
const TraceRecord* last_of(const Trace& trace, const std::string& kind)
{
    for (auto record = trace.rbegin(); record != trace.rend(); ++record)
        if (record->kind == kind)
            return &*record;
    return nullptr;
}

// The dump holds no cursor, so its place is worked out by replaying the trace from the prompt row.
// Followed are BIOS int10 functions 00, 02 and 05 and DOS int21 function 09; other records leave
// it where it is.
void follow_cursor(const Trace& trace, const std::string& program, const std::string& tail, int& row,
                   int& column)
{
    // Each of the eight display pages keeps its own cursor, and the one on the page active at the
    // end is returned.
    int rows[8] = {}, columns[8] = {};
    int page = 0;
    rows[0] = prompt_rows(program, tail);
    for (const TraceRecord& record : trace) {
        if (record.kind == "int10") {
            uint32_t function = record.arg("ah");
            // Setting a video mode homes the cursor on all pages and goes back to page 0.
            if (function == 0x00) {
                for (int p = 0; p < 8; ++p)
                    rows[p] = columns[p] = 0;
                page = 0;
            } else if (function == 0x02 && record.arg("bh") < 8) {
                // DH is the row and DL the column, stored without a range check: a program hides
                // its cursor by placing it below the screen, and the fixtures show such a row as
                // "hidden". Pages outside the array are skipped.
                rows[record.arg("bh")] = (int)record.arg("dh");
                columns[record.arg("bh")] = (int)record.arg("dl");
            } else if (function == 0x05 && record.arg("al") < 8) {
                page = (int)record.arg("al");
            }
        } else if (record.kind == "int21" && record.arg("ah") == 0x09) {
            // Printed text moves the cursor of the active page, so these refer to that page's
            // entries.
            int& r = rows[page];
            int& c = columns[page];
            for (char ch : record.text) {
                if (ch == '\r') {
                    c = 0;
                } else if (ch == '\n') {
                    ++r;
                } else if (ch == '\b') {
                    if (c > 0)
                        --c;
                } else if (ch == '\t') {
                    // Goes to the next multiple of 8: column 3 becomes 8, and column 75 becomes
                    // 80, which wraps to the start of the next row.
                    c = (c / 8 + 1) * 8;
                    if (c >= SCREEN_COLUMNS_SHOWN) {
                        c = 0;
                        ++r;
                    }
                } else if (ch != 0x07) {
                    // Printable characters advance one column and wrap after the last one; the
                    // bell (0x07) prints nothing and does not move the cursor.
                    if (++c >= SCREEN_COLUMNS_SHOWN) {
                        c = 0;
                        ++r;
                    }
                }
                // Past the bottom the screen scrolls and the cursor stays on the last row.
                if (r >= SCREEN_ROWS_SHOWN)
                    r = SCREEN_ROWS_SHOWN - 1;
            }
        }
    }
    row = rows[page];
    column = columns[page];
}

// ---- running -------------------------------------------------------------------

RunResult run_program(const std::string& name, const std::vector<std::string>& host_args,
                      const std::vector<std::string>& dos_args, const std::string& keys)
{
    // Fills in the given fields and leaves the other options at their defaults.
    RunOptions options;
    options.host_args = host_args;
    options.dos_args = dos_args;
    options.keys = keys;
    return run_program(name, options);
}

// Each run gets its own directory, so runs at the same time do not mix their files. If it cannot
// be made, or fork fails, `stderr_text` holds the reason and the rest of the result keeps its
// defaults.
RunResult run_program(const std::string& name, const RunOptions& options)
{
    RunResult result;
    std::string directory = make_temp_directory();
    if (directory.empty()) {
        result.stderr_text = "cannot make a temporary directory";
        return result;
    }
    std::string dump = directory + "/screen.dump", trace = directory + "/trace.txt";
    std::string out = directory + "/stdout.txt", err = directory + "/stderr.txt";

    std::vector<std::string> arguments = {std::string(BIN_DIR) + "/" + name,
                                          options.virtual_clock ? "--clock=virtual" : "--clock=real",
                                          "--dump=" + dump, "--trace=" + trace};
    bool keys_in_args = false;
    // Keys given through host_args win over options.keys, so that the option is not passed twice.
    // The test is on the prefix, so anything starting with --keys counts.
    for (const std::string& argument : options.host_args)
        keys_in_args = keys_in_args || starts_with(argument, "--keys");
    if (options.give_keys && !keys_in_args)
        arguments.push_back("--keys=" + options.keys);
    arguments.insert(arguments.end(), options.host_args.begin(), options.host_args.end());
    // The "--" parts the host's own options from those meant for the DOS program, which may look
    // alike.
    arguments.push_back("--");
    arguments.insert(arguments.end(), options.dos_args.begin(), options.dos_args.end());
    for (const std::string& argument : arguments)
        result.command_line += (result.command_line.empty() ? "" : " ") + quoted(argument);

    pid_t child = fork();
    if (child == 0) {
        // The child must not read the terminal of the test run, so its input is /dev/null. Output
        // goes to files rather than pipes, so the child cannot block on a full pipe while wait_for
        // is polling.
        int in = open("/dev/null", O_RDONLY);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // The pointers refer to the strings in `arguments`, which stays alive up to execv; the
        // list must end with a null pointer.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        fprintf(stderr, "cannot run %s: %s\n", argv[0], strerror(errno));
        // This is reached only if execv failed. _exit skips the exit handlers copied from the
        // parent, which would otherwise remove the parent's scratch directory; the parent sees
        // status 127.
        _exit(127);
    }
    if (child < 0) {
        result.stderr_text = std::string("fork: ") + strerror(errno);
        remove_tree(directory);
        return result;
    }
    // The files are read only after the child has ended, so they are complete. A run that timed
    // out is read back too, since it may have written them on SIGTERM.
    result.status = wait_for(child, options.timeout_seconds, result.timed_out);
    result.stdout_text = read_file(out);
    result.stderr_text = read_file(err);
    result.screen = load_dump(dump);
    result.trace_text = read_file(trace);
    result.trace = parse_trace(result.trace_text, options.timer_latches);
    // Each argument gets a blank in front, so "a" and "b" give " a b", as typed after the program
    // name.
    std::string tail;
    for (const std::string& argument : options.dos_args)
        tail += " " + argument;
    // This must follow load_dump, whose result replaces the whole screen including its cursor.
    follow_cursor(result.trace, name, tail, result.screen.cursor_row, result.screen.cursor_column);
    remove_tree(directory);
    return result;
}

// Starts a process without waiting for it and returns its pid, or -1 on failure; the caller has to
// stop and reap it. The first argument must be a path, because posix_spawn does not search PATH.
// The list is taken by value so that argv can point to writable text.
int spawn_quietly(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string scratch_directory()
{
    // Made on the first call and shared by the whole process afterwards, then removed at exit.
    static std::string directory = [] {
        std::string made = make_temp_directory();
        // atexit takes a plain function, so the lambda cannot capture the path and reads it from a
        // static. That static is built before the handler is registered, so the handler runs
        // before it is destroyed.
        static std::string to_remove;
        to_remove = made;
        atexit([] { remove_tree(to_remove); });
        return made;
    }();
    return directory;
}

// ---- fixtures ------------------------------------------------------------------

std::string format_screen_fixture(const Screen& screen, bool with_cursor)
{
    // The commonest attribute is '.', the others letters in order of first use.
    std::map<uint8_t, int> uses;
    // `uses` counts cells for each attribute, and `order` records when each was first met, which
    // keeps the legend the same for equal screens.
    std::vector<uint8_t> order;
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row)
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column)
            if (uses[screen.attrs[row][column]]++ == 0)
                order.push_back(screen.attrs[row][column]);
    uint8_t commonest = order.empty() ? 0x07 : order[0];
    // Only a higher count replaces the choice, so in a tie the attribute met first gets the '.'.
    for (uint8_t attr : order)
        if (uses[attr] > uses[commonest])
            commonest = attr;
    std::map<uint8_t, char> legend;
    legend[commonest] = LEGEND_CHARACTERS[0];
    size_t next = 1;
    std::string legend_line = "attributes";
    char entry[16];
    snprintf(entry, sizeof entry, " %c=%02X", LEGEND_CHARACTERS[0], commonest);
    legend_line += entry;
    for (uint8_t attr : order) {
        if (legend.count(attr))
            continue;
        // After '.', 69 symbols are left for other attributes; any beyond those share '?'.
        char symbol = next < sizeof LEGEND_CHARACTERS - 1 ? LEGEND_CHARACTERS[next++] : '?';
        legend[attr] = symbol;
        snprintf(entry, sizeof entry, " %c=%02X", symbol, attr);
        legend_line += entry;
    }
    // The layout is "screen", 25 text rows, the legend and 25 attribute rows: 52 lines, then
    // perhaps a cursor line. read_screen_fixture relies on these positions, so the two must change
    // together.
    std::string out = "screen\n";
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row)
        out += "|" + screen.text_row(row) + "|\n";
    out += legend_line + "\n";
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row) {
        out += "|";
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column)
            out += legend[screen.attrs[row][column]];
        out += "|\n";
    }
    // A negative row gives no cursor line. A row of 25 or more lies below the screen and is
    // written as hidden, without its column.
    if (with_cursor && screen.cursor_row >= 0) {
        if (screen.cursor_row >= SCREEN_ROWS_SHOWN)
            out += "cursor hidden\n";
        else
            out += "cursor " + std::to_string(screen.cursor_row) + " " +
                   std::to_string(screen.cursor_column) + "\n";
    }
    return out;
}

// Returns an empty string on success and otherwise a message naming the place. On an error
// `fixture` may be partly filled, with `loaded` not yet set by this function.
std::string read_screen_fixture(const std::string& path, ScreenFixture& fixture)
{
    std::ifstream file(path);
    if (!file)
        return "cannot read " + path;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    if (lines.size() < 52 || lines[0] != "screen")
        return path + ": not a screen fixture (\"screen\", 25 rows, \"attributes ...\", 25 rows)";
    fixture = ScreenFixture{};
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row) {
        // Text rows are measured in code points, 80 cells and two bars making 82, because their
        // glyphs may take several bytes. The attribute rows further down use one-byte symbols and
        // are measured in bytes.
        std::vector<uint32_t> points = code_points(lines[1 + (size_t)row]);
        if (points.size() != SCREEN_COLUMNS_SHOWN + 2 || points.front() != '|' || points.back() != '|')
            return path + ": text row " + std::to_string(row) + " is not 80 characters between bars";
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column) {
            int code = host::cp437_from_unicode(points[(size_t)column + 1]);
            if (code < 0)
                return path + ": row " + std::to_string(row) + " column " + std::to_string(column) +
                       " is not a code page 437 glyph";
            fixture.screen.chars[row][column] = (uint8_t)code;
        }
    }
    std::map<char, uint8_t> legend;
    std::istringstream header(lines[26]);
    std::string word;
    header >> word;
    if (word != "attributes")
        return path + ": line 27 should start with \"attributes\"";
    while (header >> word) {
        // An entry such as ".=07" is four characters and maps '.' to attribute 0x07.
        if (word.size() != 4 || word[1] != '=')
            return path + ": legend entry \"" + word + "\" is not X=HH";
        legend[word[0]] = (uint8_t)strtoul(word.substr(2).c_str(), nullptr, 16);
    }
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row) {
        const std::string& text = lines[27 + (size_t)row];
        if (text.size() != SCREEN_COLUMNS_SHOWN + 2 || text.front() != '|' || text.back() != '|')
            return path + ": attribute row " + std::to_string(row) + " is not 80 characters between bars";
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column) {
            auto found = legend.find(text[(size_t)column + 1]);
            if (found == legend.end())
                return path + ": attribute row " + std::to_string(row) + " uses '" +
                       text[(size_t)column + 1] + "', which the legend does not give";
            fixture.screen.attrs[row][column] = found->second;
        }
    }
    // Lines after the 52nd that do not begin with "cursor" are skipped, and if several do, the
    // last one counts.
    for (size_t i = 52; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        if (!(words >> word) || word != "cursor")
            continue;
        std::string first;
        words >> first;
        fixture.has_cursor = true;
        if (first == "hidden") {
            // Hidden is stored as the first row below the screen, so it passes the same test as a
            // row taken from the trace.
            fixture.screen.cursor_row = SCREEN_ROWS_SHOWN;
            fixture.screen.cursor_column = 0;
        } else {
            fixture.screen.cursor_row = atoi(first.c_str());
            words >> fixture.screen.cursor_column;
        }
    }
    fixture.screen.loaded = true;
    return "";
}

void write_screen_fixture(const std::string& path, const Screen& screen, bool with_cursor)
{
    // The folder is made first because opening a file for writing does not create it. A failure is
    // reported and the write is still tried.
    std::string command = "mkdir -p \"$(dirname '" + path + "')\"";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "cannot make the folder of %s\n", path.c_str());
    std::ofstream file(path);
    file << format_screen_fixture(screen, with_cursor);
}

// Returns an empty string when the screens match. Otherwise each differing row is shown as a pair
// of - and + lines with markers under the cells, text and attributes apart.
std::string screen_diff(const ScreenFixture& expected, const Screen& actual)
{
    if (!actual.loaded)
        return "the run wrote no screen dump";
    // Attribute rows of both sides in one legend: the expected one, extended.
    std::map<uint8_t, char> legend;
    std::vector<uint8_t> legend_order;
    size_t next = 0;
    // Symbols go out in order of first use, so here '.' is the attribute of the expected screen's
    // top-left cell, not the commonest one as in a fixture file.
    auto symbol = [&](uint8_t attr) {
        auto found = legend.find(attr);
        if (found != legend.end())
            return found->second;
        char c = next < sizeof LEGEND_CHARACTERS - 1 ? LEGEND_CHARACTERS[next++] : '?';
        legend[attr] = c;
        legend_order.push_back(attr);
        return c;
    };
    // All attributes get their symbols before a row is printed, the expected screen first, so that
    // attr_row finds each one in the legend.
    for (const Screen* screen : {&expected.screen, &actual})
        for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row)
            for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column)
                symbol(screen->attrs[row][column]);
    auto attr_row = [&](const Screen& screen, int row) {
        std::string out;
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column)
            out += legend[screen.attrs[row][column]];
        return out;
    };
    // Under the cells that differ, past the "-|" of the rows above.
    auto markers = [](const uint8_t* a, const uint8_t* b) {
        std::string out = "  ";
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column)
            out += a[column] == b[column] ? ' ' : '^';
        // This loop needs at least one '^' to stop at, so markers must only be called for rows
        // that differ, as both calls below do.
        while (out.back() == ' ')
            out.pop_back();
        return out;
    };
    std::string out;
    int rows_differing = 0;
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row) {
        bool text_differs = memcmp(expected.screen.chars[row], actual.chars[row], SCREEN_COLUMNS_SHOWN) != 0;
        bool attrs_differ = memcmp(expected.screen.attrs[row], actual.attrs[row], SCREEN_COLUMNS_SHOWN) != 0;
        if (!text_differs && !attrs_differ)
            continue;
        ++rows_differing;
        if (text_differs) {
            out += "@@ row " + std::to_string(row) + " text @@\n";
            out += "-|" + expected.screen.text_row(row) + "|\n";
            out += "+|" + actual.text_row(row) + "|\n";
            out += markers(expected.screen.chars[row], actual.chars[row]) + "\n";
        }
        if (attrs_differ) {
            out += "@@ row " + std::to_string(row) + " attributes @@\n";
            // The actual text is repeated above the attribute rows as context, to show which words
            // the colours belong to.
            out += " |" + actual.text_row(row) + "|\n";
            out += "-|" + attr_row(expected.screen, row) + "|\n";
            out += "+|" + attr_row(actual, row) + "|\n";
            out += markers(expected.screen.attrs[row], actual.attrs[row]) + "\n";
        }
    }
    bool expected_hidden = expected.screen.cursor_row >= SCREEN_ROWS_SHOWN;
    bool actual_hidden = actual.cursor_row >= SCREEN_ROWS_SHOWN;
    // Two hidden cursors count as equal even if their rows or columns differ; otherwise both row
    // and column must match.
    bool cursor_differs = expected_hidden != actual_hidden ||
                          (!expected_hidden && (expected.screen.cursor_row != actual.cursor_row ||
                                                expected.screen.cursor_column != actual.cursor_column));
    // A fixture without a cursor line leaves the cursor unchecked. A wrong cursor adds one to the
    // count of differing rows.
    if (expected.has_cursor && cursor_differs) {
        auto show = [](const Screen& screen) {
            return screen.cursor_row >= SCREEN_ROWS_SHOWN
                       ? std::string("hidden")
                       : std::to_string(screen.cursor_row) + " " + std::to_string(screen.cursor_column);
        };
        out += "@@ cursor @@\n-cursor " + show(expected.screen) + "\n+cursor " + show(actual) + "\n";
        ++rows_differing;
    }
    if (out.empty())
        return "";
    std::string legend_text = "legend:";
    char entry[16];
    for (uint8_t attr : legend_order) {
        snprintf(entry, sizeof entry, " %c=%02X", legend[attr], attr);
        legend_text += entry;
    }
    return std::to_string(rows_differing) + " difference(s), expected (-) against actual (+); " +
           legend_text + "\n" + out;
}

#include <gtest/gtest.h>

bool expect_screen(const Screen& screen, const std::string& fixture)
{
    std::string path = std::string(FIXTURE_DIR) + "/" + fixture;
    const char* update = getenv("UPDATE_FIXTURES");
    // Only the value 1 turns on updating. The fixture is then written from this run instead of
    // being compared, and the check passes.
    if (update && std::string(update) == "1") {
        ScreenFixture old;
        // An existing fixture keeps its choice of checking the cursor or not; a new or unreadable
        // one gets a cursor line if the position is known.
        bool with_cursor = read_screen_fixture(path, old).empty() ? old.has_cursor : true;
        write_screen_fixture(path, screen, with_cursor && screen.cursor_row >= 0);
        printf("[ fixture  ] wrote %s: review it before committing\n", path.c_str());
        return true;
    }
    ScreenFixture expected;
    std::string why = read_screen_fixture(path, expected);
    if (!why.empty()) {
        // ADD_FAILURE marks the test as failed but lets it go on, so the returned bool is how a
        // caller can stop early. The actual screen is printed in fixture form.
        ADD_FAILURE() << why << "\n(run with UPDATE_FIXTURES=1 to write it from this run)\nactual screen:\n"
                      << format_screen_fixture(screen, true);
        return false;
    }
    std::string diff = screen_diff(expected, screen);
    if (diff.empty())
        return true;
    ADD_FAILURE() << "screen differs from " << fixture << "\n" << diff;
    return false;
}

bool expect_screen(const RunResult& result, const std::string& fixture)
{
    // Testing this before the other overload also means that, in update mode, a run without a dump
    // cannot overwrite a fixture. The status and error output tell why there was none.
    if (!result.screen.loaded) {
        ADD_FAILURE() << "no screen dump from " << result.command_line << " (status " << result.status
                      << ", stderr: " << result.stderr_text << ")";
        return false;
    }
    return expect_screen(result.screen, fixture);
}
