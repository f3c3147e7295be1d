#!/usr/bin/env python3
"""Runs the DOS programs in DOSBox and holds their screens to the host's fixtures.

Each case runs one program under RUNKEYS.COM (the key feeder) in a DOSBox
session with the disk images of its session attached, then compares the screen
the program leaves with a fixture of tests/fixtures, the same files the host's
scenario tests use. Where DOSBox must differ from the host (timing figures, the
drive count), a case names the cells it leaves out of the comparison and checks
them on its own terms. Before the sessions start, the checks of the built files
that need no DOSBox run (the processor check's code, the floppy image); the
closing count covers both.

The host build (its code page table, see tests/support/screens.py) is build/
unless --host-build names another.

    tests/dos/dosbox_tests.py --programs DIR [--host-build DIR] [--keep] [--only NAME...]
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import screens  # noqa: E402

SCREEN_BYTES = screens.DUMP_BYTES
SESSION_SECONDS = 120

# --- key scripts (the host's language, see the host contract) -----------------

# fmt: off
SCAN_CODES = [
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    0x1A, 0x2B, 0x1B, 0x29,
]
# fmt: on
# fmt: off
NAMED_KEYS = {
    "esc": 0x011B, "enter": 0x1C0D, "tab": 0x0F09, "bksp": 0x0E08, "up": 0x4800, "down": 0x5000,
    "left": 0x4B00, "right": 0x4D00, "pgup": 0x4900, "pgdn": 0x5100, "del": 0x5300, "ins": 0x5200,
    "home": 0x4700, "end": 0x4F00, "space": 0x3920,
    **{"f%d" % n: (0x3A + n) << 8 for n in range(1, 11)},
}
# fmt: on


def encode_keys(script):
    """The feeder's words for a key script: XXXX a key, I idle, Dn, Mn, B Ctrl-Break."""
    words = []
    i = 0
    while i < len(script):
        c = script[i]
        if c in "\r\n":
            i += 1
            continue
        if c == "{" and script[i + 1 : i + 2] == "{":
            c, i = "{", i + 1
        elif c == "{":
            close = script.index("}", i)
            name = script[i + 1 : close].lower()
            i = close + 1
            if name in NAMED_KEYS:
                words.append("%04X" % NAMED_KEYS[name])
            elif name == "idle":
                words.append("I")
            elif name == "ctrlbreak":
                words.append("B")
            elif name.startswith("disk:"):
                words.append("D%d" % int(name[5:]))
            elif name.startswith("ms:"):
                words.append("M%d" % int(name[3:]))
            else:
                raise ValueError("key script: {%s} is not a key or a pause" % name)
            continue
        if not " " <= c <= "~":
            raise ValueError("key script: %r is not a printable key" % c)
        words.append("%04X" % (SCAN_CODES[ord(c) - 0x20] << 8 | ord(c)))
        i += 1
    return " ".join(words)


# --- screens (tests/support/screens.py) ------------------------------------------


def screen_from_video(data, row, column):
    """The screen RUNKEYS saved: video memory, then the cursor's row and column."""
    return screens.from_video(data, screens.cursor_at(row, column))


def region(row, first, last):
    """Cells of one row from column `first` to `last` inclusive."""
    return {(row, c) for c in range(first, last + 1)}


# --- running DOSBox ------------------------------------------------------------


class Disk:
    def __init__(self, cylinders, heads, sectors):
        self.cylinders, self.heads, self.sectors = cylinders, heads, sectors

    def size(self):
        return self.cylinders * self.heads * self.sectors * 512


class Session:
    """One DOSBox start: the images attached as units 80h, 81h, ..., the video
    adapter (DOSBox's `machine`: svga_s3 colour, hercules monochrome) and, with
    `floppy`, that file of the build mounted as drive A:."""

    def __init__(self, disks, machine="svga_s3", floppy=None):
        self.disks, self.machine, self.floppy = disks, machine, floppy


class Run:
    """What RUNKEYS left: the screen after and before the run, the exit code."""

    def __init__(self, data):
        self.after = screen_from_video(
            data[:SCREEN_BYTES], data[SCREEN_BYTES], data[SCREEN_BYTES + 1]
        )
        self.status = data[SCREEN_BYTES + 2]
        self.exit_type = data[SCREEN_BYTES + 3]
        base = SCREEN_BYTES + 4
        self.before = screen_from_video(
            data[base : base + SCREEN_BYTES],
            data[base + SCREEN_BYTES],
            data[base + SCREEN_BYTES + 1],
        )
        stack = base + SCREEN_BYTES + 2
        self.stack_reserve = int.from_bytes(data[stack : stack + 2], "little")
        self.stack_used = int.from_bytes(data[stack + 2 : stack + 4], "little")
        counts = [
            int.from_bytes(data[i : i + 4], "little")
            for i in range(stack + 4, stack + 4 + 17 * 4, 4)
        ]
        # Fixed-disk calls: all of them, and by function 00h to 0Fh.
        self.disk_calls, self.disk_functions = counts[0], counts[1:]


# The share of its stack reserve a program may use before a test calls it too close.
STACK_LIMIT = 0.75


def stack_problem(run):
    if run.stack_reserve == 0:
        return "the program's stack was not measured (no stack header, or RUNKEYS never saw the program)"
    if run.stack_used > run.stack_reserve * STACK_LIMIT:
        return "the program used %d of its %d stack bytes" % (run.stack_used, run.stack_reserve)
    return ""


class Printed:
    """What a program run straight from the DOS prompt printed, and its status."""

    def __init__(self, text, statuses):
        lines = text.replace("\r", "").split("\n")
        self.lines = [line for line in lines if line and not line.startswith("status ")]
        found = [int(line.split()[1]) for line in lines if line.startswith("status ")]
        self.status = found[0] if found else None
        self.statuses = statuses


class Case:
    """A program run under the key feeder, from `drive`; with `direct`, run from
    the prompt with its output in a file and its status probed for the
    `statuses` given."""

    def __init__(
        self,
        name,
        program,
        tail,
        keys,
        check,
        session="two_disks",
        prompt=None,
        direct=False,
        statuses=(),
        drive="C",
    ):
        self.name, self.program, self.tail, self.keys = name, program, tail, keys
        self.check, self.session, self.drive = check, session, drive
        self.direct, self.statuses = direct, statuses
        # The DOS screen's first row as the host's machine starts it.
        host_name = {"VLOQUARK.COM": "vloquark", "IDEFMT.COM": "formatter"}.get(program, program)
        self.prompt = (
            prompt if prompt is not None else "C:\\>" + host_name + (" " + tail if tail else "")
        )


def write_session(directory, programs, cases, session):
    for name in os.listdir(programs):
        if name.endswith(".COM"):
            shutil.copy(os.path.join(programs, name), directory)
    autoexec = ["@echo off", "mount c " + directory]
    for unit, disk in enumerate(session.disks):
        image = os.path.join(directory, "disk%d.img" % unit)
        with open(image, "wb") as file:
            file.truncate(disk.size())
        autoexec.append(
            "imgmount %d %s -size 512,%d,%d,%d -fs none"
            % (2 + unit, image, disk.sectors, disk.heads, disk.cylinders)
        )
    if session.floppy:
        shutil.copy(os.path.join(programs, session.floppy), directory)
        autoexec.append("imgmount a %s -t floppy" % os.path.join(directory, session.floppy))
    autoexec.append("c:")
    for index, case in enumerate(cases):
        job = "CASE%02d" % index
        if case.direct:
            autoexec.append("%s %s > %s.TXT" % (case.program, case.tail, job))
            autoexec += [
                "IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO status %d>> %s.TXT" % (s, s + 1, s, job)
                for s in case.statuses
            ]
            continue
        tail = (" " + case.tail) if case.tail else ""
        with open(os.path.join(directory, job + ".JOB"), "w", newline="") as file:
            lines = [
                case.drive + ":\\" + case.program,
                tail,
                case.prompt,
                encode_keys(case.keys),
                job + ".OUT",
            ]
            file.write("\r\n".join(lines) + "\r\n")
        autoexec.append("RUNKEYS %s.JOB" % job)
    autoexec.append("exit")
    with open(os.path.join(HERE, "dosbox.conf")) as file:
        settings = file.read().replace("machine=svga_s3", "machine=" + session.machine)
    with open(os.path.join(directory, "dosbox.conf"), "w") as file:
        file.write(settings + "\n[autoexec]\n" + "\n".join(autoexec) + "\n")


def run_session(directory):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=directory)
    try:
        completed = subprocess.run(
            ["dosbox", "-conf", os.path.join(directory, "dosbox.conf"), "-noconsole"],
            cwd=directory,
            env=env,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            timeout=SESSION_SECONDS,
        )
        return completed.returncode, completed.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        return None, (expired.stdout or b"").decode(errors="replace")


def case_result(directory, index, case):
    job = os.path.join(directory, "CASE%02d" % index)
    if case.direct:
        if not os.path.exists(job + ".TXT"):
            return None, "no output: the program did not run"
        with open(job + ".TXT", "rb") as file:
            return Printed(file.read().decode("cp437"), case.statuses), None
    if os.path.exists(job + ".OUT"):
        with open(job + ".OUT", "rb") as file:
            run = Run(file.read())
        run.images = [
            os.path.join(directory, "disk%d.img" % unit) for unit in range(len(case.session_disks))
        ]
        return run, None
    if os.path.exists(job + ".ERR"):
        with open(job + ".ERR", "rb") as file:
            return None, "RUNKEYS failed: " + file.read().decode(errors="replace")
    return None, "no result: the run did not end (hung, or DOSBox stopped before it)"


def main():
    from dosbox_cases import CASES, CHECKS, SESSIONS

    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--programs", required=True, help="folder with the built .COM files")
    parser.add_argument(
        "--host-build",
        default=os.path.join(ROOT, "build"),
        help="the host build, for its code page table",
    )
    parser.add_argument("--keep", action="store_true", help="keep the session folders")
    parser.add_argument("--only", nargs="*", help="names of the cases to run")
    options = parser.parse_args()
    screens.load_code_page(options.host_build)
    present = set(os.listdir(options.programs))
    cases = [c for c in CASES if not options.only or c.name in options.only]
    # A case needs its program and its session's floppy.
    skipped = [
        c
        for c in cases
        if c.program not in present or SESSIONS[c.session].floppy not in present | {None}
    ]
    cases = [c for c in cases if c not in skipped]

    # The checks of the built files, which need no DOSBox.
    failures = 0
    checks = [(name, check) for name, check in CHECKS if not options.only or name in options.only]
    for name, check in checks:
        try:
            why = check(options.programs)
        except (OSError, ValueError, RuntimeError, subprocess.CalledProcessError) as error:
            why = "%s: %s" % (type(error).__name__, error)
        if why:
            failures += 1
            print("FAIL %s\n%s\n" % (name, why))
        else:
            print("ok   %s" % name)

    work = tempfile.mkdtemp(prefix="dosbox-tests-")
    sessions = {}
    for name in sorted({c.session for c in cases}):
        directory = os.path.join(work, name)
        os.mkdir(directory)
        members = [c for c in cases if c.session == name]
        for case in members:
            case.session_disks = SESSIONS[name].disks
        write_session(directory, options.programs, members, SESSIONS[name])
        sessions[name] = (directory, members)
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(sessions) or 1) as pool:
        outcomes = dict(zip(sessions, pool.map(lambda n: run_session(sessions[n][0]), sessions)))

    stack_use = {}
    for name, (directory, members) in sessions.items():
        code, output = outcomes[name]
        if code is None:
            print("session %s: DOSBox did not finish within %d s" % (name, SESSION_SECONDS))
        for index, case in enumerate(members):
            run, why = case_result(directory, index, case)
            if run is not None:
                why = case.check(run)
            if isinstance(run, Run):
                why = "\n".join(w for w in (why, stack_problem(run)) if w)
                stack_use.setdefault(case.program, []).append(run.stack_used)
            if isinstance(run, Run):
                with open(
                    os.path.join(directory, "CASE%02d.screen" % index), "w", encoding="utf-8"
                ) as file:
                    file.write(screens.format_fixture(run.after))
            if why:
                failures += 1
                print("FAIL %s (CASE%02d in session %s)\n%s\n" % (case.name, index, name, why))
            else:
                print("ok   %s" % case.name)
    for program, used in sorted(stack_use.items()):
        print("stack: %s used at most %d bytes" % (program, max(used)))
    for case in skipped:
        print("skip %s (%s is not built)" % (case.name, case.program))
    if options.keep or failures:
        print("session folders kept in " + work)
    else:
        shutil.rmtree(work)
    print(
        "dosbox: %d passed, %d failed%s"
        % (
            len(checks) + len(cases) - failures,
            failures,
            ", %d skipped" % len(skipped) if skipped else "",
        )
    )
    return 1 if failures else 0


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.exit(main())
