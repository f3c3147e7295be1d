// The PC's memory as the programs reach it: adapter bounds, real-mode
// addressing, the program's own objects at far addresses, the data area.
#include <gtest/gtest.h>

#include "host/disks/disks.h"
#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

// One far address to probe, and whether the machine under test has memory there.
struct Bound {
    uint16_t segment, offset;
    bool exists;
};

// Stores 5Ah at each address and reads it back. An address without memory must read FFh, which
// differs from the stored byte, so the two outcomes can't be confused. The machine must be started
// first, and the bytes probed are overwritten.
void expect_bounds(const Bound* bounds, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Bound& b = bounds[i];
        far_store8(b.segment, b.offset, 0x5A);
        uint8_t expected = b.exists ? 0x5A : 0xFF;
        EXPECT_EQ(far_load8(b.segment, b.offset), expected)
            << std::hex << b.segment << ":" << b.offset << (b.exists ? " should hold" : " should not exist");
    }
}

TEST(HostMemory, OnlyTheAdapterInUseHasTextMemory)
{
    // The colour adapter has 32 KB: B800:7FFF is linear BFFFFh, its last byte, and B800:8000 is
    // C0000h, just past it. 9FFF:000F is 9FFFFh, the last byte of conventional memory.
    const Bound colour[] = {{0xB800, 0x0000, true},  {0xB800, 0x0F9F, true},  {0xB800, 0x7FFF, true},
                            {0xB800, 0x8000, false}, {0xB000, 0x0000, false}, {0xA000, 0x0000, false},
                            {0x9FFF, 0x000F, true},  {0xC000, 0x0000, false}};
    test_machine::start();
    expect_bounds(colour, sizeof colour / sizeof colour[0]);

    // The monochrome adapter has 4 KB, so B000:0FFF is its last byte. The machine is started again
    // for it, and the colour addresses must then be gone.
    const Bound mono[] = {{0xB000, 0x0000, true},
                          {0xB000, 0x0FFF, true},
                          {0xB000, 0x1000, false},
                          {0xB800, 0x0000, false},
                          {0xB800, 0x7FFF, false}};
    test_machine::start_with([](host::HostOptions& o) { o.mono = true; });
    expect_bounds(mono, sizeof mono / sizeof mono[0]);
    EXPECT_EQ(host::video_segment_in_use(), 0xB000);
}

TEST(HostMemory, RomIgnoresStores)
{
    test_machine::start();
    uint8_t before = far_load8(0xF000, 0x1234);
    // The complement differs from the old byte in each bit, so a store that got through would show
    // whatever the ROM holds here.
    far_store8(0xF000, 0x1234, (uint8_t)~before);
    EXPECT_EQ(far_load8(0xF000, 0x1234), before);
}

TEST(HostMemory, RealModeAddressesWrapAtOneMegabyteAndWordsWithinTheirSegment)
{
    test_machine::start();
    far_store8(0xFFFF, 0x0010, 0xA5); // linear 100000h is 0
    EXPECT_EQ(far_load8(0x0000, 0x0000), 0xA5);
    far_store8(0x2000, 0x0000, 0x34);
    // The word at offset FFFFh takes its high byte from offset 0 of the same segment, not from
    // linear 30000h: 12h is the low byte and 34h the high one, giving 3412h.
    far_store8(0x2000, 0xFFFF, 0x12);
    EXPECT_EQ(far_load16(0x2000, 0xFFFF), 0x3412);
    far_store16(0x3000, 0xFFFF, 0xBEEF);
    EXPECT_EQ(far_load8(0x3000, 0x0000), 0xBE);
}

TEST(HostMemory, ProgramObjectsGetStableFarAddressesInsideTheImage)
{
    test_machine::start();
    static uint8_t table[34];
    static uint8_t other[10];
    FarPointer first = far_address(table, sizeof table);
    FarPointer again = far_address(table, sizeof table);
    // An address within an object already placed must resolve into that object, 4 bytes in, rather
    // than get a place of its own.
    FarPointer inside = far_address(table + 4, 8);
    FarPointer second = far_address(other, sizeof other);
    EXPECT_EQ(first.segment, host::PSP_SEGMENT);
    EXPECT_EQ(again.offset, first.offset);
    EXPECT_EQ(inside.offset, first.offset + 4);
    // Only overlap is ruled out; a gap between the two objects is allowed.
    EXPECT_GE(second.offset, first.offset + sizeof table);
    EXPECT_GE(first.offset, 0x100) << "the prefix is not the program's data";

    // Loads, stores and a service's view all reach the object itself.
    table[3] = 0x77;
    EXPECT_EQ(far_load8(first.segment, (uint16_t)(first.offset + 3)), 0x77);
    far_store8(second.segment, (uint16_t)(second.offset + 9), 0x42);
    EXPECT_EQ(other[9], 0x42);
    // Comparing pointers, not contents, shows that the span is the object itself and not a copy.
    EXPECT_EQ(host::memory_span(host::linear(first.segment, first.offset), sizeof table), table);
    EXPECT_EQ(host::resolve_object(inside, 8), table + 4);
    EXPECT_EQ(host::memory_span(host::linear(first.segment, first.offset), sizeof table + 1), nullptr)
        << "a span may not run past the object";
}

TEST(HostMemory, SpansCoverOnePieceOfMemoryOnly)
{
    test_machine::start();
    EXPECT_NE(host::memory_span(0x18000, 0x10000), nullptr); // a pool block
    EXPECT_NE(host::memory_span(0xB8000, 0x8000), nullptr);
    EXPECT_EQ(host::memory_span(0xB8000, 0x8001), nullptr);
    // The span would end at A0010h, 10h bytes past the end of conventional memory at A0000h.
    EXPECT_EQ(host::memory_span(0x9FFF0, 0x20), nullptr); // runs out of conventional memory
    EXPECT_EQ(host::memory_span(0xF0000, 0x10), nullptr); // the ROM takes no transfers
    EXPECT_EQ(host::memory_span(0xFFFF0, 0x20), nullptr);
}

void handler_one() {}
void handler_two() {}

TEST(HostMemory, HandlersGetEntryPointsTheVectorsCanHold)
{
    test_machine::start();
    FarPointer one = far_code_address(handler_one);
    FarPointer two = far_code_address(handler_two);
    EXPECT_EQ(far_code_address(handler_one).offset, one.offset);
    EXPECT_NE(one.offset, two.offset);
    EXPECT_EQ(host::resolve_handler(one), handler_one);
    EXPECT_EQ(host::resolve_handler(two), handler_two);
    // Only the exact entry point resolves; one byte further on is no handler. FarPointer takes its
    // offset first, then its segment.
    EXPECT_EQ(host::resolve_handler(FarPointer{(uint16_t)(one.offset + 1), one.segment}), nullptr);
}

TEST(HostMemory, DataAreaTickCountIsLiveAndWritable)
{
    test_machine::start();
    // A tick is 65536 timer clocks, so this moment lies 10 clocks after the third tick.
    host::wait_until(3 * 65536 + 10);
    EXPECT_EQ(far_load16(0x0040, 0x006C), 3);
    // 0000:046E and 0040:006E are the same linear address, the high word of the tick count.
    EXPECT_EQ(far_load16(0x0000, 0x046E), 0);
    far_store16(0x0040, 0x006C, 0x1000);
    EXPECT_EQ(far_load16(0x0040, 0x006C), 0x1000);
    // The time is counted from the machine's start, not from now: ticks 4 and 5 pass in between,
    // so the count set to 1000h becomes 1002h.
    host::wait_until(5 * 65536);
    EXPECT_EQ(far_load16(0x0040, 0x006C), 0x1002);
}

TEST(HostMemory, TraceShowsVectorWritesAndDataAreaBytesButNotTheTickCount)
{
    test_machine::TraceFile file;
    test_machine::start_with([&](host::HostOptions& o) { o.trace_path = file.path; });
    // Vector 41h lies at 0000:0104, offset word first and segment word second. The two stores must
    // come out as one trace line with the whole address.
    far_store16(0x0000, 0x41 * 4, 0x0010);
    far_store16(0x0000, 0x41 * 4 + 2, 0x1234);
    far_load8(0x0040, 0x0075);
    far_load16(0x0040, 0x006C);
    // Finishing the trace adds its `end 0` line, so the text is compared only after this.
    std::string trace = file.finish();
    EXPECT_EQ(trace, "0 vec 41 <- 1234:0010\n0 bda 0075 -> 00\n0 end 0\n");
}

TEST(HostMemory, DiskCountInTheDataAreaIsTheMachines)
{
    test_machine::start_with([](host::HostOptions& o) { o.no_disk = false; });
    EXPECT_EQ(far_load8(0x0040, 0x0075), host::fixed_disk_count());
    EXPECT_EQ(far_load8(0x0040, 0x0075), 2) << "the built-in machine has two drives";
}

} // namespace
