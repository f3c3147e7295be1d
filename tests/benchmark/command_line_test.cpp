// The option grammar, one tail per row.
#include <gtest/gtest.h>

#include <string>

#include "benchmark/command_line.h"
#include "benchmark/state.h"

namespace {

// Held at file scope because tail_char gets nothing but an index; each test sets it before calling
// read_options.
std::string tail_text;

// Hands read_options one character at a time. An index past the end yields 0, which is not a
// carriage return, so running off the text never looks like a proper end of the tail.
uint8_t tail_char(uint8_t index)
{
    return index < tail_text.size() ? (uint8_t)tail_text[index] : 0;
}

// One tail with the outcome and state it must leave. Rows that are refused or ask for help leave
// the numbers at 0, and the test does not compare them.
struct GrammarCase {
    const char* tail; // without the carriage return
    CommandLineOutcome outcome;
    // Not given for a tail that is refused or asks for help.
    uint8_t first_unit = 0;
    uint8_t second_unit = 0;
    // Counts second drives given after a comma that differ from the first: " /d:1,3,4" gives 2 and
    // keeps the last, while " /d:2,2" gives 0 and falls back to the next drive, 0x82.
    uint8_t explicit_pairs = 0;
    // Twice the block size in the option: " /32" gives 64.
    uint8_t sectors = 0;
    uint16_t reads = 0;
};

// Order matters: a size is accepted after /d: but refused before it. An unknown size such as /3
// keeps the default of 128 sectors, and /257 acts as /1, as 257 modulo 256 is 1. A request for
// help wins over bad text after it, as in " /d:1 /? /zz".
const GrammarCase grammar_cases[] = {
    {"", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {"    ", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" /32", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 64, 50},
    {" /16", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 32, 100},
    {" /8", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 16, 150},
    {" /4", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 8, 200},
    {" /2", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 4, 300},
    {" /1", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 2, 400},
    {" /64", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" /32 /d:2", OPTIONS_MALFORMED},
    {" /d:2 /32", OPTIONS_ACCEPTED, 0x81, 0x82, 0, 64, 50},
    {" /32d:2", OPTIONS_ACCEPTED, 0x81, 0x82, 0, 128, 25},
    {" /3", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" /", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" /0", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" /257", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 2, 400},
    {" /?", OPTIONS_HELP},
    {" /? -x", OPTIONS_HELP},
    {" /d:1 /? /zz", OPTIONS_HELP},
    {" /3?", OPTIONS_MALFORMED},
    {" /d:0", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" /D:3", OPTIONS_ACCEPTED, 0x82, 0x83, 0, 128, 25},
    {" /d:12", OPTIONS_MALFORMED},
    {" /d:", OPTIONS_MALFORMED},
    {" /d2", OPTIONS_MALFORMED},
    {" /dx:2", OPTIONS_MALFORMED},
    {" /x", OPTIONS_MALFORMED},
    {" /d:1,3", OPTIONS_ACCEPTED, 0x80, 0x82, 1, 128, 25},
    {" /d:2,2", OPTIONS_ACCEPTED, 0x81, 0x82, 0, 128, 25},
    {" ,3 /d:2", OPTIONS_ACCEPTED, 0x81, 0x82, 1, 128, 25},
    {" /d:1,3,4", OPTIONS_ACCEPTED, 0x80, 0x83, 2, 128, 25},
    {" ,1", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" ,0", OPTIONS_ACCEPTED, 0x80, 0x81, 0, 128, 25},
    {" ,", OPTIONS_MALFORMED},
    {" ,x", OPTIONS_MALFORMED},
    {" /d:1,3 /8", OPTIONS_ACCEPTED, 0x80, 0x82, 1, 16, 150},
    {"\t/32", OPTIONS_MALFORMED},
    {" -32", OPTIONS_MALFORMED},
    {" /d:1\t", OPTIONS_MALFORMED},
    {" /d:1 -", OPTIONS_MALFORMED},
    {" x", OPTIONS_MALFORMED},
};

TEST(CommandLine, GrammarTable)
{
    for (const GrammarCase& c : grammar_cases) {
        SCOPED_TRACE(std::string("tail \"") + c.tail + "\"");
        // The state is global, so without this a row would start from the drives and block size of
        // the row before.
        reset_benchmark_state();
        tail_text = std::string(c.tail) + "\r";
        // A wrong outcome ends the whole test here, since the fields below would mean nothing; a
        // wrong field lets the remaining rows run.
        ASSERT_EQ(read_options(tail_char), c.outcome);
        if (c.outcome != OPTIONS_ACCEPTED)
            continue;
        const BenchmarkState& s = benchmark_state;
        EXPECT_EQ(s.first_bios_drive, c.first_unit);
        EXPECT_EQ(s.second_bios_drive, c.second_unit);
        // The index counts from 0 where BIOS units count from 0x80, so 0x82 goes with index 2.
        EXPECT_EQ(s.first_drive_index, c.first_unit - 0x80);
        EXPECT_EQ(s.second_drive_index, c.second_unit - 0x80);
        EXPECT_EQ(s.explicit_pair_count, c.explicit_pairs);
        EXPECT_EQ(s.sectors_per_block, c.sectors);
        EXPECT_EQ(s.reads_per_test, c.reads);
        // The selected table row must agree with the size copied into the state.
        EXPECT_EQ(block_row().sectors_per_block, c.sectors);
    }
}

TEST(CommandLine, StopsAtTheCarriageReturn)
{
    reset_benchmark_state();
    // Both "-" and "/x" are refused in the table above, so acceptance shows that nothing after the
    // carriage return was parsed.
    tail_text = std::string(" /d:2\r-garbage /x");
    EXPECT_EQ(read_options(tail_char), OPTIONS_ACCEPTED);
    EXPECT_EQ(benchmark_state.first_bios_drive, 0x81);
}

TEST(CommandLine, TailWithoutCarriageReturnEndsAtTheEndOfItsArea)
{
    reset_benchmark_state();
    // From index 127 on tail_char returns 0, so the parser has to stop without ever meeting a
    // carriage return.
    tail_text = std::string(127, ' '); // never a carriage return
    EXPECT_EQ(read_options(tail_char), OPTIONS_ACCEPTED);
}

} // namespace
