"""The DOSBox cases: what each program must show on a real DOS machine.

A session is one DOSBox start with its disk images; its cases run one after the
other in it. DOSBox's BIOS sets the limits (see the README): the maker's two
extended calls fail with status FFh, function 08h reports as many drives as
images are mounted, the data area always counts two fixed disks, and a disk
transfer takes no emulated time, so timing figures are those of an infinitely
fast drive.
"""

from dosbox_tests import Case, Disk, ROWS, read_fixture, region, screen_diff

# Unit 80h and 81h as the host's built-in machine has them: the 40 MB early
# IDE drive and the 20 MB MFM drive.
SESSIONS = {
    "two_disks": [Disk(977, 5, 17), Disk(615, 4, 17)],
    "one_disk": [Disk(977, 5, 17)],
    "no_disk": [],
}

# Exit statuses (benchmark/exits.h, the formatter's and the feeder's).
DONE, STOPPED, BAD_OPTION = 0, 1, 2
WAITING = 3
LEFT_BY_USER = 0


def problems_of(run, status):
    if run.status != status:
        return ["exit status %s, expected %d" % (run.status, status)]
    return []


def screen_is(fixture, status, skip=frozenset(), also=None):
    """The screen matches the host's fixture outside `skip`; `also` checks more."""

    def check(run):
        problems = problems_of(run, status)
        try:
            expected = read_fixture(fixture)
        except FileNotFoundError:
            return "fixture %s does not exist" % fixture
        diff = screen_diff(expected, run.after, skip)
        if diff:
            problems.append("screen differs from %s:\n%s" % (fixture, diff))
        if also:
            problems += also(run)
        return "\n".join(problems)

    return check


def screen_unchanged(run):
    """The program left the DOS screen and cursor exactly as it found them."""
    diff = screen_diff(run.before, run.after)
    return ["the DOS screen changed:\n" + diff] if diff else []


def printed(expected_lines, status):
    def check(run):
        problems = problems_of(run, status)
        if run.lines != expected_lines:
            problems.append("printed:\n  " + "\n  ".join(run.lines))
        return "\n".join(problems)

    return check


PLATFORM_CHECKS = ["ok memory block", "ok far memory", "ok far address", "ok flags", "ok video and equipment",
                   "ok far call", "ok timer", "ok handler", "ok memory routines", "ok ctrl-break"]

CASES = [
    # The platform itself: far memory, flags, handlers and Ctrl-Break; it ends through its int 23h handler.
    Case("platform check", "PLATCHK.COM", "", "", printed(PLATFORM_CHECKS, 23), direct=True, statuses=(23,)),
]

