#!/usr/bin/env python3
"""Runs the DOS programs in QEMU, on SeaBIOS, and holds their screens to the host's.

Each case is one QEMU start (TCG, no display) that boots the project's boot
floppy (tests/qemu/boot): its loader answers the DOS services and runs the
floppy's command, RUNKEYS.COM with a job file, as the DOSBox cases do, or a
program straight away. Everything the run leaves (the files it created, its
console output, every program end, the last screen) arrives on the serial port
as the report stream of tests/qemu/boot/loader.h. The disk images are IDE
disks of QEMU's; each is hashed before and after the run.

Screens are compared with a fixture of tests/fixtures, or with the host's own
run (build/bin, virtual clock) on the same image with the geometry SeaBIOS
reports, read-only; a case names the cells (time figures) it leaves out. The
code page table comes from the host build of --host-bin (its parent folder).

    tests/qemu/qemu_tests.py --programs DIR --boot FILE [--host-bin DIR] [--keep] [--only NAME...]
"""

import argparse
import concurrent.futures
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "dos"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import screens  # noqa: E402
from dosbox_tests import (
    SCREEN_BYTES,
    Printed,
    Run,
    encode_keys,
    screen_from_video,
    stack_problem,
)  # noqa: E402

CASE_SECONDS = 60
FLOPPY_BYTES = 1474560
SECTOR = 512
DIRECTORY_FILES = 12
HOST_NAMES = {"VLOQUARK.COM": "vloquark", "IDEFMT.COM": "formatter"}


# --- the boot floppy: the loader's sectors, the directory sector, the files ----


def floppy_image(boot, command, files):
    """The loader, then the directory (the command and up to 12 files), then
    each file from a sector of its own (tests/qemu/boot/floppy.cpp reads it)."""
    boot += b"\0" * (-len(boot) % SECTOR)
    if len(command) >= 124 or len(files) > DIRECTORY_FILES:
        raise ValueError("the floppy's directory holds a command of 123 characters and 12 files")
    sector = len(boot) // SECTOR + 1
    directory = b"QDIR" + command.encode("ascii").ljust(124, b"\0")
    data = b""
    for name, content in files:
        directory += name.upper().encode("ascii").ljust(16, b"\0") + struct.pack(
            "<II", sector, len(content)
        )
        directory += b"\0" * 8
        content += b"\0" * (-len(content) % SECTOR)
        data += content
        sector += len(content) // SECTOR
    image = boot + directory.ljust(SECTOR, b"\0") + data
    if len(image) > FLOPPY_BYTES:
        raise ValueError("the files do not fit a 1.44 MB floppy")
    return image.ljust(FLOPPY_BYTES, b"\0")


# --- the report stream ----------------------------------------------------------


class Report:
    """The report stream of one run, taken apart."""

    def __init__(self, data):
        self.files, self.console, self.endings, self.unknown = {}, bytearray(), [], []
        self.screen, self.status, self.failure, self.problem = None, None, None, None
        handles = {}
        at = 0
        try:
            while at < len(data):
                tag = chr(data[at])
                at += 1
                if tag == "F":
                    end = data.index(0, at + 1)
                    handles[data[at]] = data[at + 1 : end].decode("ascii", "replace")
                    self.files[handles[data[at]]] = bytearray()
                    at = end + 1
                elif tag == "D":
                    length = int.from_bytes(data[at + 1 : at + 3], "little")
                    self.files[handles[data[at]]] += data[at + 3 : at + 3 + length]
                    at += 3 + length
                elif tag == "T":
                    length = int.from_bytes(data[at : at + 2], "little")
                    self.console += data[at + 2 : at + 2 + length]
                    at += 2 + length
                elif tag == "X":
                    self.endings.append((data[at], data[at + 1]))
                    at += 2
                elif tag == "S":
                    video = data[at : at + SCREEN_BYTES]
                    self.screen = screen_from_video(
                        video, data[at + SCREEN_BYTES], data[at + SCREEN_BYTES + 1]
                    )
                    at += SCREEN_BYTES + 2
                elif tag == "U":
                    self.unknown.append("%02Xh (AL %02Xh)" % (data[at], data[at + 1]))
                    at += 2
                elif tag == "E":
                    end = data.index(0, at)
                    self.failure = data[at:end].decode("ascii", "replace")
                    at = end + 1
                elif tag == "Q":
                    self.status = data[at]
                    at += 1
                else:
                    raise ValueError("unknown tag %r at byte %d" % (tag, at - 1))
        except (IndexError, ValueError, KeyError) as error:
            self.problem = "the report stream breaks off or is garbled: %s" % error


# --- disk images ----------------------------------------------------------------


class Disk:
    """An IDE disk as QEMU builds it (cylinders as the drive has them; SeaBIOS
    reports one fewer)."""

    def __init__(self, cylinders, heads, sectors):
        self.cylinders, self.heads, self.sectors = cylinders, heads, sectors

    def sector_count(self):
        return self.cylinders * self.heads * self.sectors

    def bios_geometry(self):
        return "%dx%dx%d" % (self.cylinders - 1, self.heads, self.sectors)


def stamped_image(path, disk):
    """Every sector filled with its own number: a write anywhere changes it."""
    with open(path, "wb") as file:
        file.write(
            b"".join(struct.pack("<I", lba) * (SECTOR // 4) for lba in range(disk.sector_count()))
        )


def file_hash(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# --- the cases ------------------------------------------------------------------


class Case:
    """A program run under the key feeder on `disks`; with `direct`, the
    program itself is the floppy's command and its console output is kept.
    `host` asks for the host's own run of the same keys on the same images.
    Unless the case `writes`, every image must be unchanged after the run."""

    def __init__(
        self, name, program, tail, keys, check, disks=(), direct=False, host=False, writes=False
    ):
        self.name, self.program, self.tail, self.keys, self.check = name, program, tail, keys, check
        self.disks, self.direct, self.host, self.writes = list(disks), direct, host, writes
        self.prompt = "C:\\>" + HOST_NAMES.get(program, program) + (" " + tail if tail else "")


def qemu_command(directory, case):
    command = [
        "qemu-system-i386",
        "-accel",
        "tcg",
        "-m",
        "16",
        "-nodefaults",
        "-vga",
        "std",
        "-display",
        "none",
        "-no-reboot",
        "-boot",
        "a",
        "-drive",
        "file=floppy.img,if=floppy,format=raw",
        "-serial",
        "file:report.bin",
        "-device",
        "isa-debug-exit,iobase=0xf4,iosize=0x04",
    ]
    for unit, disk in enumerate(case.disks):
        command += [
            "-drive",
            "file=disk%d.img,if=none,format=raw,id=disk%d" % (unit, unit),
            "-device",
            "ide-hd,drive=disk%d,bus=ide.%d,unit=0,cyls=%d,heads=%d,secs=%d"
            % (unit, unit, disk.cylinders, disk.heads, disk.sectors),
        ]
    return command


def host_reference(directory, case, host_bin):
    """The host's run of the same program, tail and keys on the same images,
    read-only, with the geometry SeaBIOS reports: its screen and status."""
    dump = os.path.join(directory, "host.dump")
    command = [
        os.path.join(host_bin, HOST_NAMES[case.program]),
        "--clock=virtual",
        "--keys=" + case.keys,
        "--dump=" + dump,
    ]
    command += [
        "--disk=image:%s,geometry=%s,ro"
        % (os.path.join(directory, "disk%d.img" % unit), disk.bios_geometry())
        for unit, disk in enumerate(case.disks)
    ]
    if not case.disks:
        command.append("--no-disk")
    if case.tail:
        command += ["--"] + case.tail.split()
    completed = subprocess.run(
        command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=CASE_SECONDS
    )
    return screens.read_dump(dump), completed.returncode  # a dump has no cursor


def run_case(work, index, case, programs, boot, host_bin):
    """Runs one case; returns (outcome or None, why it has none, seconds)."""
    started = time.monotonic()
    directory = os.path.join(work, "case%02d" % index)
    os.mkdir(directory)
    files = []
    if case.direct:
        command = case.program + (" " + case.tail if case.tail else "")
    else:
        command = "RUNKEYS.COM CASE.JOB"
        job = (
            "\r\n".join(
                [
                    "C:\\" + case.program,
                    (" " + case.tail) if case.tail else "",
                    case.prompt,
                    encode_keys(case.keys),
                    "CASE.OUT",
                ]
            )
            + "\r\n"
        )
        files += [("RUNKEYS.COM", read(programs, "RUNKEYS.COM")), ("CASE.JOB", job.encode("ascii"))]
    files.append((case.program, read(programs, case.program)))
    with open(os.path.join(directory, "floppy.img"), "wb") as file:
        file.write(floppy_image(boot, command, files))
    images = [os.path.join(directory, "disk%d.img" % unit) for unit in range(len(case.disks))]
    for image, disk in zip(images, case.disks):
        stamped_image(image, disk)
    hashes_before = [file_hash(image) for image in images]

    try:
        completed = subprocess.run(
            qemu_command(directory, case),
            cwd=directory,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            timeout=CASE_SECONDS,
        )
    except subprocess.TimeoutExpired:
        return None, "QEMU did not end within %d s" % CASE_SECONDS, time.monotonic() - started
    report_path = os.path.join(directory, "report.bin")
    report = Report(open(report_path, "rb").read() if os.path.exists(report_path) else b"")
    why = report.problem or (report.failure and "the loader failed: " + report.failure)
    if not why and report.status is None:
        why = "the loader never finished (QEMU status %d): %s" % (
            completed.returncode,
            completed.stdout.decode(errors="replace").strip(),
        )
    elif not why and completed.returncode != report.status * 2 + 1:
        why = "QEMU ended with %d, not with the loader's status %d" % (
            completed.returncode,
            report.status,
        )
    if why:
        return None, why, time.monotonic() - started

    if case.direct:
        outcome = Printed(report.console.decode("cp437"), ())
        outcome.status = report.status
    elif "CASE.ERR" in report.files:
        return (
            None,
            "RUNKEYS failed: " + report.files["CASE.ERR"].decode(errors="replace"),
            time.monotonic() - started,
        )
    elif "CASE.OUT" not in report.files:
        return None, "RUNKEYS left no result", time.monotonic() - started
    else:
        outcome = Run(bytes(report.files["CASE.OUT"]))
    outcome.report, outcome.images, outcome.disks = report, images, case.disks
    outcome.changed = [
        unit
        for unit, (image, before) in enumerate(zip(images, hashes_before))
        if file_hash(image) != before
    ]
    outcome.reference = host_reference(directory, case, host_bin) if case.host else None
    with open(os.path.join(directory, "qemu.screen"), "w", encoding="utf-8") as file:
        file.write(
            screens.format_fixture(outcome.after if isinstance(outcome, Run) else report.screen)
        )
    if outcome.reference:
        with open(os.path.join(directory, "host.screen"), "w", encoding="utf-8") as file:
            file.write(screens.format_fixture(outcome.reference[0]))
    return outcome, None, time.monotonic() - started


def guarded_run(*arguments):
    """run_case(), with whatever goes wrong in it one case's failure."""
    try:
        return run_case(*arguments)
    except (OSError, ValueError, subprocess.SubprocessError) as error:
        return None, "the case could not be run: %s" % error, 0.0


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as file:
        return file.read()


def main():
    from qemu_cases import CASES

    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--programs", required=True, help="folder with the built .COM files")
    parser.add_argument("--boot", required=True, help="the boot floppy's loader (flat binary)")
    parser.add_argument(
        "--host-bin", default=os.path.join(ROOT, "build", "bin"), help="the host's programs"
    )
    parser.add_argument("--keep", action="store_true", help="keep the case folders")
    parser.add_argument("--only", nargs="*", help="names of the cases to run")
    options = parser.parse_args()
    # The host build whose programs are --host-bin's: its code page table.
    screens.load_code_page(os.path.dirname(os.path.abspath(options.host_bin)))
    with open(options.boot, "rb") as file:
        boot = file.read()
    cases = [c for c in CASES if not options.only or c.name in options.only]

    work = tempfile.mkdtemp(prefix="qemu-tests-")
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        futures = [
            pool.submit(guarded_run, work, i, c, options.programs, boot, options.host_bin)
            for i, c in enumerate(cases)
        ]
        results = [f.result() for f in futures]

    failures = 0
    for index, (case, (outcome, why, seconds)) in enumerate(zip(cases, results)):
        if outcome is not None:
            problems = [case.check(outcome)]
            if not case.writes:
                problems += [
                    "the image of unit %02Xh changed" % (0x80 + unit) for unit in outcome.changed
                ]
            if outcome.report.unknown:
                problems.append(
                    "int 21h functions this DOS does not have: " + ", ".join(outcome.report.unknown)
                )
            if isinstance(outcome, Run):
                problems.append(stack_problem(outcome))
            why = "\n".join(p for p in problems if p)
        if why:
            failures += 1
            print("FAIL %s (case%02d, %.1f s)\n%s\n" % (case.name, index, seconds, why))
        else:
            print("ok   %s (%.1f s)" % (case.name, seconds))
    if options.keep or failures:
        print("case folders kept in " + work)
    else:
        shutil.rmtree(work)
    print(
        "qemu: %d passed, %d failed (%.0f s)"
        % (len(cases) - failures, failures, time.monotonic() - started)
    )
    return 1 if failures else 0


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    sys.exit(main())
