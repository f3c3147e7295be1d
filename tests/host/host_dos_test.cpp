// DOS memory as a program meets it: nothing to hand out until the program has
// shrunk itself, first fit from the pool, and DOS's error codes.
#include <gtest/gtest.h>

#include "host/pc/pc.h"
#include "tests/harness/harness.h"
#include "tests/support/test_machine.h"

namespace {

// What a DOS call left behind: ok is the carry flag inverted, and ax holds either the result or
// the error code, so a test has to look at ok to know which.
struct Answer {
    bool ok;
    uint16_t ax, bx;
};

// Loads ES and BX for every function, and the wrappers pass 0 for the one their call has no use
// for. Registers are built anew each time, so nothing carries over between calls except the
// machine's own memory state.
Answer call_dos(uint8_t function, uint16_t es, uint16_t bx)
{
    Registers regs = test_machine::call_registers(make_word(function, 0));
    regs.es = es;
    regs.bx = bx;
    dos_service(regs);
    return Answer{!regs.carry, regs.ax, regs.bx};
}

Answer allocate(uint16_t paragraphs)
{
    return call_dos(0x48, 0, paragraphs);
}
Answer release(uint16_t segment)
{
    return call_dos(0x49, segment, 0);
}
Answer resize(uint16_t segment, uint16_t paragraphs)
{
    return call_dos(0x4A, segment, paragraphs);
}

TEST(HostDos, NothingToAllocateUntilTheProgramShrinksItself)
{
    test_machine::start_with([](host::HostOptions& o) { o.dos_memory_kb = 64; });
    Answer before = allocate(0x10);
    EXPECT_FALSE(before.ok);
    EXPECT_EQ(before.ax, 0x0008);
    EXPECT_EQ(before.bx, 0x0000);

    EXPECT_TRUE(resize(host::PSP_SEGMENT, program_paragraphs()).ok);
    // 64 KB is 1000h paragraphs of 16 bytes, so this asks for one more than there is; the refusal
    // reports the largest size in BX, and asking for exactly that succeeds.
    Answer too_much = allocate(0x1001);
    EXPECT_FALSE(too_much.ok);
    EXPECT_EQ(too_much.ax, 0x0008);
    EXPECT_EQ(too_much.bx, 0x1000) << "64 KB free after the shrink";
    Answer all = allocate(0x1000);
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(all.ax, host::POOL_SEGMENT);
}

TEST(HostDos, BlocksAreFirstFitBackToBack)
{
    test_machine::start();
    ASSERT_TRUE(resize(host::PSP_SEGMENT, 0x0100).ok);
    // Blocks come from the pool at 1800h, not from right behind the program, which now ends at
    // 0800h + 0100h = 0900h. No paragraph lies between them: 1800h + 10h = 1810h, + 20h = 1830h, +
    // 8 = 1838h.
    EXPECT_EQ(allocate(0x10).ax, 0x1800);
    EXPECT_EQ(allocate(0x20).ax, 0x1810);
    EXPECT_EQ(allocate(0x08).ax, 0x1830);
    EXPECT_TRUE(release(0x1800).ok);
    EXPECT_EQ(allocate(0x11).ax, 0x1838) << "the freed gap is too small";
    EXPECT_EQ(allocate(0x10).ax, 0x1800) << "the first gap that fits";
}

TEST(HostDos, FreeAndResizeKnowOnlyBlocksHandedOut)
{
    // 1 KB is 40h paragraphs: two blocks of 10h leave 20h free behind the second, which can
    // therefore grow to 30h.
    test_machine::start_with([](host::HostOptions& o) { o.dos_memory_kb = 1; });
    ASSERT_TRUE(resize(host::PSP_SEGMENT, program_paragraphs()).ok);
    uint16_t first = allocate(0x10).ax;
    uint16_t second = allocate(0x10).ax;
    // An address inside a block does not name it; only its first segment does.
    Answer not_a_block = release(first + 1);
    EXPECT_FALSE(not_a_block.ok);
    EXPECT_EQ(not_a_block.ax, 0x0009);
    EXPECT_EQ(resize(0x1234, 1).ax, 0x0009);

    Answer grow_first = resize(first, 0x11);
    EXPECT_FALSE(grow_first.ok);
    EXPECT_EQ(grow_first.ax, 0x0008);
    // BX is the whole size the block could have, not the paragraphs that could be added.
    EXPECT_EQ(grow_first.bx, 0x10) << "up to the next block";
    EXPECT_TRUE(resize(second, 0x30).ok) << "to the end of the pool";
    EXPECT_EQ(resize(second, 0x31).bx, 0x30);
    EXPECT_TRUE(release(second).ok);
    EXPECT_EQ(release(second).ax, 0x0009) << "a block is freed once";
}

TEST(HostDos, RefusedResizeKeepsTheProgramOwningEverything)
{
    test_machine::start_with([](host::HostOptions& o) { o.refuse_resize = true; });
    Answer shrink = resize(host::PSP_SEGMENT, program_paragraphs());
    EXPECT_FALSE(shrink.ok);
    EXPECT_EQ(shrink.ax, 0x0008);
    // Even one paragraph is refused, because the failed shrink gave nothing back.
    EXPECT_FALSE(allocate(1).ok);
}

TEST(HostDos, PrefixHoldsTheTailAsDosBuildsIt)
{
    test_machine::start_with([](host::HostOptions& o) { o.command_tail = " /d:1,3 /32"; });
    uint16_t psp = program_segment_prefix();
    EXPECT_EQ(psp, 0x0800);
    // The length byte leaves out the closing carriage return, so the loop reads 12 bytes for a
    // count of 11.
    EXPECT_EQ(far_load8(psp, 0x80), 11);
    std::string tail;
    for (uint16_t i = 0; i < 12; ++i)
        tail += (char)far_load8(psp, (uint16_t)(0x81 + i));
    EXPECT_EQ(tail, " /d:1,3 /32\r");
}

TEST(HostDos, SetVectorWritesTheTable)
{
    test_machine::start();
    Registers regs = test_machine::call_registers(0x2523);
    regs.ds = 0x1234;
    regs.dx = 0x5678;
    dos_service(regs);
    // Each vector takes four bytes, offset first and then segment, so 23h is at 8Ch.
    EXPECT_EQ(far_load16(0, 0x23 * 4), 0x5678);
    EXPECT_EQ(far_load16(0, 0x23 * 4 + 2), 0x1234);
}

TEST(HostDos, ProgramSeesTheRefusalAndTheFailureCodes)
{
    RunResult refused = run_program("pc_probe", {"--refuse-resize"}, {"shrink", "alloc", "10h"});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.screen.trimmed_row(1).substr(0, 17), "shrink fail 0008 ");
    EXPECT_EQ(refused.screen.trimmed_row(2), "fail 0008 0000");
    Trace resizes = records_of(refused.trace, "int21", 0x4A);
    // Stops the test here on any other count, since the lines below index the first record.
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0].result("cf"), 1u);
    EXPECT_EQ(resizes[0].result("ax"), 8u);
}

} // namespace
