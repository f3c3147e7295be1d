// The host's command line: wrong options end with status 64 and one line on
// standard error; DOS arguments become the command tail.
#include <gtest/gtest.h>

#include "host/options.h"
#include "tests/harness/harness.h"

namespace {

// Counts newline characters, so text after the last newline adds nothing: "a\nb" counts as 1. A
// message that lacks its final newline therefore fails a check for one line.
size_t lines_in(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

TEST(HostOptions, WrongOptionsEndWithOneLineSayingWhich)
{
    // The text in names may occur anywhere in the error line. It is the offending option or the
    // part of the message that explains the refusal.
    struct Case {
        std::vector<std::string> args;
        const char* names;
    };
    // A time is plain digits with at most one point: a sign, an exponent, a second point or a lone
    // point is refused. An output path whose directory does not exist is also a usage error, with
    // status 64. An option typed as two arguments is reported in its joined form, so "--clock",
    // "fast" is named as --clock=fast.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--clock=fast"}, "--clock=fast"},
        {{"--dos-memory=12k"}, "--dos-memory=12k"},
        {{"--dos-memory=545"}, "--dos-memory=545"},
        {{"--mono=yes"}, "takes no value"},
        {{"--dump"}, "needs a value"},
        {{"--trace="}, "empty"},
        {{"--keys={Nope}"}, "{Nope}"},
        {{"--keys=a", "--keys=b"}, "only one"},
        {{"--keys-file=/nonexistent/keys"}, "/nonexistent/keys"},
        {{"--disk=sim:small", "--no-disk"}, "--no-disk"},
        {{"--disk=floppy:a"}, "--disk=floppy:a"},
        {{"--trace=/nonexistent/dir/trace"}, "/nonexistent/dir/trace"},
        {{"--screenshot=/nonexistent/dir/s.png"}, "--screenshot=/nonexistent/dir/s.png"},
        {{"--record=/nonexistent/dir/r.cast"}, "--record=/nonexistent/dir/r.cast"},
        {{"--max-time=0"}, "--max-time=0"},
        {{"--max-time=-1"}, "--max-time=-1"},
        {{"--max-time=1e3"}, "--max-time=1e3"},
        {{"--max-time=1.5.2"}, "--max-time=1.5.2"},
        {{"--max-time=."}, "--max-time=."},
        {{"--max-time=0.0000000001"}, "--max-time=0.0000000001"},
        {{"--max-time=1000000000.5"}, "--max-time=1000000000.5"},
        {{"--text=-", "--report=-"}, "--text=-: cannot be given with --report=-"},
        {{"--text=/nonexistent/dir/t.txt"}, "--text=/nonexistent/dir/t.txt"},
        // A value after a blank; a lone "--" is none, it ends the host options.
        {{"--clock", "fast"}, "--clock=fast"},
        {{"--dump", "--", "x"}, "--dump: needs a value"},
        // What was typed is quoted, so the line stays one line.
        {{"--clock=a\nb\x1b[2J"}, "--clock=a\\x0Ab\\x1B[2J: the clock is"},
        {{"--keys={ms\ne}"}, "{ms\\x0Ae} is not a key"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.host_args = c.args;
        options.give_keys = false;
        RunResult run = run_program("pc_probe", options);
        std::string shown = run.command_line;
        EXPECT_EQ(run.status, 64) << shown;
        // Exactly one newline also proves that a newline typed inside a value was not echoed raw,
        // which would have made two lines.
        EXPECT_EQ(lines_in(run.stderr_text), 1u) << shown << "\n" << run.stderr_text;
        // rfind with start 0 can match only at the beginning, so this asks whether the line starts
        // with the program's name.
        EXPECT_EQ(run.stderr_text.rfind("pc_probe: ", 0), 0u) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(c.names), std::string::npos) << shown << "\n" << run.stderr_text;
    }
}

TEST(HostOptions, HelpAndVersionPrintAndSucceed)
{
    RunResult help = run_program("pc_probe", RunOptions{{"--help"}, {}, "", false});
    EXPECT_EQ(help.status, 0);
    // The help is looked for on standard output, with each option spelled together with the
    // placeholder for its value. Renaming a placeholder in the help text fails this test.
    for (const char* option :
         {"--disk=SPEC", "--no-disk", "--mono", "--clock=paced|real|virtual", "--keys=SCRIPT",
          "--keys-file=FILE", "--dump=FILE", "--trace=FILE", "--max-time=SECONDS", "--dos-memory=KB",
          "--refuse-resize", "--quiet", "--screenshot=FILE.png", "--record=FILE.cast", "--help", "--version"})
        EXPECT_NE(help.stdout_text.find(option), std::string::npos) << option;
    RunResult version = run_program("pc_probe", RunOptions{{"--version"}, {}, "", false});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.stdout_text.find("pc_probe"), std::string::npos);
}

TEST(HostOptions, DosArgumentsBecomeTheTailAsTyped)
{
    // Everything after a lone "--", even what looks like a host option.
    RunResult run = run_program("pc_probe", {}, {"say", "--mono", "exit", "0"});
    EXPECT_EQ(run.status, 0);
    // Row 0 shows the prompt with the command as typed, so the program's own output starts at row
    // 1. The "--" that ends the host options is not part of the tail.
    EXPECT_EQ(run.screen.trimmed_row(0), "C:\\>pc_probe say --mono exit 0");
    EXPECT_EQ(run.screen.trimmed_row(1), "--mono");

    // The tail counts the blank before the first argument and holds at most 126 characters. 127
    // letters make 128 and are refused; 125 letters make 126 and just fit.
    std::string long_tail(127, 'x');
    RunResult too_long = run_program("pc_probe", {}, {long_tail});
    EXPECT_EQ(too_long.status, 64);
    RunResult longest = run_program("pc_probe", {}, {std::string(125, 'x')});
    EXPECT_EQ(longest.status, 0) << "126 characters with the blank fit";
}

} // namespace

namespace {

// The parser itself, in this process: it ends nothing and prints nothing.
host::OptionsResult take(std::vector<std::string> args, std::string& why)
{
    // The program's name takes the place of argv[0]. It must go in before the pointers are
    // collected, since inserting moves the strings and can reallocate the vector. The arguments
    // are taken by value so that the parser gets writable text that lives through the call.
    args.insert(args.begin(), "vloquark");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    return host::take_options((int)argv.size(), argv.data(), why);
}

TEST(HostOptions, TakenInProcessWithoutEndingIt)
{
    struct Case {
        std::vector<std::string> args;
        host::OptionsResult result;
        const char* why; // the start of the line, without the program's name
    };
    // Arguments are taken from left to right and the first decisive one settles the result: --help
    // before --bogus gives help, the reverse order gives an error. The first DOS argument ends the
    // host options just as "--" does, so -h after /d:1 belongs to the program, and so does an
    // unknown option with a single dash. 126 letters and their blank make the 127 characters in
    // the message.
    const Case cases[] = {
        {{"--mono", "--", "/d:1"}, host::OptionsResult::run, ""},
        {{"--help", "--bogus"}, host::OptionsResult::help, ""},
        {{"--version"}, host::OptionsResult::version, ""},
        {{"--bogus", "--help"}, host::OptionsResult::wrong, "--bogus: unknown option (see --help)"},
        {{"--clock=fast", "--dos-memory=545"}, host::OptionsResult::wrong, "--clock=fast: the clock is"},
        {{"--keys=a", "--keys=b"}, host::OptionsResult::wrong, "--keys: only one of"},
        {{"--disk=sim:small", "--no-disk"}, host::OptionsResult::wrong, "--no-disk: cannot be given"},
        {{std::string(126, 'x')}, host::OptionsResult::wrong, "the DOS command tail has 127 characters"},
        {{"--\x01"}, host::OptionsResult::wrong, "--\\x01: unknown option"},
        {{"-h", "--bogus"}, host::OptionsResult::help, ""},
        {{"--mono", "-V"}, host::OptionsResult::version, ""},
        {{"--", "-h"}, host::OptionsResult::run, ""},
        {{"/d:1", "-h"}, host::OptionsResult::run, ""},
        {{"-x"}, host::OptionsResult::run, ""},
        {{"--keys"}, host::OptionsResult::wrong, "--keys: needs a value"},
        {{"--text=-", "--report", "-"}, host::OptionsResult::wrong, "--text=-: cannot be given"},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty text shows that the parser clears the message itself when
        // nothing is wrong.
        std::string why = "stale";
        EXPECT_EQ(take(c.args, why), c.result) << c.args[0];
        // An empty expected text matches any message at position 0, so results other than wrong
        // need the exact comparison below.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.args[0] << ": " << why;
        if (c.result != host::OptionsResult::wrong) {
            EXPECT_EQ(why, "");
        }
    }
    // "--opt value" is "--opt=value" wherever an option takes a value, and the
    // argument after the value is the next option or the first DOS argument.
    struct Pair {
        std::vector<std::string> joined, apart;
    };
    // Each pair must leave the same options behind. The DOS arguments at the end show that a
    // separate value is used up once and does not become the first DOS argument.
    const Pair pairs[] = {
        {{"--disk=sim:small", "--disk=sim:mfm20", "/d:1"},
         {"--disk", "sim:small", "--disk", "sim:mfm20", "/d:1"}},
        {{"--keys=", "--mono"}, {"--keys", "", "--mono"}},
        {{"--clock=virtual", "--max-time=2.5", "--dos-memory=64"},
         {"--clock", "virtual", "--max-time", "2.5", "--dos-memory", "64"}},
        {{"--dump=d", "--trace=t", "--text=-", "--", "/32"},
         {"--dump", "d", "--trace", "t", "--text", "-", "--", "/32"}},
        // Whatever the value begins with, but a lone "--".
        {{"--dump=--mono", "/1"}, {"--dump", "--mono", "/1"}},
    };
    // The parser writes into the one global host::options, so each call overwrites the last.
    // Flattening the fields into a string keeps a copy that can be compared after the next call. A
    // field left out of this string is not compared, so a new option that takes a value should be
    // added here.
    auto taken = [](const std::vector<std::string>& args) {
        std::string why;
        EXPECT_EQ(take(args, why), host::OptionsResult::run) << args[0] << ": " << why;
        const host::HostOptions& o = host::options;
        std::string disks;
        for (const std::string& disk : o.disks)
            disks += disk + ";";
        // have_keys comes before the script so that an empty script, "1", differs from no script
        // at all, "0".
        return disks + "|" + std::to_string(o.have_keys) + o.keys + "|" + std::to_string((int)o.clock) + "|" +
               std::to_string(o.max_time_clocks) + "|" + std::to_string(o.dos_memory_kb) + "|" + o.dump_path +
               "|" + o.trace_path + "|" + o.text_path + "|" + std::to_string(o.mono) + "|" + o.command_tail;
    };
    for (const Pair& pair : pairs)
        EXPECT_EQ(taken(pair.apart), taken(pair.joined)) << pair.joined[0];
    // Comparing the two forms with each other would miss a mistake they share, so one result is
    // spelled out: two disks, no keys, clock number 2, no time limit, 512 KB, three empty paths,
    // mono off, and the tail with its leading blank. The clock is the enumerator's number, so
    // reordering that enum changes this text.
    EXPECT_EQ(taken(pairs[0].apart), "sim:small;sim:mfm20;|0|2|0|512||||0| /d:1");

    // A good command line after a wrong one starts from nothing.
    std::string why;
    // The call before this one left two disks and the tail " /d:1", so the empty tail checked
    // below shows that old values are dropped.
    ASSERT_EQ(take({"--keys=a"}, why), host::OptionsResult::run);
    EXPECT_EQ(host::options.keys, "a");
    EXPECT_EQ(host::options.command_tail, "");
}

} // namespace
