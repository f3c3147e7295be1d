// Disk descriptions as the option parser and disks_start take them apart, and the
// geometry an image gets from its size.
#include <gtest/gtest.h>

#include "host/disks/disks.h"
#include "host/disks/images/images.h"
#include "host/disks/private/disk_description.h"
#include "host/pc/pc.h"

namespace {

using host::DiskDescription;
using host::DiskKind;
using host::Geometry;

// Commas both separate the options and sit inside the value of ext=, so the two numbers after 1025
// have to stay with it and not be read as options. Lists within one option use + instead, and
// fault= may be given more than once, kept in the order given.
TEST(DiskDescription, TakesEveryOptionApart)
{
    DiskDescription disk;
    std::string why;
    ASSERT_TRUE(host::parse_disk_description("sim:mfm20,family,ext=1025,16,63,ro,bad=1/2/3+614/3/17,"
                                             "fault=read:*/0/5:10:2,fault=params:*/*/*:AA",
                                             disk, why))
        << why;
    EXPECT_EQ(disk.kind, DiskKind::simulated);
    EXPECT_EQ(disk.model, "mfm20");
    // No geometry= is given here, so these figures come from the model's name alone.
    EXPECT_EQ(disk.geometry.cylinders, 615);
    EXPECT_EQ(disk.geometry.heads, 4);
    EXPECT_EQ(disk.geometry.sectors, 17);
    EXPECT_TRUE(disk.family);
    EXPECT_TRUE(disk.read_only);
    ASSERT_TRUE(disk.has_ext);
    EXPECT_EQ(disk.ext_cylinder_figure, 1025);
    EXPECT_EQ(disk.ext_heads, 16);
    EXPECT_EQ(disk.ext_sectors, 63);
    ASSERT_EQ(disk.bad.size(), 2u);
    // Cylinders and heads count from 0 and sectors from 1, so 614/3/17 is the very last sector of
    // the 615x4x17 drive, leaving out the diagnostic cylinder.
    EXPECT_EQ(disk.bad[1].cylinder, 614);
    EXPECT_EQ(disk.bad[1].sector, 17);
    ASSERT_EQ(disk.faults.size(), 2u);
    EXPECT_EQ(disk.faults[0].op, host::DiskOp::read);
    EXPECT_EQ(disk.faults[0].where.cylinder, host::ANY_FIELD);
    EXPECT_EQ(disk.faults[0].where.sector, 5);
    // The status is read as hexadecimal, so the text 10 becomes 10h (16), while cylinders, heads
    // and sectors are decimal.
    EXPECT_EQ(disk.faults[0].status, 0x10);
    EXPECT_EQ(disk.faults[0].limit, 2u);
    EXPECT_EQ(disk.faults[1].status, 0xAA);
    // A fault without a count is stored with limit 0, which stands for no limit. A written count
    // of 0 is refused, so the two cannot be confused.
    EXPECT_EQ(disk.faults[1].limit, 0u);
}

TEST(DiskDescription, EveryCylinderIsAnOptionOfItsOwn)
{
    DiskDescription disk;
    std::string why;
    ASSERT_TRUE(host::parse_disk_description("sim:small", disk, why)) << why;
    EXPECT_FALSE(disk.every_cylinder);
    ASSERT_TRUE(host::parse_disk_description("image:/tmp/x.img,every-cylinder,geometry=10x2x17", disk, why))
        << why;
    EXPECT_TRUE(disk.every_cylinder);
    // The option is a bare word: with a value attached it is refused, not taken as switched on.
    EXPECT_FALSE(host::parse_disk_description("sim:small,every-cylinder=1", disk, why));
}

TEST(DiskDescription, GeometryFromModelOrOption)
{
    DiskDescription disk;
    std::string why;
    ASSERT_TRUE(host::parse_disk_description("sim:100x4x26", disk, why)) << why;
    EXPECT_EQ(disk.geometry.cylinders, 100);
    EXPECT_EQ(disk.geometry.sectors, 26);
    ASSERT_TRUE(host::parse_disk_description("image:/tmp/a.img,geometry=20x2x17,ro", disk, why)) << why;
    EXPECT_EQ(disk.kind, DiskKind::image);
    EXPECT_EQ(disk.model, "/tmp/a.img");
    EXPECT_TRUE(disk.has_geometry);
    EXPECT_EQ(disk.geometry.cylinders, 20);
    // A named model may be given another geometry. A model spelled as figures may not: sim:10x4x17
    // with geometry= is refused as given twice. That rule holds within one description, so the
    // geometry= parsed into the same object just above does not count.
    ASSERT_TRUE(host::parse_disk_description("sim:ide40,geometry=1024x16x63", disk, why)) << why;
    EXPECT_EQ(disk.geometry.heads, 16);
}

// An image's read-only state is settled when it is open (a VHD unless rw).
TEST(DiskDescription, DevicesAndNbdDisksAreReadOnlyUnlessRw)
{
    struct Case {
        const char* disk;
        DiskKind kind;
        const char* model;
        bool read_only;
    };
    // Only the first colon ends the kind. The rest up to a comma is the model, so an NBD URI keeps
    // its own colons, slashes, question mark and equals sign.
    const Case cases[] = {
        {"device:/dev/loop0", DiskKind::device, "/dev/loop0", true},
        {"device:/dev/loop0,ro", DiskKind::device, "/dev/loop0", true},
        {"device:/dev/loop0,rw,family,geometry=20x2x17", DiskKind::device, "/dev/loop0", false},
        {"nbd:nbd+unix:///?socket=/run/a.sock", DiskKind::nbd, "nbd+unix:///?socket=/run/a.sock", true},
        {"nbd:nbd://server:10809/export,rw", DiskKind::nbd, "nbd://server:10809/export", false},
        {"image:/tmp/a.vhd", DiskKind::image, "/tmp/a.vhd", false},
        {"image:/tmp/a.vhd,rw", DiskKind::image, "/tmp/a.vhd", false},
        {"image:/tmp/a.vhd,ro", DiskKind::image, "/tmp/a.vhd", true},
    };
    for (const Case& c : cases) {
        DiskDescription disk;
        std::string why;
        ASSERT_TRUE(host::parse_disk_description(c.disk, disk, why)) << c.disk << ": " << why;
        EXPECT_EQ(disk.kind, c.kind) << c.disk;
        EXPECT_EQ(disk.model, c.model) << c.disk;
        EXPECT_EQ(disk.read_only, c.read_only) << c.disk;
    }
}

TEST(DiskDescription, RejectsWithAReason)
{
    struct Case {
        const char* disk;
        const char* reason; // a part of the reason given
    };
    // Several rows sit one step past a limit: 1025 cylinders, 256 heads, 64 sectors, an ext=
    // figure of 65536. Bad sectors are held against sim:small's 32x2x17 plus its diagnostic
    // cylinder 32, so 33/0/1 is off the drive. In 32/0/1+0/2/1 the first entry is fine and the
    // second names a third head, which shows that the check goes past the first entry.
    const Case cases[] = {
        {"ide40", "sim:MODEL, image:PATH, device:PATH or nbd:URI"},
        {"device:", "needs the path of a block device"},
        {"nbd:", "needs an NBD URI"},
        {"sim:small,rw", "rw is for image:, device: and nbd: disks"},
        {"sim:small,raw", "raw is for image: disks"},
        {"device:/dev/loop0,raw", "raw is for image: disks"},
        {"image:/tmp/a.img,rw,ro", "rw and ro are both given"},
        {"device:/dev/loop0,rw,ro", "rw and ro are both given"},
        {"sim:", "needs a model"},
        {"image:", "needs a path"},
        {"sim:ide99", "no simulated drive \"ide99\""},
        {"sim:0x4x17", "outside"},
        {"sim:1025x4x17", "outside"},
        {"sim:10x256x17", "outside"},
        {"sim:10x4x64", "outside"},
        {"sim:10x4", "CYLINDERSxHEADSxSECTORS"},
        {"sim:10x4x17,geometry=10x4x17", "twice"},
        {"sim:small,geometry=10x4", "CYLINDERSxHEADSxSECTORS"},
        {"sim:small,ext=1,2", "ext= takes X,H,S"},
        {"sim:small,ext=65536,2,3", "ext= takes X,H,S"},
        {"sim:small,ext=1,2,3,ext=1,2,3", "twice"},
        {"sim:small,bad=1/2", "bad sector \"1/2\""},
        {"sim:small,bad=1/0/0", "sectors from 1"},
        {"sim:small,bad=33/0/1", "not on the drive"},
        {"sim:small,bad=32/0/1+0/2/1", "not on the drive"},
        {"sim:small,fault=read:1/2/3", "OP:C/H/S:ST"},
        {"sim:small,fault=erase:1/2/3:10", "fault operation \"erase\""},
        {"sim:small,fault=read:1/x/3:10", "fault address"},
        {"sim:small,fault=read:1/2/3:1", "fault status"},
        {"sim:small,fault=read:1/2/3:00", "fault status"},
        {"sim:small,fault=read:1/2/3:10:0", "fault count"},
        {"sim:small,fault=read:1/2/3:10:two", "fault count"},
        {"sim:small,fast", "unknown disk option \"fast\""},
    };
    for (const Case& c : cases) {
        std::string why = host::check_disk_description(c.disk);
        // An accepted description gives an empty reason, in which no expected text can be found,
        // so wrongly accepting a row fails here too.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.disk << " gave \"" << why << "\"";
    }
    EXPECT_EQ(host::check_disk_description("sim:small,bad=32/1/17"), "")
        << "the diagnostic cylinder is on the drive";
    // Without geometry= the image's cylinder count is unknown until its size is, so even cylinder
    // 5000 passes at this stage, and the file need not exist.
    EXPECT_EQ(host::check_disk_description("image:/nowhere/x.img,bad=5000/0/1"), "")
        << "checked once the image is open";
}

TEST(ImageGeometry, DerivedFromTheSize)
{
    struct Case {
        uint64_t sectors;
        bool fits;
        Geometry geometry;
    };
    // Worked sizes: 977 x 5 x 17 is 83045 sectors, which four heads would split into 1221.25
    // cylinders, so five are taken. 1088 sectors would also divide as 32 x 2 x 17, but fewer than
    // four heads are not tried, which is why 17 x 3 fails as well. 1025 x 16 x 17 divides evenly
    // but needs one cylinder more than 1024, and 100 is a multiple of neither 17 nor 63.
    const Case cases[] = {
        {1024u * 16 * 63, true, {1024, 16, 63}}, // the largest the BIOS can address
        {10u * 16 * 63, true, {10, 16, 63}},
        {615u * 4 * 17, true, {615, 4, 17}},
        {977u * 5 * 17, true, {977, 5, 17}},
        {16u * 4 * 17, true, {16, 4, 17}}, // the fewest heads from four win
        {1000u * 15 * 17,
         true,
         {1000, 15, 17}}, // four to fourteen heads leave a remainder or too many cylinders
        {1025u * 16 * 63, false, {}},
        {1025u * 16 * 17, false, {}},
        {17u * 3, false, {}},
        {100, false, {}},
    };
    for (const Case& c : cases) {
        Geometry g{};
        ASSERT_EQ(host::geometry_for_image_size(c.sectors * 512, g), c.fits) << c.sectors;
        if (c.fits) {
            EXPECT_EQ(g.cylinders, c.geometry.cylinders) << c.sectors;
            EXPECT_EQ(g.heads, c.geometry.heads) << c.sectors;
            EXPECT_EQ(g.sectors, c.geometry.sectors) << c.sectors;
        }
    }
    Geometry g{};
    EXPECT_FALSE(host::geometry_for_image_size(0, g));
    // One byte over a size that fits is refused, not rounded down to whole sectors.
    EXPECT_FALSE(host::geometry_for_image_size(615u * 4 * 17 * 512 + 1, g));
}

} // namespace
