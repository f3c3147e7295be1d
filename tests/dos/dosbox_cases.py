"""The DOSBox cases: what each program must show on a real DOS machine.

A session is one DOSBox start with its disk images; its cases run one after the
other in it. DOSBox's BIOS sets the limits (see docs/dos.md): the maker's two
extended calls fail with status FFh, function 08h reports as many drives as
images are mounted, the data area always counts two fixed disks, and a disk
transfer takes no emulated time, so timing figures are those of an infinitely
fast drive.
"""

import cpu_check
import floppy_check
import screens
from dosbox_tests import Case, Disk, Session, region

# Checks of the built files that need no DOSBox: (name, function of the build folder
# that returns what is wrong, or "").
CHECKS = cpu_check.CHECKS + floppy_check.CHECKS

# Unit 80h and 81h as the host's built-in machine has them: the 40 MB early
# IDE drive and the 20 MB MFM drive.
BUILT_IN = [Disk(977, 5, 17), Disk(615, 4, 17)]
# fmt: off
SESSIONS = {
    "two_disks": Session(BUILT_IN),
    "one_disk": Session(BUILT_IN[:1]),
    "no_disk": Session([]),
    "mono": Session(BUILT_IN, machine="hercules"),
    # The 20 MB drive as unit 80h, as the host's low-level format scenarios have it.
    "mfm_first": Session([BUILT_IN[1], BUILT_IN[0]]),
    # Small enough for a whole surface analysis (DOSBox takes images above 2880 KB as hard disks).
    "small_disks": Session([Disk(90, 4, 17), Disk(90, 4, 17)]),
    # The build's floppy as drive A:, the programs run from it.
    "floppy": Session(BUILT_IN, floppy=floppy_check.FLOPPY),
}
# fmt: on

# Exit statuses (benchmark/exits.h, the formatter's and the feeder's).
FINISHED, STOPPED, BAD_OPTION, WAITING, DISK_FAILED = 0, 1, 2, 3, 5
LEFT_BY_USER, STOPPED_BY_BREAK = 0, 5


def problems_of(run, status):
    if run.status != status:
        return ["exit status %s, expected %d" % (run.status, status)]
    return []


def screen_is(fixture, status, skip=frozenset(), also=None, cursor=None):
    """The screen matches the host's fixture outside `skip`; `also` checks more;
    `cursor` replaces the fixture's cursor. UPDATE_FIXTURES=1 writes the fixture
    instead, its cells in `skip` (and its cursor, with `cursor`) kept."""

    def check(run):
        problems = problems_of(run, status)
        difference = screens.check_fixture(fixture, run.after, skip, cursor)
        if difference:
            problems.append(difference)
        for extra in also if isinstance(also, (list, tuple)) else [also] if also else []:
            problems += extra(run)
        return "\n".join(problems)

    return check


def screen_unchanged(run):
    """The program left the DOS screen and cursor exactly as it found them."""
    diff = screens.screen_diff(run.before, run.after)
    return ["the DOS screen changed:\n" + diff] if diff else []


def printed(expected_lines, status):
    def check(run):
        problems = problems_of(run, status)
        if run.lines != expected_lines:
            problems.append("printed:\n  " + "\n  ".join(run.lines))
        return "\n".join(problems)

    return check


PLATFORM_CHECKS = [
    "ok memory block",
    "ok far memory",
    "ok far address",
    "ok flags",
    "ok video and equipment",
    "ok far call",
    "ok timer",
    "ok handler",
    "ok memory routines",
    "ok ctrl-break",
]

# fmt: off
CASES = [
    # The platform itself: far memory, flags, handlers and Ctrl-Break; it ends through its int 23h handler.
    Case("platform check", "PLATCHK.COM", "", "", printed(PLATFORM_CHECKS, 23), direct=True, statuses=(23,)),
]
# fmt: on

# --- the benchmark

PANEL_COLUMNS = (1, 40)
RESULT_ROWS = range(17, 24)
# The cylinder map and its figures, which follow the head while a drive is measured.
MAP_CELLS = region(12, 0, 79) | region(13, 0, 79)


def figure_cells(panels):
    """The results panels' figures: rows 17 to 23 from column c + 23 to the frame."""
    return {cell for c in panels for row in RESULT_ROWS for cell in region(row, c + 23, c + 37)}


def family_label_cells(panels):
    """The word "Hard" of a results panel's title, which the maker's label replaces."""
    return {cell for c in panels for cell in region(15, c + 12, c + 15)}


def kilobytes_cells(panels):
    return {cell for c in panels for cell in region(7, c + 30, c + 35)}


def results_shown(panels):
    """DOSBox's drives take no time, so the figures are not the host's: each must
    be there, in the figures' attribute, and no drive is labelled the maker's
    (the maker's geometry query fails in DOSBox)."""

    def check(run):
        problems = []
        for c in panels:
            for row in RESULT_ROWS:
                figure = run.after.text(row, c + 23, c + 38).split()
                attr = run.after.attrs[row][c + 23]
                if not figure or not any(ch.isdigit() for ch in figure[0]) or attr != 0x1D:
                    problems.append(
                        "row %d, column %d: no figure in 1Dh (%r, %02Xh)"
                        % (row, c + 23, figure, attr)
                    )
            title = run.after.text(15, c + 12, c + 16)
            if title != "Hard":
                problems.append('row 15, column %d: %r in place of "Hard"' % (c + 12, title))
        return problems

    return check


def reads_only(run):
    """The benchmark never writes or formats."""
    calls = run.disk_functions
    if calls[0x03] or calls[0x05]:
        return ["%d writes and %d formats" % (calls[0x03], calls[0x05])]
    if not calls[0x02]:
        return ["no read at all"]
    return []


FIRST_TEST_ROW = region(17, 3, 36)


def stopped_in_first_test(run):
    """No figure yet, and the first test's row still highlighted (71h) over its label."""
    problems = [
        "row %d: a figure before the first test ended" % row
        for row in RESULT_ROWS
        if run.after.text(row, 24, 30).strip()
    ]
    if {run.after.attrs[r][c] for r, c in FIRST_TEST_ROW} != {0x71}:
        problems.append("row 17 is not highlighted from column 3 to 36")
    if run.after.text(17, 3, 22) != " Random Xfer Rate  ":
        problems.append("row 17 reads %r" % run.after.text(17, 0, 40))
    return problems


INTRO_CURSOR_AFTER_ESC = (24, 0)

CASES += [
    Case(
        "benchmark help screen",
        "VLOQUARK.COM",
        "/?",
        "",
        screen_is("benchmark/help.screen", FINISHED),
    ),
    Case(
        "benchmark usage error",
        "VLOQUARK.COM",
        "/32 /d:2",
        "",
        screen_is("benchmark/usage_error.screen", BAD_OPTION),
    ),
    Case(
        "benchmark introduction waits for a key",
        "VLOQUARK.COM",
        "",
        "",
        screen_is("benchmark/intro.screen", WAITING),
    ),
    Case(
        "benchmark Esc at the introduction",
        "VLOQUARK.COM",
        "",
        "{Esc}",
        screen_is("benchmark/intro.screen", STOPPED, cursor=INTRO_CURSOR_AFTER_ESC),
    ),
    # Two images as the built-in machine's drives: every label, frame and geometry figure where the
    # host has them; the unit 80h is not the maker's in DOSBox, so its title keeps "Hard".
    Case(
        "benchmark full run on two drives",
        "VLOQUARK.COM",
        "",
        "x",
        screen_is(
            "benchmark/main_two_drives.screen",
            FINISHED,
            figure_cells(PANEL_COLUMNS) | family_label_cells((1,)),
            [results_shown(PANEL_COLUMNS), reads_only],
        ),
    ),
    Case(
        "benchmark full run on one drive",
        "VLOQUARK.COM",
        "",
        "x",
        screen_is(
            "benchmark/main_one_drive.screen",
            FINISHED,
            figure_cells((1,)),
            [results_shown((1,)), reads_only],
        ),
        session="one_disk",
    ),
    # Int 23h through the program's own handler, in the middle of the first test.
    Case(
        "benchmark Ctrl-Break during the run",
        "VLOQUARK.COM",
        "",
        "x{disk:20}{CtrlBreak}",
        screen_is(
            "benchmark/main_two_drives.screen",
            STOPPED,
            figure_cells(PANEL_COLUMNS)
            | family_label_cells((1,))
            | kilobytes_cells(PANEL_COLUMNS)
            | MAP_CELLS
            | FIRST_TEST_ROW,
            stopped_in_first_test,
        ),
    ),
    # Function 08h fails with no image mounted: the box printed through DOS.
    Case(
        "benchmark with no drive",
        "VLOQUARK.COM",
        "",
        "",
        screen_is("benchmark/no_drive.screen", DISK_FAILED),
        session="no_disk",
    ),
]

# A monochrome adapter: text memory at B000h and the monochrome attributes.
CASES += [
    Case(
        "benchmark help screen, monochrome",
        "VLOQUARK.COM",
        "/? /zz",
        "",
        screen_is("benchmark/help_mono.screen", FINISHED),
        session="mono",
    ),
    Case(
        "benchmark full run on two drives, monochrome",
        "VLOQUARK.COM",
        "",
        "x",
        screen_is(
            "benchmark/main_two_drives_mono.screen",
            FINISHED,
            figure_cells(PANEL_COLUMNS) | family_label_cells((1,)),
        ),
        session="mono",
    ),
]

# --- the formatter

CASES += [
    # DOSBox's data area always counts two fixed disks: the utility starts on drive 2, as on the
    # built-in machine.
    Case(
        "formatter main menu",
        "IDEFMT.COM",
        "",
        "",
        screen_is("formatter/main_menu_drive2.screen", WAITING),
    ),
    Case(
        "formatter Esc back to DOS",
        "IDEFMT.COM",
        "",
        "{Esc}",
        screen_is("formatter/dos_prompt.screen", LEFT_BY_USER, also=screen_unchanged),
    ),
    Case(
        "formatter drive menu",
        "IDEFMT.COM",
        "",
        "4",
        screen_is("formatter/drive_menu.screen", WAITING),
    ),
    # The first fixed disk chosen: the menu comes back for drive 1 with the bar on option 4.
    Case(
        "formatter change to drive 1",
        "IDEFMT.COM",
        "",
        "4{Up}{Enter}",
        screen_is("formatter/main_menu_after_option4.screen", WAITING),
    ),
]

# The host's monochrome menu is of a machine with one drive; DOSBox always counts two: only the
# drive number of the header differs.
MENU_DRIVE_DIGIT = (9, 55)


def menu_on_drive_2(run):
    digit = run.after.text(*MENU_DRIVE_DIGIT, MENU_DRIVE_DIGIT[1] + 1)
    return [] if digit == "2" else ["the menu header names drive %r, not 2" % digit]


CASES += [
    Case(
        "formatter main menu, monochrome",
        "IDEFMT.COM",
        "",
        "",
        screen_is("formatter/main_menu_mono.screen", WAITING, {MENU_DRIVE_DIGIT}, menu_on_drive_2),
        session="mono",
    ),
]

DISK_READ, DISK_WRITE, DISK_VERIFY, DISK_FORMAT = 0x02, 0x03, 0x04, 0x05


def verified_every_track(disk):
    """One whole-track verify per track, cylinders 0 to the cylinder count inclusive (the
    standard geometry's count is the highest cylinder + 1), and nothing read, written or formatted.
    """

    def check(run):
        expected = (disk.cylinders + 1) * disk.heads
        calls = run.disk_functions
        problems = []
        if calls[DISK_VERIFY] != expected:
            problems.append("%d verifies, expected %d" % (calls[DISK_VERIFY], expected))
        if calls[DISK_READ] or calls[DISK_WRITE] or calls[DISK_FORMAT]:
            problems.append(
                "reads, writes or formats during a verify: %d, %d, %d"
                % (calls[DISK_READ], calls[DISK_WRITE], calls[DISK_FORMAT])
            )
        return problems

    return check


# Verify Disk on the image of unit 80h (DOSBox's verify succeeds without looking: a clean drive),
# then the browse of the empty list; Esc from the browse and from the menu back to DOS.
CASES += [
    Case(
        "formatter verify disk and browse",
        "IDEFMT.COM",
        "",
        "4{Up}{Enter}2",
        screen_is(
            "formatter/verify_clean_browse.screen", WAITING, also=verified_every_track(BUILT_IN[0])
        ),
    ),
    Case(
        "formatter verify disk, then Esc back to DOS",
        "IDEFMT.COM",
        "",
        "4{Up}{Enter}2{idle}{Esc}{Esc}",
        screen_is("formatter/dos_prompt.screen", LEFT_BY_USER, also=screen_unchanged),
    ),
]


def stopped_verify(disk):
    """The verify was under way when the break came, and did not run to its end."""

    def check(run):
        verifies = run.disk_functions[DISK_VERIFY]
        if not 0 < verifies < (disk.cylinders + 1) * disk.heads:
            return ["%d verifies: the break did not come during the pass" % verifies]
        return []

    return check


# Ctrl-Break through the program's own int 23h handler, wherever it comes: the DOS screen and
# cursor back at once, as after Esc. DOSBox fails the maker's geometry query, so the program
# changes no parameter-table vector here and has none to put back; the host's scenario test
# checks the vectors and the drive initialisations.
CASES += [
    Case(
        "formatter Ctrl-Break at the main menu",
        "IDEFMT.COM",
        "",
        "{CtrlBreak}",
        screen_is("formatter/dos_prompt.screen", STOPPED_BY_BREAK, also=screen_unchanged),
    ),
    Case(
        "formatter Ctrl-Break during verify disk",
        "IDEFMT.COM",
        "",
        "4{Up}{Enter}2{disk:100}{CtrlBreak}",
        screen_is(
            "formatter/dos_prompt.screen",
            STOPPED_BY_BREAK,
            also=[screen_unchanged, stopped_verify(BUILT_IN[0])],
        ),
    ),
]


ANALYSIS_PATTERN = 0x6F
MENU_BAR_ATTR = 0x75
MENU_ITEM_ROWS = range(11, 15)


def analysed_second_image(run):
    """Every sector of unit 81h's image holds the pattern; unit 80h's is untouched."""
    problems = []
    disk = SESSIONS["small_disks"].disks[1]
    with open(run.images[1], "rb") as file:
        data = file.read(disk.size())
    if data != bytes([ANALYSIS_PATTERN]) * disk.size():
        first = next(i for i, b in enumerate(data) if b != ANALYSIS_PATTERN)
        problems.append(
            "unit 81h: byte %d (sector %d) is %02Xh, not the pattern"
            % (first, first // 512, data[first])
        )
    with open(run.images[0], "rb") as file:
        if any(file.read()):
            problems.append("unit 80h's image was written")
    bar = [row - 10 for row in MENU_ITEM_ROWS if run.after.attrs[row][24] == MENU_BAR_ATTR]
    if bar != [3]:
        problems.append("the menu's bar is on %s, not on option 3" % bar)
    return problems


# Surface Analysis writes the pattern to every sector of drive 2 and reads it back, through the
# BIOS's data path; the menu comes back with its bar on option 3.
CASES += [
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
        session="small_disks",
    ),
]


def formatted_and_verified_every_track(disk):
    """One format-track call and one whole-track verify per track; nothing read or written.
    DOSBox fails every format-track call (status FFh), which the pass does not look at."""

    def check(run):
        expected = (disk.cylinders + 1) * disk.heads
        calls = run.disk_functions
        found = (calls[DISK_FORMAT], calls[DISK_VERIFY], calls[DISK_READ], calls[DISK_WRITE])
        if found != (expected, expected, 0, 0):
            return [
                "%d formats, %d verifies, %d reads, %d writes; expected %d formats and verifies"
                % (found + (expected,))
            ]
        return []

    return check


# Low Level Format of drive 1, a 21.4 MB drive: its size and number in the warning and beside the
# editor, then the format and verify passes and the browse of a clean drive.
CHOOSE_DRIVE_1 = "4{Up}{Enter}"
CASES += [
    Case(
        "formatter format warning",
        "IDEFMT.COM",
        "",
        CHOOSE_DRIVE_1 + "1",
        screen_is("formatter/format_warning.screen", WAITING),
        session="mfm_first",
    ),
    Case(
        "formatter format defect list editor",
        "IDEFMT.COM",
        "",
        CHOOSE_DRIVE_1 + "1{Enter}",
        screen_is("formatter/format_editor_empty.screen", WAITING),
        session="mfm_first",
    ),
    Case(
        "formatter format, verify and browse",
        "IDEFMT.COM",
        "",
        CHOOSE_DRIVE_1 + "1{Enter}{F10}",
        screen_is(
            "formatter/verify_clean_browse.screen",
            WAITING,
            also=formatted_and_verified_every_track(BUILT_IN[1]),
        ),
        session="mfm_first",
    ),
]

# The programs as a user of the floppy runs them: from drive A:.
CASES += [
    Case(
        "benchmark help screen from the floppy",
        "VLOQUARK.COM",
        "/?",
        "",
        screen_is("benchmark/help.screen", FINISHED),
        session="floppy",
        drive="A",
    ),
    Case(
        "formatter main menu from the floppy",
        "IDEFMT.COM",
        "",
        "",
        screen_is("formatter/main_menu_drive2.screen", WAITING),
        session="floppy",
        drive="A",
    ),
]
