// Scenario harness: runs a PC program headless on the virtual clock with a key
// script and reads back its screen dump and trace; compares screens with
// readable fixtures (tests/fixtures/**.screen).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int SCREEN_ROWS_SHOWN = 25;
constexpr int SCREEN_COLUMNS_SHOWN = 80;

// The 80 x 25 cells of the visible page at the end of a run.
struct Screen {
    uint8_t chars[SCREEN_ROWS_SHOWN][SCREEN_COLUMNS_SHOWN] = {};
    uint8_t attrs[SCREEN_ROWS_SHOWN][SCREEN_COLUMNS_SHOWN] = {};
    // The cursor as the trace leaves it; row >= 25 is a hidden cursor; -1 unknown.
    int cursor_row = -1;
    int cursor_column = -1;
    bool loaded = false; // false: the run wrote no dump

    // A row's characters as UTF-8 (code page 437 glyphs, 00h as U+2400).
    std::string text_row(int row) const;
    // The same without trailing blanks.
    std::string trimmed_row(int row) const;
    // Every row, trimmed, one per line.
    std::string text() const;
    // The first row whose text holds `utf8`, or -1.
    int find_row(const std::string& utf8) const;
    bool contains(const std::string& utf8) const { return find_row(utf8) >= 0; }
    // The column where `utf8` starts on `row`, or -1.
    int find_column(int row, const std::string& utf8) const;
    uint16_t cell(int row, int column) const
    {
        return (uint16_t)(attrs[row][column] << 8 | chars[row][column]);
    }
};

// One line of the trace: `TIME KIND ARGS... [-> RESULTS...]`.
struct TraceRecord {
    uint64_t time = 0;
    std::string kind;                        // "int13", "int10", "out", "vec", "end", ...
    std::map<std::string, uint32_t> args;    // register (or field) name -> value
    std::map<std::string, uint32_t> results; // after "->" (or "<-")
    std::vector<std::string> operands;       // tokens without a name, as written
    std::string text;                        // int21 ah=09: the text, escapes decoded
    std::string raw;                         // the whole line

    bool has_arg(const std::string& name) const { return args.count(name) != 0; }
    bool has_result(const std::string& name) const { return results.count(name) != 0; }
    // The value, or `missing` when the line does not have it.
    uint32_t arg(const std::string& name, uint32_t missing = 0xFFFFFFFF) const;
    uint32_t result(const std::string& name, uint32_t missing = 0xFFFFFFFF) const;
};

using Trace = std::vector<TraceRecord>;

struct RunResult {
    int status = -1; // exit status; 128 + N for a signal; -1 when it could not run
    bool timed_out = false;
    std::string stderr_text;
    std::string stdout_text;
    Screen screen;
    Trace trace;
    std::string trace_text;
    std::string command_line; // as run, for messages
};

struct RunOptions {
    std::vector<std::string> host_args;
    std::vector<std::string> dos_args;
    std::string keys;          // the key script
    bool give_keys = true;     // false: no --keys at all (headless, empty keyboard)
    bool virtual_clock = true; // false: --clock=real
    int timeout_seconds = 120;
    // false: `trace` leaves out the timer's counter-latch commands (out 43 00),
    // which a busy-wait writes by the hundred thousand; `trace_text` keeps them.
    bool timer_latches = true;
};

// Runs BIN_DIR/<name> with --clock=virtual --keys=KEYS --dump --trace in a
// temporary directory, then HOST_ARGS, then "--" and DOS_ARGS.
RunResult run_program(const std::string& name, const std::vector<std::string>& host_args = {},
                      const std::vector<std::string>& dos_args = {}, const std::string& keys = "");
RunResult run_program(const std::string& name, const RunOptions& options);

// Reading what a run left.
Screen load_dump(const std::string& path);
Trace parse_trace(const std::string& text, bool timer_latches = true);
TraceRecord parse_trace_line(const std::string& line);

// The records of one kind ("int13"), optionally of one function (AH).
Trace records_of(const Trace& trace, const std::string& kind);
Trace records_of(const Trace& trace, const std::string& kind, uint8_t function);
size_t count_of(const Trace& trace, const std::string& kind);
size_t count_of(const Trace& trace, const std::string& kind, uint8_t function);
// Every fixed-disk call (int13 lines).
Trace disk_calls(const Trace& trace);
// The last record of a kind, or nullptr.
const TraceRecord* last_of(const Trace& trace, const std::string& kind);
// The cursor the trace leaves (set-mode, set-cursor, select-page and DOS output
// lines), starting from the DOS prompt's for `program` with `tail`.
void follow_cursor(const Trace& trace, const std::string& program, const std::string& tail, int& row,
                   int& column);

// Fixtures: FIXTURE_DIR/<relative>.
struct ScreenFixture {
    Screen screen;
    bool has_cursor = false;
};
// Empty when read, else why not.
std::string read_screen_fixture(const std::string& path, ScreenFixture& fixture);
std::string format_screen_fixture(const Screen& screen, bool with_cursor);
void write_screen_fixture(const std::string& path, const Screen& screen, bool with_cursor);
// Empty when they match, else a readable diff of text and attribute rows.
std::string screen_diff(const ScreenFixture& expected, const Screen& actual);

// Compares the run's screen with the fixture (a GoogleTest failure with a diff
// when they differ); with UPDATE_FIXTURES=1 in the environment writes the
// fixture instead. Returns whether they matched (or it was written).
bool expect_screen(const RunResult& result, const std::string& fixture);
bool expect_screen(const Screen& screen, const std::string& fixture);

// Starts ARGUMENTS (the program first) in the background with standard output
// and error thrown away; its process id, or -1 when it could not start.
int spawn_quietly(std::vector<std::string> arguments);

// A path for a test's own files (images, key files) that is removed at exit.
std::string scratch_directory();
