// Defect list files: --defects hands the user's list to the format utility
// before it starts, --save-defects writes the list it keeps at every end, and a
// line the list cannot take ends the run with 64 and names the line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/scenario/formatter_passes_support.h"

using namespace formatter_passes;

namespace {

// Counts the files written so far, so that write_file never gives two calls in the process the
// same path: the first is defects-1.txt, the next defects-2.txt.
int file_number = 0;

// Writes the text to a new file and returns its path for a --defects argument. Binary mode keeps
// the bytes as given, which the carriage return and byte order mark in LABEL depend on.
std::string write_file(const std::string& text)
{
    std::string path = scratch_directory() + "/defects-" + std::to_string(++file_number) + ".txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a formatter run can open it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so a
// list that was not saved shows up as a failed comparison in the caller.
std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The entries of a list file: its lines without comments and blanks.
std::vector<std::string> entries_of(const std::string& text)
{
    std::vector<std::string> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Only a '#' in the first column marks a comment here, and kept lines are not trimmed. A
        // stray blank or carriage return in a saved entry therefore makes the comparison fail.
        if (!line.empty() && line[0] != '#') {
            entries.push_back(line);
        }
    }
    return entries;
}

// As people copy it from the drive's label: a heading, comments, blank lines,
// tabs, DOS line ends, and the byte order mark some editors put first.
const std::string LABEL = "\xEF\xBB\xBF# cyl head bfi, from the label\n"
                          "3 1 1300\n"
                          "\n"
                          "  5\t0   20   # the second\r\n"
                          "32 2 10421\n";

// Takes LABEL through the loader and the saver: the second entry, written with leading blanks, a
// tab, a trailing comment and a DOS line end, must come out as plain "5 0 20", and the entries
// must keep their order.
TEST(DefectFile, LoadedThenSavedGivesTheSameList)
{
    const std::string saved = scratch_directory() + "/saved.txt";
    const RunResult run =
        run_formatter({drive(SMALL)[0], "--defects=" + write_file(LABEL), "--save-defects=" + saved}, "");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const std::string text = read_file(saved);
    EXPECT_EQ(entries_of(text), (std::vector<std::string>{"3 1 1300", "5 0 20", "32 2 10421"})) << text;
    // Searching backwards from position 0 can only match at the very start, so this also shows
    // that the byte order mark is not copied in front of the heading.
    EXPECT_EQ(text.rfind("# ", 0), 0u) << "a comment heads the file";

    // The saved file loads as it was written.
    const std::string again = scratch_directory() + "/again.txt";
    const RunResult reloaded =
        run_formatter({drive(SMALL)[0], "--defects=" + saved, "--save-defects=" + again}, "");
    ASSERT_EQ(reloaded.status, WAITING) << reloaded.stderr_text;
    // Compares the whole text, not just the entries, so comments must neither pile up nor change
    // when a saved list is loaded and saved again.
    EXPECT_EQ(read_file(again), text);
}

TEST(DefectFile, ATrailingDosEndOfFileByteEndsTheFile)
{
    for (const std::string& end : {std::string("\x1A"), std::string("\r\n\x1A")}) {
        SCOPED_TRACE(end.size());
        const std::string saved = scratch_directory() + "/dos-eof.txt";
        const std::string text = LABEL.substr(0, LABEL.size() - 1) + end;
        const RunResult run =
            run_formatter({drive(SMALL)[0], "--defects=" + write_file(text), "--save-defects=" + saved}, "");
        ASSERT_EQ(run.status, WAITING) << run.stderr_text;
        EXPECT_EQ(entries_of(read_file(saved)),
                  (std::vector<std::string>{"3 1 1300", "5 0 20", "32 2 10421"}));
    }
}

TEST(DefectFile, TheHeaderCountsTheEntryLinesAndASavedFileSavesTheSame)
{
    // One entry and one being typed: the header counts the one line that holds an entry.
    const std::string first = scratch_directory() + "/first.txt";
    const RunResult typed = run_formatter({drive(SMALL)[0], "--save-defects=" + first},
                                          "1{Enter}4{Enter}1{Enter}9{Enter}6{Enter}");
    ASSERT_EQ(typed.status, WAITING) << typed.stderr_text;
    const std::string text = read_file(first);
    EXPECT_EQ(text.substr(text.find('\n') + 1), "# drive 80h, 1 entry\n4 1 9\n# incomplete entry: 6 - -\n");

    // Loaded, the comment is skipped; saved again, the file is the same but for
    // that comment, and from then on the same bytes.
    const std::string second = scratch_directory() + "/second.txt";
    const std::string third = scratch_directory() + "/third.txt";
    ASSERT_EQ(run_formatter({drive(SMALL)[0], "--defects=" + first, "--save-defects=" + second}, "").status,
              WAITING);
    ASSERT_EQ(run_formatter({drive(SMALL)[0], "--defects=" + second, "--save-defects=" + third}, "").status,
              WAITING);
    EXPECT_EQ(read_file(second), text.substr(0, text.find("# incomplete entry")));
    EXPECT_EQ(read_file(third), read_file(second));

    // Five entries found by a verify.
    const std::string found = scratch_directory() + "/found.txt";
    const RunResult verified = run_formatter(
        {drive(SMALL, ",bad=1/0/1+2/0/1+3/0/1+4/0/1+5/0/1")[0], "--save-defects=" + found}, "2");
    ASSERT_EQ(verified.status, WAITING) << verified.stderr_text;
    EXPECT_NE(read_file(found).find("\n# drive 80h, 5 entries\n"), std::string::npos) << read_file(found);
}

TEST(DefectFile, TheEditorShowsTheLoadedEntries)
{
    const RunResult run = run_formatter({drive(SMALL)[0], "--defects=" + write_file(LABEL)}, "1{Enter}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    expect_screen(run, "formatter/editor_loaded.screen");
}

// Follows loaded entries through to the format calls without typing any in the editor. The third
// entry lies on 32/2, but its slot 17 is one past the last, so only two flags are expected.
TEST(DefectFile, TheFormatFlagsTheLoadedEntries)
{
    const RunResult run = run_formatter({drive(SMALL)[0], "--defects=" + write_file(LABEL)}, "1{Enter}{F10}");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    // BFI 1300, 20 and 10421 designate the slots 2, 0 and 17; a track has slots 0 to 16.
    std::vector<std::string> flagged;
    // Every format call of the run is searched, so a flag on a track that is not in the list fails
    // the test as well. The expected order is the order of the calls in the trace.
    for (const TraceRecord& call : records_of(run.trace, "int13", 0x05)) {
        const auto table = format_table(call);
        for (size_t slot = 0; slot < table.size(); ++slot) {
            // In the table handed to int 13h function 05h, 80h in a slot's first byte marks that
            // sector as bad.
            if (table[slot].first == 0x80) {
                const DiskPlace place = place_of(call);
                flagged.push_back(std::to_string(place.cylinder) + "/" + std::to_string(place.head) +
                                  " slot " + std::to_string(slot));
            }
        }
    }
    EXPECT_EQ(flagged, (std::vector<std::string>{"3/1 slot 2", "5/0 slot 0"}));
}

// Each case ends the run in a different place and then looks at the saved file. The two verify
// findings fit (sector - 1) × 612 + 1: sector 5 gives 4 × 612 + 1 = 2449 and sector 17 gives 16 ×
// 612 + 1 = 9793.
TEST(DefectFile, SavedAtEveryEndWithWhatThePassesAndTheEditorLeft)
{
    struct {
        const char* what;
        std::string disk;
        std::string keys;
        int status;
        std::vector<std::string> entries;
        bool incomplete; // an entry typed but not finished stays as a comment
    } const cases[] = {
        {"the verify's findings", SMALL + ",bad=3/1/5+7/0/17", "2", WAITING, {"3 1 2449", "7 0 9793"}, false},
        {"left from the main menu",
         SMALL + ",bad=3/1/5",
         "2{idle}{Esc}{Esc}",
         LEFT_BY_USER,
         {"3 1 2449"},
         false},
        {"a drive that stops answering",
         SMALL + ",bad=3/1/5,fault=verify:5/1/*:80",
         "2{idle}{Enter}",
         DRIVE_SILENT,
         {"3 1 2449"},
         false},
        {"an entry being typed", SMALL, "1{Enter}4{Enter}1{Enter}9{Enter}6{Enter}", WAITING, {"4 1 9"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saved = scratch_directory() + "/every-end.txt";
        // All cases share one path. Two neighbouring cases expect the same single entry, so
        // without this removal a run that saved nothing could pass on the file of the case before.
        std::remove(saved.c_str());
        const RunResult run = run_formatter({"--disk=" + c.disk, "--save-defects=" + saved}, c.keys);
        ASSERT_EQ(run.status, c.status) << run.stderr_text;
        const std::string text = read_file(saved);
        EXPECT_EQ(entries_of(text), c.entries) << text;
        // Compares presence with the flag, so the line must be there in the last case and absent
        // in the others. The dashes stand for the head and BFI not yet entered; entries_of skips
        // the line because it begins with '#'.
        EXPECT_EQ(text.find("# incomplete entry: 6 - -\n") != std::string::npos, c.incomplete) << text;
    }
}

TEST(DefectFile, ALineTheListCannotTakeEndsTheRun)
{
    struct {
        std::string text;
        std::string message; // after "formatter: --defects=PATH: "
    } const cases[] = {
        {"1 2\n", "line 1: expected three numbers, cylinder head bfi; found 2"},
        {"# fine\n1 2 3\n4 5 6 7\n", "line 3: expected three numbers, cylinder head bfi; found 4"},
        {"1,2,3\n", "line 1: expected three numbers, cylinder head bfi; found 1"},
        {"\n\n1 x 3\n", "line 3: head 'x' is not a decimal number"},
        {"-1 0 0\n", "line 1: cylinder '-1' is not a decimal number"},
        {"1 0 0x10\n", "line 1: BFI '0x10' is not a decimal number"},
        {"1 0 5\x01\x7f\n", "line 1: BFI '5\\x01\\x7F' is not a decimal number"},
        {std::string("1 0 5\0x\n", 8), "line 1: BFI '5\\x00x' is not a decimal number"},
        // Only the file's last byte ends it as DOS does.
        {"1 0 5\x1A\n", "line 1: BFI '5\\x1A' is not a decimal number"},
        {"65535 0 0\n", "line 1: cylinder 65535 is above 65534, the most the list holds"},
        {"0 0 99999999999999999999\n",
         "line 1: BFI 99999999999999999999 is above 65534, the most the list holds"},
        // A NUL anywhere is named, not cut short; a long word does not lengthen the line.
        {std::string("1 2\0 3\n", 7), "line 1: head '2\\x00' is not a decimal number"},
        {"0 0 " + std::string(5000, '7') + "\n",
         "line 1: BFI " + std::string(32, '7') + "... is above 65534, the most the list holds"},
        {"\n0 " + std::string(40, 'x') + " 0\n",
         "line 2: head '" + std::string(32, 'x') + "...' is not a decimal number"},
        // Beyond what sim:small allows: cylinders to 32, heads to 2, BFI to 17 × 613.
        {"1 1 1\n33 0 0\n", "line 2: cylinder 33 is above 32, the highest this drive allows"},
        {"# h\n0 3 0\n", "line 2: head 3 is above 2, the highest this drive allows"},
        {"0 0 10422\n", "line 1: BFI 10422 is above 10421, the highest this drive allows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write_file(c.text);
        const RunResult run = run_formatter({drive(SMALL)[0], "--defects=" + path}, "");
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.stderr_text, "formatter: --defects=" + path + ": " + c.message + "\n");
    }

    // The list holds 255 entries.
    std::string many;
    for (int entry = 0; entry < 256; ++entry) {
        many += "1 1 " + std::to_string(entry) + "\n";
    }
    const std::string path = write_file("# many\n" + many);
    const RunResult full = run_formatter({drive(SMALL)[0], "--defects=" + path}, "");
    EXPECT_EQ(full.status, 64);
    EXPECT_EQ(full.stderr_text,
              "formatter: --defects=" + path + ": line 257: more than 255 entries; the list holds 255\n");
    const RunResult fits = run_formatter(
        {drive(SMALL)[0], "--defects=" + write_file(many.substr(0, many.rfind("1 1 255")))}, "1{Enter}{Up}");
    EXPECT_EQ(fits.status, WAITING) << fits.stderr_text;
    EXPECT_EQ(list_row(fits.screen, 4), "1 1 254");

    const RunResult missing = run_formatter({drive(SMALL)[0], "--defects=/nonexistent/list"}, "");
    EXPECT_EQ(missing.status, 64);
    EXPECT_EQ(missing.stderr_text, "formatter: --defects=/nonexistent/list: No such file or directory\n");
}

} // namespace
