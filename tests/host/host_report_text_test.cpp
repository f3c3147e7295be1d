// The report's strings are UTF-8 whatever bytes they are given: a byte that is
// not part of a whole character is U+FFFD, with the exact bytes beside it;
// the bad-block file's numbers, from sectors to file-system blocks; and the
// report's times in UTC.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <unistd.h>

#include "host/outputs/private/bad_blocks.h"
#include "host/outputs/private/json_writer.h"
#include "host/outputs/private/run_facts.h"

namespace {

// The document {"k": text} as the writer makes it.
std::string written(const std::string& text)
{
    // mkdtemp fills in the X's in place, so this must be a writable array. Each call gets a new
    // folder, so no call meets a document left by an earlier one.
    char folder[] = "/tmp/report-text.XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/k.json";
    // The file and the writer are static and keep their state from one call to the next, so each
    // is assigned a fresh value before use.
    static host::OutputFile file;
    file = host::OutputFile{};
    EXPECT_EQ(host::output_open(file, "--report", path), "");
    static host::JsonOut out;
    out = host::JsonOut{};
    out.file = &file;
    host::json_begin_object(out);
    host::json_text(out, "k", text.data(), text.size());
    host::json_end_object(out);
    // The order matters: the writer is finished first, then the file it writes through, and only
    // then is the path read back.
    EXPECT_TRUE(host::json_finish(out));
    EXPECT_TRUE(host::output_finish(file));
    std::ifstream in(path, std::ios::binary);
    std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rmdir removes only an empty folder, so the document has to go first.
    std::remove(path.c_str());
    rmdir(folder);
    return document;
}

TEST(ReportText, ABytesMemberStandsBesideEveryStringThatIsNotUtf8)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown; // the string as written, between its quotes
        const char* hex;   // the KEY_bytes member; nullptr: none
    };
    // Each byte outside a whole character gets its own U+FFFD, not one per broken sequence: E2 82
    // C3 A9 gives two replacements and then the intact two-byte character. The hex member spells
    // the entire string, good bytes included, so "/" followed by C2 is 2fc2. Control characters
    // are valid UTF-8 and bring no hex member.
    const Case cases[] = {
        {"ASCII", "/d:1 /32", "/d:1 /32", nullptr},
        {"whole characters of 2, 3 and 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", nullptr},
        {"controls are escaped, not replaced", "a\tb\x7F", "a\\u0009b\\u007F", nullptr},
        {"a lead byte at the end", "/\xC2", "/\\uFFFD", "2fc2"},
        {"a stray continuation byte", "\x80x", "\\uFFFDx", "8078"},
        {"an overlong slash", "\xC0\xAF", "\\uFFFD\\uFFFD", "c0af"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "\\uFFFD\\uFFFD\\uFFFD", "e080af"},
        {"a surrogate", "\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD", "eda080"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD", "f4908080"},
        {"a cut character before a whole one", "\xE2\x82\xC3\xA9", "\\uFFFD\\uFFFD\xC3\xA9", "e282c3a9"},
        {"a Latin-1 path", "disk\xFF.img", "disk\\uFFFD.img", "6469736bff2e696d67"},
    };
    for (const Case& c : cases) {
        // The whole document is compared, layout included, so an unexpected k_bytes member fails a
        // case just as a missing one does.
        std::string expected = "{\n  \"k\": \"" + c.shown + "\"";
        if (c.hex)
            expected += ",\n  \"k_bytes\": \"" + std::string(c.hex) + "\"";
        expected += "\n}\n";
        EXPECT_EQ(written(c.bytes), expected) << c.what;
    }
}

TEST(ReportText, SectorsBecomeTheBlocksTheyTouchSortedAndUnique)
{
    struct Case {
        std::vector<uint32_t> lbas;
        unsigned block_size;
        std::vector<uint64_t> blocks;
    };
    // A sector is 512 bytes, so a 4096-byte block holds eight: sectors 0 and 7 fall in block 0, 8
    // and 15 in block 1, 16 in block 2. The largest 32-bit sector number, 4294967295, divided by 8
    // gives 536870911.
    const Case cases[] = {
        {{9, 3, 3}, 512, {3, 9}},
        {{15, 8, 7, 0, 16}, 4096, {0, 1, 2}},
        {{4294967295u}, 4096, {536870911}},
        {{1, 2, 3}, 1024, {0, 1}},
        {{}, 4096, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> lbas = c.lbas;
        // The extra element gives the empty list a real buffer too.
        std::vector<uint64_t> blocks(2 * lbas.size() + 1);
        size_t count = host::blocks_of_sectors(lbas.data(), lbas.size(), c.block_size, blocks.data());
        // Cutting the vector to the returned count lets one comparison check number, order and
        // uniqueness.
        blocks.resize(count);
        EXPECT_EQ(blocks, c.blocks) << c.block_size;
    }
}

TEST(ReportText, TimesAreUtcAcrossLeapDaysAndCenturies)
{
    struct Case {
        time_t seconds;
        long nanoseconds;
        const char* text;
    };
    // Fractions are cut to milliseconds, not rounded: 999999999 ns stays .999 and does not carry
    // into the next second. 2000 is a leap year and 2100 is not, so the last case is the final
    // second of that February.
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00.000Z"},
        {68169600, 999999999, "1972-02-29T00:00:00.999Z"},
        {951782400, 1000000, "2000-02-29T00:00:00.001Z"},
        {1798847999, 500000000, "2027-01-01T23:59:59.500Z"},
        {4107542399, 0, "2100-02-28T23:59:59.000Z"},
    };
    for (const Case& c : cases) {
        char text[host::UTC_TEXT_BYTES];
        host::utc_text(timespec{c.seconds, c.nanoseconds}, text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
