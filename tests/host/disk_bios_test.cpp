// Int 13h on a simulated drive and on an image: the same BIOS over both back ends.
#include "tests/host/disk_support.h"

namespace {

using namespace disk_test;

// Checks the int 13h fixed-disk BIOS by issuing calls and comparing status, sector count, elapsed
// time, buffer contents and machine memory with expected values. The fixture runs each of its
// tests once on a simulated drive and once on an image file, both 32 x 2 x 17; a separate suite
// covers the built-in machine. Data goes through one shared transfer buffer: a test fills it,
// calls, refills it with another pattern and reads back, so the order of these steps matters.
// Starting the disks again inside a test changes the drive's options, and faults with a limit are
// used up call by call.
constexpr uint8_t UNIT = 0x80;

// A small drive, 32 cylinders of 2 heads of 17 sectors, as either back end.
struct Backend {
    // Also becomes the suffix of the generated test names, so it must be unique and made of
    // characters GoogleTest allows there: letters, digits and underscores. The pointer is not
    // owned; string literals satisfy that.
    const char* name;
    bool image;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const Backend& backend, std::ostream* out)
{
    *out << backend.name;
}

class BiosDisk : public ::testing::TestWithParam<Backend> {
  protected:
    // The braces make an empty option string, so a test begins on a plain writable drive. A test
    // that needs options calls start again from its body.
    void SetUp() override { start({}); }

    // The options are appended straight to the drive description, so a non-empty string must begin
    // with its own comma, as ",ro" does.
    void start(const std::string& options)
    {
        if (GetParam().image) {
            if (!file) {
                // Made once per test and kept when start is called again, so a restart with other
                // options reuses the same image. Its 32 * 2 * 17 = 1088 sectors, LBA 0 to 1087,
                // leave out the diagnostic cylinder.
                file.reset(new TempImage(32 * 2 * 17));
            }
            start_disks({"image:" + file->path + ",geometry=32x2x17" + options});
        } else {
            start_disks({"sim:small" + options});
        }
    }

    // Null on the simulated drive, so a test must look at GetParam().image before it touches the
    // file.
    std::unique_ptr<TempImage> file;
};

INSTANTIATE_TEST_SUITE_P(Backends, BiosDisk, ::testing::Values(Backend{"sim", false}, Backend{"image", true}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return info.param.name; });

TEST_P(BiosDisk, WritesAndReadsBackAcrossHeadsAndCylinders)
{
    // 40 sectors from cylinder 0, head 1, sector 10 run on to cylinder 2, head 1, sector 15.
    mark_buffer(40, 3);
    // The start is LBA (0 * 2 + 1) * 17 + 9 = 26. The run crosses from head 1 of cylinder 0 to
    // cylinder 1 and there from head 0 to head 1, so both carries of the address are exercised.
    Call write = call(DISK_WRITE, UNIT, 0, 1, 10, 40);
    ASSERT_FALSE(write.failed()) << std::hex << (int)write.status();
    EXPECT_EQ(write.count(), 40);
    EXPECT_GT(write.dt, 0u);

    // Spoils the buffer first, so that marks found after the read must have come from the disk and
    // are not left over from the write.
    fill_buffer(0xEE, 40 * 512);
    Call read = call(DISK_READ, UNIT, 0, 1, 10, 40);
    ASSERT_FALSE(read.failed());
    EXPECT_EQ(read.count(), 40);
    EXPECT_TRUE(buffer_marked(40, 3));

    // The same sectors addressed in the middle: cylinder 1, head 1, sector 1 is the 25th.
    fill_buffer(0xEE, 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 1, 1, 1, 1).failed());
    // This sector is LBA (1 * 2 + 1) * 17 = 51, which is 51 - 26 = 25 sectors after the start of
    // the run; the marks are therefore compared from index 25.
    EXPECT_TRUE(buffer_marked(1, 3, 0, 25));

    // Sectors never written read as zeros.
    fill_buffer(0xEE, 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 20, 0, 1, 1).failed());
    EXPECT_TRUE(buffer_all(0, 512));

    if (GetParam().image) {
        // Cylinder 0, head 1, sector 10 is the file's 27th sector.
        std::vector<uint8_t> bytes = file->sector(26);
        ASSERT_EQ(bytes.size(), 512u);
        EXPECT_EQ(bytes[0], 3);
        EXPECT_EQ(bytes[1], 4);
    }
}

TEST_P(BiosDisk, BufferOffsetWrapsWithinItsSegment)
{
    // Two sectors from offset FF00h: the last 256 bytes of the segment, then its start.
    mark_buffer(2, 9);
    // A copy is needed because the pieces are put back into the same segment: the 768 bytes stored
    // at its start would otherwise overwrite marks still to be moved.
    std::vector<uint8_t> marked(buffer(1024), buffer(1024) + 1024);
    uint8_t* top = buffer(256, 0xFF00);
    // From FF00h to the end of the segment there are 10000h - FF00h = 256 bytes, so the other 768
    // of the 1024 belong at offset 0. A transfer that carried into the next segment would write
    // the wrong bytes to disk.
    std::copy(marked.begin(), marked.begin() + 256, top);
    std::copy(marked.begin() + 256, marked.end(), buffer(768));
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 3, 0, 1, 2, 0xFF00).failed());
    fill_buffer(0, 1024);
    // Reads to offset 0, where nothing wraps, so the marks come back in one piece if the write
    // gathered both parts in order.
    ASSERT_FALSE(call(DISK_READ, UNIT, 3, 0, 1, 2, 0).failed());
    EXPECT_TRUE(buffer_marked(2, 9));
}

// A call at an address and what it must answer: its status and, for a transfer
// or verify, the sectors it moved.
struct AddressCase {
    uint8_t function;
    uint16_t cylinder;
    uint8_t head;
    uint8_t sector;
    uint8_t count;
    uint8_t status;
    // Compared for reads, writes and verifies; in rows for seek and format the value is not looked
    // at.
    uint8_t done;

    std::string where() const
    {
        return "function " + std::to_string(function) + " at " + std::to_string(cylinder) + "/" +
               std::to_string(head) + "/" + std::to_string(sector);
    }
};

TEST_P(BiosDisk, AddressesOutsideTheDriveFailWithSectorNotFound)
{
    // The diagnostic cylinder is number 32, one past the last ordinary one, with 34 sectors of its
    // own. From 32/1/16 two sectors remain, 16 and 17, so a count of 3 moves 2 and then fails with
    // 04h.
    const AddressCase cases[] = {
        {DISK_READ, 32, 1, 17, 1, 0x00, 1},   // the diagnostic cylinder
        {DISK_WRITE, 32, 0, 1, 34, 0x00, 34}, // all of it
        {DISK_VERIFY, 32, 0, 1, 34, 0x00, 34},
        {DISK_READ, 32, 1, 16, 3, 0x04, 2}, // runs off its end
        {DISK_READ, 33, 0, 1, 1, 0x04, 0},  // beyond it
        {DISK_VERIFY, 0, 2, 1, 1, 0x04, 0}, // no such head
        {DISK_READ, 0, 0, 18, 1, 0x04, 0},  // no such sector
        {DISK_READ, 0, 0, 0, 1, 0x04, 0},
        {DISK_SEEK, 32, 1, 1, 0, 0x00, 0},
        {DISK_SEEK, 33, 0, 1, 0, 0x04, 0},
        {DISK_FORMAT_TRACK, 32, 1, 1, 17, 0x00, 17},
        {DISK_FORMAT_TRACK, 40, 0, 1, 17, 0x04, 17},
    };
    for (const AddressCase& c : cases) {
        // The zeros also serve the format rows as a table in which no sector is flagged bad.
        fill_buffer(0, 512);
        Call result = call(c.function, UNIT, c.cylinder, c.head, c.sector, c.count);
        std::string where = c.where();
        EXPECT_EQ(result.failed(), c.status != 0) << where;
        EXPECT_EQ(result.status(), c.status) << where;
        // Relies on the numbers of read, write and verify being no higher than DISK_VERIFY, while
        // seek and format lie above it.
        if (c.function <= DISK_VERIFY) {
            EXPECT_EQ(result.count(), c.done) << where;
        }
    }
    if (GetParam().image) {
        // The diagnostic cylinder is kept in memory, not in the file.
        EXPECT_EQ(file->sector(32 * 2 * 17).size(), 0u);
    }
}

TEST_P(BiosDisk, ABiosThatReportsEveryCylinderRefusesTheCylinderPastThemWithBadFunction)
{
    start(",every-cylinder");
    const AddressCase cases[] = {
        {DISK_READ, 31, 1, 17, 1, 0x00, 1}, // the last cylinder it reports
        {DISK_READ, 32, 0, 1, 1, 0x01, 0},  // no diagnostic cylinder
        {DISK_WRITE, 32, 0, 1, 1, 0x01, 0},
        {DISK_VERIFY, 32, 1, 1, 17, 0x01, 0},
        {DISK_VERIFY, 33, 0, 1, 1, 0x01, 0},
        {DISK_SEEK, 32, 0, 1, 0, 0x01, 0},
        {DISK_FORMAT_TRACK, 32, 0, 1, 17, 0x01, 0},
        {DISK_READ, 31, 1, 16, 3, 0x04, 2}, // a run off the last cylinder stops at its end
        {DISK_VERIFY, 0, 2, 1, 1, 0x04, 0}, // no such head, as before
    };
    for (const AddressCase& c : cases) {
        fill_buffer(0, 512);
        Call result = call(c.function, UNIT, c.cylinder, c.head, c.sector, c.count);
        std::string where = c.where();
        EXPECT_EQ(result.status(), c.status) << where;
        if (c.function <= DISK_VERIFY) {
            EXPECT_EQ(result.count(), c.done) << where;
        }
    }
}

TEST_P(BiosDisk, ReadsIntoVideoMemoryLandThere)
{
    // Through a buffer of the host's, then byte by byte: the terminal may be
    // drawing from the adapter's memory meanwhile.
    mark_buffer(2, 4);
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 2, 1, 3, 2).failed());
    std::vector<uint8_t> marked(buffer(1024), buffer(1024) + 1024);
    // B800h is the segment of the colour adapter's memory, so offset 0 is linear address B8000h,
    // where the loop below looks for the bytes.
    Call read = call(DISK_READ, UNIT, 2, 1, 3, 2, 0, 0xB800);
    ASSERT_FALSE(read.failed());
    EXPECT_EQ(read.count(), 2);
    for (uint32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(host::peek8(0xB8000 + i), marked[i]) << i;
    }
    // From B800:7F00 only 256 bytes remain before the 32 KB window ends at offset 8000h, so a
    // 512-byte sector cannot fit and the call answers 09h.
    EXPECT_EQ(call(DISK_READ, UNIT, 2, 1, 3, 1, 0x7F00, 0xB800).status(), 0x09) << "past the adapter's end";
}

TEST_P(BiosDisk, DiagnosticCylinderKeepsItsData)
{
    mark_buffer(3, 1);
    // Sectors 15, 16 and 17 of head 1 are the last three of the diagnostic cylinder.
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 32, 1, 15, 3).failed());
    fill_buffer(0, 3 * 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 32, 1, 15, 3).failed());
    EXPECT_TRUE(buffer_marked(3, 1));
    // A run from the last cylinder into the diagnostic one.
    mark_buffer(4, 2);
    // Covers 31/1/16 and 31/1/17, then 32/0/1 and 32/0/2. On an image one call is thus split
    // between the file and the memory that holds the diagnostic cylinder.
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 31, 1, 16, 4).failed());
    fill_buffer(0, 4 * 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 31, 1, 16, 4).failed());
    EXPECT_TRUE(buffer_marked(4, 2));
}

TEST_P(BiosDisk, UnknownFunctionsUnitsAndCountsFailWithBadFunction)
{
    struct Case {
        uint8_t function;
        uint8_t unit;
        uint8_t count;
    };
    // Each row has one thing wrong: an unknown function, a unit that is not there, a transfer
    // count of zero, or the maker's geometry call on a drive started without the family option.
    const Case cases[] = {
        {0x00, UNIT, 1},      {0x01, UNIT, 1},
        {0x15, UNIT, 1},      {0x41, UNIT, 1},
        {0xDC, UNIT, 1},      {DISK_READ, 0x81, 1},
        {DISK_READ, 0x00, 1}, {DISK_SEEK, 0x7F, 0},
        {DISK_READ, UNIT, 0}, {DISK_VENDOR_GEOMETRY, UNIT, 0}, // not of the family
    };
    for (const Case& c : cases) {
        Call result = call(c.function, c.unit, 0, 0, 1, c.count);
        EXPECT_TRUE(result.failed()) << (int)c.function << " unit " << (int)c.unit;
        EXPECT_EQ(result.status(), 0x01) << (int)c.function << " unit " << (int)c.unit;
    }
    Call identify = call(DISK_VENDOR_IDENTIFY, VENDOR_IDENTIFY_UNIT, 0, 0, 0, 0);
    EXPECT_TRUE(identify.failed()) << "no drive of the family, no extended BIOS";
}

TEST_P(BiosDisk, ReadOnlyDriveRefusesWritesAndFormats)
{
    start(",ro");
    EXPECT_EQ(call(DISK_WRITE, UNIT, 0, 0, 1, 1).status(), 0x03);
    EXPECT_EQ(call(DISK_FORMAT_TRACK, UNIT, 0, 0, 1, 17).status(), 0x03);
    EXPECT_FALSE(call(DISK_READ, UNIT, 0, 0, 1, 1).failed());
    EXPECT_FALSE(call(DISK_VERIFY, UNIT, 0, 0, 1, 17).failed());
}

TEST_P(BiosDisk, BadSectorsFailReadsAndVerifiesAfterTheGoodOnes)
{
    // Bad sectors are given as cylinder/head/sector and joined by a plus sign. Unlike a fault,
    // they let the sectors before them through and are not used up by a failing call.
    start(",bad=5/1/6+7/0/1");
    mark_buffer(17, 4);
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 5, 1, 1, 17).failed()) << "writes are not refused";
    fill_buffer(0, 17 * 512);
    Call read = call(DISK_READ, UNIT, 5, 1, 1, 17);
    EXPECT_TRUE(read.failed());
    EXPECT_EQ(read.status(), 0x10);
    // Sectors 1 to 5 come before bad sector 6, so the count is 5, and the buffer stays untouched
    // from byte 5 * 512 = 2560 on.
    EXPECT_EQ(read.count(), 5);
    EXPECT_TRUE(buffer_marked(5, 4)) << "the sectors before the bad one are transferred";
    EXPECT_TRUE(buffer_all(0, 512, 5 * 512)) << "the bad one is not";
    Call verify = call(DISK_VERIFY, UNIT, 5, 1, 6, 1);
    EXPECT_EQ(verify.status(), 0x10);
    EXPECT_EQ(verify.count(), 0);
    EXPECT_FALSE(call(DISK_READ, UNIT, 5, 1, 7, 11).failed()) << "the sectors after it read";
    // A run from the cylinder before reaches the bad first sector of cylinder 7.
    Call run = call(DISK_VERIFY, UNIT, 6, 1, 17, 2);
    EXPECT_EQ(run.status(), 0x10);
    EXPECT_EQ(run.count(), 1);
}

// A format-track table of `sectors` pairs, sectors in order, with `bad` flagged.
void put_format_table(uint8_t sectors, std::initializer_list<uint8_t> bad)
{
    // The table goes into the shared transfer buffer and overwrites data marked there, so a test
    // must write that data to disk before it calls this.
    uint8_t* table = buffer(512);
    std::fill(table, table + 512, 0);
    for (uint8_t s = 1; s <= sectors; ++s) {
        // Each pair is a flag byte and a sector number: sector 3 has its flag at byte 4 and its
        // number at byte 5. The numbers in the bad list must start from 1, since 0 would index
        // before the table.
        table[2 * (s - 1)] = 0;
        table[2 * (s - 1) + 1] = s;
    }
    for (uint8_t s : bad) {
        table[2 * (s - 1)] = 0x80;
    }
}

TEST_P(BiosDisk, FormatFlagsSectorsBadUntilFormattedAgain)
{
    mark_buffer(34, 6);
    // The 34 sectors fill both tracks of cylinder 9, so that formatting head 1 can be shown to
    // leave head 0 alone.
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 9, 0, 1, 34).failed());
    put_format_table(17, {3});
    Call format = call(DISK_FORMAT_TRACK, UNIT, 9, 1, 1, 17);
    ASSERT_FALSE(format.failed());
    EXPECT_GT(format.dt, 0u);

    Call read = call(DISK_READ, UNIT, 9, 1, 1, 17);
    EXPECT_EQ(read.status(), 0x0A);
    // Sector 3 is flagged, so sectors 1 and 2 are delivered before the read stops. The status is
    // 0Ah for a sector flagged by a format, against 10h for one set up as bad in the options.
    EXPECT_EQ(read.count(), 2);
    EXPECT_TRUE(buffer_all(0, 2 * 512)) << "the format erased the track";
    EXPECT_EQ(call(DISK_VERIFY, UNIT, 9, 1, 3, 1).status(), 0x0A);
    EXPECT_FALSE(call(DISK_VERIFY, UNIT, 9, 1, 4, 14).failed());
    // The other head's track keeps its flags and its data.
    ASSERT_FALSE(call(DISK_READ, UNIT, 9, 0, 1, 17).failed());
    EXPECT_TRUE(buffer_marked(17, 6));

    // A table without flags clears the earlier one, after which the whole track verifies again.
    put_format_table(17, {});
    ASSERT_FALSE(call(DISK_FORMAT_TRACK, UNIT, 9, 1, 1, 17).failed());
    EXPECT_FALSE(call(DISK_VERIFY, UNIT, 9, 1, 1, 17).failed());
    if (GetParam().image) {
        // Sector 9 * 34 + 17 = 323 is cylinder 9, head 1, sector 1, the first one on the formatted
        // track.
        EXPECT_EQ(file->sector(9 * 34 + 17), std::vector<uint8_t>(512, 0)) << "erased in the file";
    }
}

TEST_P(BiosDisk, ParametersReportTheBiosGeometry)
{
    Call p = call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0);
    ASSERT_FALSE(p.failed());
    EXPECT_EQ(high_byte(p.regs.cx), 31); // highest cylinder
    // CL also carries bits 8 and 9 of the cylinder in its top two bits. The highest cylinder, 31,
    // leaves them clear, so the byte can be compared with 17 directly.
    EXPECT_EQ(low_byte(p.regs.cx), 17);
    EXPECT_EQ(high_byte(p.regs.dx), 1); // highest head
    EXPECT_EQ(low_byte(p.regs.dx), 1);  // fixed disks
    Call missing = call(DISK_GET_PARAMETERS, 0x81, 0, 0, 0, 0);
    EXPECT_TRUE(missing.failed());
    EXPECT_EQ(missing.status(), 0x01);
    EXPECT_EQ(low_byte(missing.regs.dx), 1) << "the count comes back on failure too";
}

// Writes an AT parameter table at 0000:0600 and points the unit's vector at it.
void install_table(uint8_t unit, uint16_t cylinders, uint8_t heads, uint8_t sectors)
{
    // Gives each unit its own 16 bytes: 0600h for unit 80h and 0610h for 81h. The drive does not
    // change yet; the BIOS takes the table up when DISK_INIT_PARAMETERS is called.
    const uint32_t at = 0x600 + (unit - 0x80) * 16;
    for (uint32_t i = 0; i < 16; ++i) {
        host::poke8(at + i, 0);
    }
    host::poke16(at, cylinders);
    host::poke8(at + 2, heads);
    // In an AT table this word is the cylinder where write precompensation starts, with FFFFh for
    // none, and the word at offset 12 is the landing zone.
    host::poke16(at + 5, 0xFFFF);
    host::poke16(at + 12, cylinders);
    host::poke8(at + 14, sectors);
    // An interrupt vector takes four bytes, offset before segment. The segment can be 0 because
    // the tables lie in the first 64 KB.
    uint32_t vector = unit == 0x80 ? 0x41 * 4 : 0x46 * 4;
    host::poke16(vector, (uint16_t)at);
    host::poke16(vector + 2, 0);
}

TEST_P(BiosDisk, InitialiseReAddressesTheDriveThroughItsVectorAndBack)
{
    // Both halves are saved before install_table overwrites the vector, so the BIOS's own table
    // can be selected again at the end.
    const uint32_t rom_vector_offset = host::peek16(0x41 * 4);
    const uint16_t rom_vector_segment = host::peek16(0x41 * 4 + 2);
    // Native cylinder 11, head 1, sector 1 is LBA 391.
    mark_buffer(1, 8);
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 11, 1, 1, 1).failed());

    install_table(UNIT, 10, 4, 17);
    ASSERT_FALSE(call(DISK_INIT_PARAMETERS, UNIT, 0, 0, 0, 0).failed());
    Call p = call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0);
    EXPECT_EQ(high_byte(p.regs.cx), 9);
    EXPECT_EQ(high_byte(p.regs.dx), 3);
    fill_buffer(0, 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 5, 3, 1, 1).failed()) << "(5 * 4 + 3) * 17 = 391";
    EXPECT_TRUE(buffer_marked(1, 8));
    // The spare cylinder follows the table and not the medium: with 10 cylinders it is number 10,
    // although the drive itself has sectors far beyond it.
    EXPECT_FALSE(call(DISK_VERIFY, UNIT, 10, 3, 17, 1).failed()) << "the table's diagnostic cylinder";
    EXPECT_EQ(call(DISK_VERIFY, UNIT, 11, 0, 1, 1).status(), 0x04);

    // A table larger than the medium: what lies beyond it is not found.
    install_table(UNIT, 100, 4, 17);
    ASSERT_FALSE(call(DISK_INIT_PARAMETERS, UNIT, 0, 0, 0, 0).failed());
    // Cylinder 16 starts at 16 * 4 * 17 = 1088, below the medium's 1122 sectors; cylinder 17
    // starts at 1156, which is past them.
    EXPECT_FALSE(call(DISK_VERIFY, UNIT, 16, 0, 1, 1).failed()) << "LBA 1088 is on the diagnostic cylinder";
    EXPECT_EQ(call(DISK_VERIFY, UNIT, 17, 0, 1, 1).status(), 0x04);

    // Tables that make no sense change nothing.
    const uint16_t nonsense[][3] = {{0, 4, 17}, {1025, 4, 17}, {10, 0, 17}, {10, 4, 0}, {10, 4, 64}};
    for (const auto& t : nonsense) {
        install_table(UNIT, t[0], (uint8_t)t[1], (uint8_t)t[2]);
        EXPECT_TRUE(call(DISK_INIT_PARAMETERS, UNIT, 0, 0, 0, 0).failed())
            << t[0] << "x" << t[1] << "x" << t[2];
        // The highest cylinder stays 99, from the 100-cylinder table before, so a refused table
        // leaves the last good one in force.
        EXPECT_EQ(high_byte(call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0).regs.cx), 99);
    }

    // The BIOS's own table again.
    host::poke16(0x41 * 4, (uint16_t)rom_vector_offset);
    host::poke16(0x41 * 4 + 2, rom_vector_segment);
    ASSERT_FALSE(call(DISK_INIT_PARAMETERS, UNIT, 0, 0, 0, 0).failed());
    p = call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0);
    EXPECT_EQ(high_byte(p.regs.cx), 31);
    EXPECT_EQ(high_byte(p.regs.dx), 1);
    fill_buffer(0, 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 11, 1, 1, 1).failed());
    EXPECT_TRUE(buffer_marked(1, 8));
}

TEST_P(BiosDisk, EverySectorOfACallIsCheckedAgainstTheMedium)
{
    // A table with 63 sectors a track on the 17-sector drive: the BIOS's tracks
    // run past the medium's 33 x 2 x 17 = 1122 sectors. Track 8/1 starts at LBA
    // (8 * 2 + 1) * 63 = 1071, on the medium, and its sectors from 52 on lie past it.
    install_table(UNIT, 32, 2, 63);
    ASSERT_FALSE(call(DISK_INIT_PARAMETERS, UNIT, 0, 0, 0, 0).failed());
    // Sector 51 of track 8/1 is LBA 1071 + 50 = 1121, the medium's last. Ten sectors from sector
    // 50 therefore verify 2, and track 9/0, at LBA 18 * 63 = 1134, has none on the medium.
    const AddressCase cases[] = {
        {DISK_READ, 8, 1, 1, 63, 0x04, 51}, // up to the medium's end
        {DISK_READ, 8, 1, 51, 2, 0x04, 1},
        {DISK_READ, 8, 1, 52, 1, 0x04, 0}, // the first sector past it
        {DISK_READ, 8, 1, 60, 1, 0x04, 0},
        {DISK_READ, 8, 1, 63, 255, 0x04, 0},
        {DISK_WRITE, 8, 1, 60, 4, 0x04, 0},
        {DISK_WRITE, 8, 1, 63, 255, 0x04, 0},
        {DISK_VERIFY, 8, 1, 60, 4, 0x04, 0},
        {DISK_VERIFY, 8, 1, 50, 10, 0x04, 2},
        {DISK_READ, 9, 0, 1, 1, 0x04, 0}, // a track wholly past the medium
        {DISK_FORMAT_TRACK, 8, 0, 1, 63, 0x00, 0},
        {DISK_FORMAT_TRACK, 8, 1, 1, 63, 0x04, 0}, // its first 51 sectors are laid down
        {DISK_FORMAT_TRACK, 9, 0, 1, 63, 0x04, 0},
        {DISK_SEEK, 8, 1, 1, 0, 0x00, 0},
        {DISK_SEEK, 9, 0, 1, 0, 0x04, 0},
    };
    for (const AddressCase& c : cases) {
        std::string where = c.where() + " x " + std::to_string(c.count);
        // Refilled before every call, so that a read can be shown to leave alone what lies beyond
        // the sectors it reports.
        fill_buffer(0xEE, 0xFFFF);
        Call result = call(c.function, UNIT, c.cylinder, c.head, c.sector, c.count);
        EXPECT_EQ(result.status(), c.status) << where;
        EXPECT_EQ(result.failed(), c.status != 0) << where;
        // No call spins the drive for more than a few revolutions.
        EXPECT_LT(result.dt, host::TIMER_HZ / 5) << where;
        if (c.function <= DISK_VERIFY) {
            EXPECT_EQ(result.count(), c.done) << where;
        }
        if (c.function == DISK_READ) {
            // With 51 sectors done, the first 51 * 512 = 26112 bytes are skipped and the remaining
            // 39423 must still hold EEh.
            EXPECT_TRUE(buffer_all(0xEE, 0xFFFF - c.done * 512u, (uint16_t)(c.done * 512))) << where;
        }
    }
    // A write that runs off the medium keeps what it wrote before its end.
    mark_buffer(4, 5);
    Call write = call(DISK_WRITE, UNIT, 8, 1, 50, 4);
    EXPECT_EQ(write.status(), 0x04);
    EXPECT_EQ(write.count(), 2);
    fill_buffer(0, 4 * 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 8, 1, 50, 2).failed());
    EXPECT_TRUE(buffer_marked(2, 5));
}

TEST_P(BiosDisk, FaultsFireOnTheCallsTheyCoverAsOftenAsAllowed)
{
    // A fault names the function, an address in which a star matches any value, the status in hex
    // and, after a last colon, how often it may fire. Without that number it fires every time.
    start(",fault=read:1/*/*:40:2,fault=verify:2/1/5:11,fault=seek:3/*/*:80:1,fault=format:4/0/*:20:1,"
          "fault=write:*/*/17:AA:1");
    struct Step {
        uint8_t function;
        uint16_t cylinder;
        uint8_t head;
        uint8_t sector;
        uint8_t count;
        uint8_t status;
    };
    put_format_table(17, {});
    // The order matters because firings are used up. The read from 0/1/17 runs on to 1/0/1 and
    // takes the first of two, the read of 1/1/1 takes the second, and the same read then succeeds.
    const Step steps[] = {
        {DISK_READ, 0, 0, 1, 17, 0x00},                                          // cylinder 0 is not covered
        {DISK_READ, 0, 1, 17, 2, 0x40},                                          // runs on into cylinder 1
        {DISK_READ, 1, 1, 1, 1, 0x40},          {DISK_READ, 1, 1, 1, 1, 0x00},   // fired twice: spent
        {DISK_VERIFY, 2, 1, 1, 4, 0x00},                                         // stops short of sector 5
        {DISK_VERIFY, 2, 1, 1, 5, 0x11},        {DISK_VERIFY, 2, 1, 5, 1, 0x11}, // no limit
        {DISK_READ, 2, 1, 5, 1, 0x00},                                           // only verifies
        {DISK_SEEK, 3, 1, 9, 0, 0x80}, // a seek covers its whole track
        {DISK_SEEK, 3, 1, 9, 0, 0x00},          {DISK_FORMAT_TRACK, 4, 1, 1, 17, 0x00},
        {DISK_FORMAT_TRACK, 4, 0, 1, 17, 0x20}, {DISK_WRITE, 6, 0, 1, 16, 0x00},
        {DISK_WRITE, 6, 0, 1, 17, 0xAA},        {DISK_WRITE, 6, 0, 1, 17, 0x00},
    };
    for (const Step& s : steps) {
        Call result = call(s.function, UNIT, s.cylinder, s.head, s.sector, s.count);
        std::string where = "function " + std::to_string(s.function) + " at " + std::to_string(s.cylinder) +
                            "/" + std::to_string(s.head) + "/" + std::to_string(s.sector) + " x" +
                            std::to_string(s.count);
        EXPECT_EQ(result.status(), s.status) << where;
        EXPECT_EQ(result.failed(), s.status != 0) << where;
        EXPECT_GT(result.dt, 0u) << where;
        if (s.status && s.function <= DISK_VERIFY) {
            // A fault fails the call as a whole: the read from 0/1/17 reports 0 although its first
            // sector is not covered, where a bad sector would have left a count of 1.
            EXPECT_EQ(result.count(), 0) << where;
        }
    }
}

TEST_P(BiosDisk, FaultedCallsTransferNothingButTakeTheirTime)
{
    start(",fault=read:10/0/1:10:1,fault=write:11/0/1:10:1");
    mark_buffer(8, 2);
    ASSERT_FALSE(call(DISK_WRITE, UNIT, 10, 0, 1, 8).failed());
    fill_buffer(0x55, 8 * 512);
    Call read = call(DISK_READ, UNIT, 10, 0, 1, 8);
    EXPECT_EQ(read.status(), 0x10);
    // The fill is intact, so the faulted read stored nothing; the repeat then succeeds because the
    // fault was limited to one firing.
    EXPECT_TRUE(buffer_all(0x55, 8 * 512));
    Call again = call(DISK_READ, UNIT, 10, 0, 1, 8);
    EXPECT_FALSE(again.failed());
    EXPECT_TRUE(buffer_marked(8, 2));
    Call write = call(DISK_WRITE, UNIT, 11, 0, 1, 8);
    EXPECT_EQ(write.status(), 0x10);
    fill_buffer(0x55, 8 * 512);
    ASSERT_FALSE(call(DISK_READ, UNIT, 11, 0, 1, 8).failed());
    EXPECT_TRUE(buffer_all(0, 8 * 512)) << "the faulted write wrote nothing";
    if (GetParam().image) {
        EXPECT_EQ(read.dt, again.dt) << "an image's time depends only on the sectors";
    } else {
        // Eight sectors of 17 at 3600 rpm are at least 7.8 ms, plus the move from cylinder 0.
        EXPECT_GT(read.dt, 9300u);
    }
}

TEST_P(BiosDisk, AnyAndParamsFaults)
{
    start(",fault=any:*/*/*:80:2,fault=params:5/5/5:AA:1");
    // Both faults cover this call, but the any fault answers and the params fault keeps its single
    // firing. The seek uses up the any fault, so the next parameters call gets AAh.
    EXPECT_EQ(call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0).status(), 0x80);
    EXPECT_EQ(call(DISK_SEEK, UNIT, 7, 0, 1, 0).status(), 0x80);
    Call p = call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0);
    EXPECT_EQ(p.status(), 0xAA) << "a params fault takes no address";
    EXPECT_EQ(low_byte(p.regs.dx), 1);
    EXPECT_FALSE(call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0).failed());
    start(",fault=any:3/*/*:40");
    EXPECT_FALSE(call(DISK_GET_PARAMETERS, UNIT, 0, 0, 0, 0).failed()) << "an address keeps any from params";
    // With no limit given, the fault on cylinder 3 is still waiting after the parameters call
    // passed it by.
    EXPECT_EQ(call(DISK_VERIFY, UNIT, 3, 0, 1, 1).status(), 0x40);
}

TEST_P(BiosDisk, MakersCallsOnAFamilyDrive)
{
    start(",family");
    Call identify = call(DISK_VENDOR_IDENTIFY, VENDOR_IDENTIFY_UNIT, 0, 0, 0, 0);
    EXPECT_FALSE(identify.failed());
    // The status byte is CDh although the call succeeded, so here failed() and status() have to be
    // checked separately.
    EXPECT_EQ(identify.status(), 0xCD);
    EXPECT_EQ(identify.regs.es, 0xF000);
    EXPECT_EQ(identify.regs.bx, 0x0100);
    Registers entry{};
    entry.ax = 0x0200;
    // The address is taken from ES:BX as the identify call returned it, with the offset first in
    // FarPointer.
    far_call(FarPointer{identify.regs.bx, identify.regs.es}, entry);
    EXPECT_EQ(low_byte(entry.ax), 1);

    Call geometry = call(DISK_VENDOR_GEOMETRY, UNIT, 0, 0, 0, 0);
    EXPECT_FALSE(geometry.failed());
    // This call returns counts, 33 cylinders and 2 heads, where DISK_GET_PARAMETERS returns the
    // highest numbers, 31 and 1.
    EXPECT_EQ(geometry.regs.bx, 33) << "the cylinder count plus one";
    EXPECT_EQ(high_byte(geometry.regs.dx), 2);
    EXPECT_EQ(low_byte(geometry.regs.cx), 17);

    start(",family,ext=1025,16,63");
    geometry = call(DISK_VENDOR_GEOMETRY, UNIT, 0, 0, 0, 0);
    // The ext option sets the geometry that this call reports, and its cylinder figure comes back
    // as given, without one being added.
    EXPECT_EQ(geometry.regs.bx, 1025);
    EXPECT_EQ(high_byte(geometry.regs.dx), 16);
    EXPECT_EQ(low_byte(geometry.regs.cx), 63);
}

TEST(BiosDiskMachine, BuiltInMachineAndItsParameterTables)
{
    // An empty list gives the built-in machine with two drives; the second argument used further
    // down gives a machine with none.
    start_disks({});
    ASSERT_EQ(host::fixed_disk_count(), 2);
    EXPECT_EQ(host::peek8(0x475), 2);
    struct Expected {
        uint32_t vector;
        uint16_t cylinders;
        uint8_t heads;
        uint8_t sectors;
    };
    const Expected tables[] = {{0x41 * 4, 977, 5, 17}, {0x46 * 4, 615, 4, 17}};
    for (const Expected& e : tables) {
        // The vector holds the offset first and the segment in the next word. A linear address
        // from F0000h to FFFFFh leaves Fh after the shift, which is the ROM area.
        uint32_t at = host::linear(host::peek16(e.vector + 2), host::peek16(e.vector));
        EXPECT_EQ(at >> 16, 0xFu) << "in ROM";
        EXPECT_EQ(host::peek16(at), e.cylinders);
        EXPECT_EQ(host::peek8(at + 2), e.heads);
        EXPECT_EQ(host::peek16(at + 5), 0xFFFF);
        EXPECT_EQ(host::peek16(at + 12), e.cylinders);
        EXPECT_EQ(host::peek8(at + 14), e.sectors);
    }
    EXPECT_FALSE(call(DISK_VENDOR_IDENTIFY, VENDOR_IDENTIFY_UNIT, 0, 0, 0, 0).failed());
    EXPECT_FALSE(call(DISK_VENDOR_GEOMETRY, 0x80, 0, 0, 0, 0).failed());
    EXPECT_TRUE(call(DISK_VENDOR_GEOMETRY, 0x81, 0, 0, 0, 0).failed())
        << "the MFM drive is not of the family";
    Call p = call(DISK_GET_PARAMETERS, 0x81, 0, 0, 0, 0);
    // Puts the ten-bit cylinder together: CH is the low byte and the top two bits of CL move up to
    // bits 8 and 9. For 614, or 266h, CH is 66h and CL adds 80h << 2 = 200h.
    EXPECT_EQ(high_byte(p.regs.cx) | (low_byte(p.regs.cx) & 0xC0) << 2, 614);
    EXPECT_EQ(low_byte(p.regs.dx), 2);

    // Unit 81h takes its table through int 46h.
    install_table(0x81, 300, 8, 17);
    ASSERT_FALSE(call(DISK_INIT_PARAMETERS, 0x81, 0, 0, 0, 0).failed());
    EXPECT_EQ(high_byte(call(DISK_GET_PARAMETERS, 0x81, 0, 0, 0, 0).regs.dx), 7);
    // Still 5 heads less one: initialising unit 81h leaves unit 80h's geometry as it was.
    EXPECT_EQ(high_byte(call(DISK_GET_PARAMETERS, 0x80, 0, 0, 0, 0).regs.dx), 4);

    start_disks({}, true);
    EXPECT_EQ(host::fixed_disk_count(), 0);
    p = call(DISK_GET_PARAMETERS, 0x80, 0, 0, 0, 0);
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(low_byte(p.regs.dx), 0);
    EXPECT_TRUE(call(DISK_VENDOR_IDENTIFY, VENDOR_IDENTIFY_UNIT, 0, 0, 0, 0).failed());
}

TEST(BiosDiskMachine, CallsTakeTheirServiceTimeOnTheMachineClock)
{
    start_disks({"sim:mfm20"});
    uint64_t before = host::now_clocks();
    Call seek = call(DISK_SEEK, 0x80, 600, 0, 1, 0);
    // The clock must advance by exactly the time the call reports, so a caller sees the delay on
    // the machine's own clock.
    EXPECT_EQ(host::now_clocks() - before, seek.dt);
    // A full stroke on the stepper drive is well over 100 ms.
    EXPECT_GT(seek.dt, 120u * 1193);
}

} // namespace
