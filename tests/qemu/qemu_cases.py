"""The QEMU cases: the DOS programs on SeaBIOS, a second BIOS beside DOSBox's.

SeaBIOS answers int 13h for IDE disks as a PC BIOS does (02h, 03h, 04h, 05h,
08h, 0Ch...), but keeps the last cylinder for itself: function 08h reports one
cylinder fewer than the disk has, so a screen that shows the geometry is held
to the host's run with that geometry rather than to a fixture. Its verify and
format succeed without touching the disk; reads and writes reach the image.
The maker's two extended calls fail with 01h, as on the host's image drives.
The data area counts the IDE disks there are.
"""

from dosbox_cases import (
    BAD_OPTION,
    DISK_FAILED,
    FINISHED,
    FIRST_TEST_ROW,
    INTRO_CURSOR_AFTER_ESC,
    LEFT_BY_USER,
    MENU_BAR_ATTR,
    MENU_ITEM_ROWS,
    PANEL_COLUMNS,
    PLATFORM_CHECKS,
    STOPPED,
    WAITING,
    ANALYSIS_PATTERN,
    figure_cells,
    formatted_and_verified_every_track,
    printed,
    reads_only,
    results_shown,
    screen_is,
    screen_unchanged,
    stopped_in_first_test,
    verified_every_track,
)
from dosbox_tests import Disk as BiosGeometry
from qemu_tests import Case, Disk
from screens import screen_diff

# The host's built-in drives as IDE disks: the 40 MB drive and the 20 MB one.
IDE40 = Disk(977, 5, 17)
MFM20 = Disk(615, 4, 17)
SMALL = Disk(90, 4, 17)


def as_bios_reports(disk):
    """The geometry function 08h gives for `disk` on SeaBIOS."""
    return BiosGeometry(disk.cylinders - 1, disk.heads, disk.sectors)


def same_as_host(skip=frozenset(), also=()):
    """The screen and status are the host's for the same keys on the same images
    (read-only, with the geometry SeaBIOS reports), outside `skip`."""

    def check(run):
        expected, status = run.reference
        problems = []
        if run.status != status:
            problems.append("exit status %d, the host's %d" % (run.status, status))
        diff = screen_diff(expected, run.after, skip)
        if diff:
            problems.append("screen differs from the host's:\n" + diff)
        for extra in also:
            problems += extra(run)
        return "\n".join(problems)

    return check


def cylinders_shown(panel, disk):
    """The drive panel shows the cylinders SeaBIOS reports: one fewer than the disk's."""

    def check(run):
        text = run.after.text(8, panel + 1, panel + 17)
        wanted = "Cylinders: %-5d" % (disk.cylinders - 1)
        return (
            [] if text == wanted else ["row 8, column %d: %r, not %r" % (panel + 1, text, wanted)]
        )

    return check


# fmt: off
CASES = [
    # The loader's DOS itself: memory blocks, far memory, flags, handlers, Ctrl-Break through int 23h.
    Case("platform check", "PLATCHK.COM", "", "", printed(PLATFORM_CHECKS, 23), direct=True),
]
# fmt: on

# --- the benchmark

CASES += [
    Case(
        "benchmark help screen",
        "VLOQUARK.COM",
        "/?",
        "",
        screen_is("benchmark/help.screen", FINISHED),
        disks=[IDE40],
    ),
    Case(
        "benchmark usage error",
        "VLOQUARK.COM",
        "/32 /d:2",
        "",
        screen_is("benchmark/usage_error.screen", BAD_OPTION),
        disks=[IDE40],
    ),
    Case(
        "benchmark Esc at the introduction",
        "VLOQUARK.COM",
        "",
        "{Esc}",
        screen_is("benchmark/intro.screen", STOPPED, cursor=INTRO_CURSOR_AFTER_ESC),
        disks=[IDE40],
    ),
    # Every label, frame, geometry figure and the cylinder map as the host has them for the same
    # geometry; the time figures are QEMU's own (checked to be there); not a byte written.
    Case(
        "benchmark full run on one drive",
        "VLOQUARK.COM",
        "",
        "x",
        same_as_host(
            figure_cells((1,)), [results_shown((1,)), reads_only, cylinders_shown(1, IDE40)]
        ),
        disks=[IDE40],
        host=True,
    ),
    Case(
        "benchmark full run on two drives",
        "VLOQUARK.COM",
        "",
        "x",
        same_as_host(
            figure_cells(PANEL_COLUMNS),
            [
                results_shown(PANEL_COLUMNS),
                reads_only,
                cylinders_shown(1, IDE40),
                cylinders_shown(40, MFM20),
            ],
        ),
        disks=[IDE40, MFM20],
        host=True,
    ),
    # The program's own int 23h handler, in the middle of the first test.
    Case(
        "benchmark Ctrl-Break during the run",
        "VLOQUARK.COM",
        "",
        "x{disk:20}{CtrlBreak}",
        same_as_host(figure_cells((1,)) | FIRST_TEST_ROW, [stopped_in_first_test]),
        disks=[IDE40],
        host=True,
    ),
    # No IDE disk: function 08h fails; the box is printed through DOS (function 09h).
    Case(
        "benchmark with no drive",
        "VLOQUARK.COM",
        "",
        "",
        screen_is("benchmark/no_drive.screen", DISK_FAILED),
    ),
]

# --- the formatter


def analysed_second_image(run):
    """Every sector of unit 81h's image holds the pattern, the last cylinder
    (which SeaBIOS does not report) too; unit 80h's is unchanged."""
    problems = []
    with open(run.images[1], "rb") as file:
        data = file.read()
    if data != bytes([ANALYSIS_PATTERN]) * len(data):
        first = next(i for i, b in enumerate(data) if b != ANALYSIS_PATTERN)
        problems.append(
            "unit 81h: byte %d (sector %d) is %02Xh, not the pattern"
            % (first, first // 512, data[first])
        )
    if 0 in run.changed:
        problems.append("unit 80h's image was written")
    bar = [row - 10 for row in MENU_ITEM_ROWS if run.after.attrs[row][24] == MENU_BAR_ATTR]
    if bar != [3]:
        problems.append("the menu's bar is on %s, not on option 3" % bar)
    return problems


CASES += [
    Case(
        "formatter main menu",
        "IDEFMT.COM",
        "",
        "",
        screen_is("formatter/main_menu_drive1.screen", WAITING),
        disks=[IDE40],
    ),
    Case(
        "formatter main menu on two drives",
        "IDEFMT.COM",
        "",
        "",
        screen_is("formatter/main_menu_drive2.screen", WAITING),
        disks=[IDE40, MFM20],
    ),
    Case(
        "formatter Esc back to DOS",
        "IDEFMT.COM",
        "",
        "{Esc}",
        screen_is("formatter/dos_prompt.screen", LEFT_BY_USER, also=screen_unchanged),
        disks=[IDE40],
    ),
    # Verify Disk: one whole-track verify per track of the geometry SeaBIOS reports (its last
    # cylinder included), a clean browse, and the image untouched.
    Case(
        "formatter verify disk and browse",
        "IDEFMT.COM",
        "",
        "2",
        screen_is(
            "formatter/verify_clean_browse.screen",
            WAITING,
            also=[verified_every_track(as_bios_reports(IDE40))],
        ),
        disks=[IDE40],
    ),
    Case(
        "formatter verify disk, then Esc back to DOS",
        "IDEFMT.COM",
        "",
        "2{idle}{Esc}{Esc}",
        screen_is("formatter/dos_prompt.screen", LEFT_BY_USER, also=screen_unchanged),
        disks=[IDE40],
    ),
    # Low Level Format of drive 1: every track formatted and verified through the BIOS, which
    # on SeaBIOS does nothing to the disk.
    Case(
        "formatter format, verify and browse",
        "IDEFMT.COM",
        "",
        "1{Enter}{F10}",
        screen_is(
            "formatter/verify_clean_browse.screen",
            WAITING,
            also=[formatted_and_verified_every_track(as_bios_reports(MFM20))],
        ),
        disks=[MFM20],
    ),
    # Surface Analysis of drive 2 writes the pattern to every sector and reads it back.
    Case(
        "formatter surface analysis writes every sector",
        "IDEFMT.COM",
        "",
        "3{Enter}",
        screen_is(
            "formatter/main_menu_drive2.screen",
            WAITING,
            {(row, c) for row in MENU_ITEM_ROWS for c in range(24, 57)},
            analysed_second_image,
        ),
        disks=[SMALL, SMALL],
        writes=True,
    ),
]

assert len({c.name for c in CASES}) == len(CASES), "two cases with one name"
