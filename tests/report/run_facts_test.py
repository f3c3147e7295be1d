#!/usr/bin/env python3
"""The report's second schema: what it says of the run itself (versions, times,
host, run id, command line, disks as described and as the kernel knows them),
strings with bytes that are not UTF-8, an abandoned test's bytes, the precise
figures beside the screen's, the timed calls of a disk that takes real time,
the list entries' places, and --save-bad-blocks read back by e2fsprogs.

usage: run_facts_test.py BIN_DIR SOURCE_DIR [unittest arguments]
"""
import datetime
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
)
import screens  # noqa: E402

BIN_DIR = ""
VALIDATOR = None
SCRATCH = ""
CLOCKS_PER_SECOND = 1193182


class Run:
    def __init__(self, command, status, raw, screen, stderr, work):
        self.command, self.status, self.raw, self.screen, self.stderr, self.work = (
            command,
            status,
            raw,
            screen,
            stderr,
            work,
        )
        # Strictly UTF-8: a stray byte written as it came would fail here.
        self.report = json.loads(raw.decode("utf-8"))


def run(program, disks=(), keys="", dos_args=(), extra=(), clock="virtual", work=None):
    """A headless run with its report and dump; arguments may be bytes."""
    work = work or tempfile.mkdtemp(dir=SCRATCH)
    report, dump = os.path.join(work, "report.json"), os.path.join(work, "dump")
    command = [
        os.path.join(BIN_DIR, program),
        "--report=" + report,
        "--dump=" + dump,
        "--clock=" + clock,
        "--keys=" + keys,
    ]
    command += [b"--disk=" + d if isinstance(d, bytes) else "--disk=" + d for d in disks]
    command += list(extra) + ["--"] + list(dos_args)
    done = subprocess.run(command, capture_output=True, timeout=300)
    with open(report, "rb") as f:
        raw = f.read()
    result = Run(command, done.returncode, raw, screens.read_dump(dump).rows(), done.stderr, work)
    VALIDATOR.validate(result.report)
    return result


def blank_image(name, cylinders, heads=4, sectors=17):
    path = os.path.join(tempfile.mkdtemp(dir=SCRATCH), name)
    with open(path, "wb") as f:
        f.truncate(cylinders * heads * sectors * 512)
    return path


def tests_of(result, drive=0):
    return {t["name"]: t for t in result.report["benchmark"]["drives"][drive]["tests"]}


class Ends(unittest.TestCase):
    def test_a_max_time_end_is_time_limit(self):
        result = run("vloquark", ["sim:ide40"], "x", extra=["--max-time=0.5"])
        self.assertEqual(result.status, 75)
        self.assertEqual(result.report["end"]["reason"], "time-limit")
        self.assertEqual(
            result.report["max_time"], {"given": "0.5", "clocks": (CLOCKS_PER_SECOND + 1) // 2}
        )

    def test_an_abandoned_test_has_the_bytes_its_counter_shows(self):
        # Every read fails six times: five are counted, the sixth opens the dialog.
        disk = "sim:ide40,fault=read:*/*/*:10:6"
        at_dialog = run("vloquark", [disk], "x")
        self.assertEqual(at_dialog.report["end"]["reason"], "keys-used-up")
        counter = re.search(r"Bytes Read:\s*(\d+)\s+KB", at_dialog.screen[7])
        self.assertIsNotNone(counter, at_dialog.screen[7])
        after = run("vloquark", [disk], "x{idle}y")
        first = after.report["benchmark"]["drives"][0]["tests"][0]
        self.assertEqual(
            (first["name"], first["abandoned"], first["figure"]), ("random-read", True, 0)
        )
        self.assertEqual(first["bytes"], int(counter.group(1)) * 1024)
        self.assertGreater(first["bytes"], 0)
        self.assertIsNone(first["precise_figure"])


class StrayBytes(unittest.TestCase):
    def test_a_tail_and_a_path_that_are_not_utf8(self):
        image = blank_image("disk\xff.img".encode("latin-1").decode("utf-8", "surrogateescape"), 20)
        image_bytes = os.fsencode(image)
        result = run("vloquark", [b"image:" + image_bytes + b",ro"], "x", dos_args=[b"/\xc2"])
        report = result.report
        self.assertEqual(report["command_tail"], " /\ufffd")
        self.assertEqual(report["command_tail_bytes"], "202fc2")
        disk = report["disks"][0]
        self.assertEqual(disk["path"], image_bytes.decode("utf-8", "replace"))
        self.assertEqual(bytes.fromhex(disk["path_bytes"]), image_bytes)
        self.assertEqual(bytes.fromhex(disk["absolute_path_bytes"]), os.path.realpath(image_bytes))
        self.assertEqual(bytes.fromhex(disk["description"]["target_bytes"]), image_bytes)
        self.assertEqual(disk["description"]["options"], ["ro"])
        argv = [os.fsencode(a) if isinstance(a, str) else a for a in result.command]
        self.assertEqual([bytes.fromhex(h) for h in report["command_line_bytes"]], argv)
        self.assertEqual(report["command_line"], [a.decode("utf-8", "replace") for a in argv])

    def test_whole_characters_are_kept_and_controls_escaped(self):
        result = run("vloquark", ["sim:small"], "", dos_args=["/?", "\u00e9\u20ac\U0001F600\t"])
        self.assertEqual(result.report["command_tail"], " /? \u00e9\u20ac\U0001F600\t")
        self.assertNotIn("command_tail_bytes", result.report)
        self.assertIn(b"\\u0009", result.raw)


class RunFacts(unittest.TestCase):
    def test_versions_times_host_and_command_line(self):
        before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        runs = [
            run("vloquark", ["sim:small,family"], "x"),
            run("formatter", ["sim:small"], "{Esc}"),
        ]
        after = datetime.datetime.now(datetime.timezone.utc)
        version = subprocess.run(
            [os.path.join(BIN_DIR, "vloquark"), "--version"], capture_output=True, text=True
        )
        for result, program_version in zip(runs, ["Version 1.3", "ver 1.01"]):
            report = result.report
            self.assertEqual(report["program_version"], program_version)
            self.assertEqual(report["host_version"], version.stdout.split()[-1])
            started, ended = (
                datetime.datetime.strptime(report[k], "%Y-%m-%dT%H:%M:%S.%f%z")
                for k in ("started", "ended")
            )
            self.assertLessEqual(before, started)
            self.assertLessEqual(started, ended)
            self.assertLessEqual(ended, after)
            self.assertAlmostEqual(
                report["wall_seconds"], (ended - started).total_seconds(), delta=0.01
            )
            self.assertEqual(report["hostname"], socket.gethostname())
            self.assertEqual(report["command_line"], result.command)
            self.assertEqual(
                report["units"], {"KB": 1024, "MB": 1000000, "timer_clocks_per_second": 1193182}
            )
        self.assertNotEqual(runs[0].report["run_id"], runs[1].report["run_id"])
        self.assertEqual(runs[0].report["keys"], "x")
        self.assertIsNone(runs[0].report["max_time"])
        self.assertEqual(
            runs[0].report["disks"][0]["description"],
            {"text": "sim:small,family", "kind": "sim", "target": "small", "options": ["family"]},
        )

    def test_the_built_in_pair_has_no_description(self):
        result = run("vloquark", [], "", dos_args=["/?"])
        self.assertEqual([d["description"] for d in result.report["disks"]], [None, None])
        self.assertEqual(
            [(d["absolute_path"], d["size_bytes"], d["device"]) for d in result.report["disks"]],
            [(None, None, None)] * 2,
        )

    def test_an_image_by_its_absolute_path_and_size(self):
        image = blank_image("disk.img", 20)
        link = os.path.join(os.path.dirname(image), "link.img")
        os.symlink("disk.img", link)
        result = run("formatter", ["image:%s,ro,geometry=20x4x17" % link], "{Esc}")
        disk = result.report["disks"][0]
        self.assertEqual((disk["path"], disk["absolute_path"]), (link, os.path.realpath(image)))
        self.assertEqual(disk["size_bytes"], 20 * 4 * 17 * 512)
        self.assertEqual(disk["description"]["options"], ["ro", "geometry=20x4x17"])
        self.assertIsNone(disk["device"])


class PreciseFigures(unittest.TestCase):
    def test_figures_under_100_ms_are_named_as_bounds(self):
        # An image's seek costs only its command time: each seek test takes about 32 ms.
        result = run("vloquark", ["image:%s,ro" % blank_image("disk.img", 200)], "x")
        self.assertEqual(result.status, 0, result.stderr)
        tests = tests_of(result)
        for name, test in tests.items():
            seconds = test["clocks"] / CLOCKS_PER_SECOND
            if test["unit"] == "KB/s":
                self.assertAlmostEqual(
                    test["precise_figure"], test["bytes"] / 1024 / seconds, places=2
                )
            else:
                self.assertAlmostEqual(
                    test["precise_figure"], seconds * 1000 / test["moves"], places=5
                )
        fast = [name for name, test in tests.items() if test["clocks"] < CLOCKS_PER_SECOND // 10]
        self.assertEqual(fast, ["average-seek", "maximum-seek", "track-to-track"])
        lines = [line for line in result.stderr.decode().splitlines() if "under 100 ms" in line]
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(": drive 1 average-seek, maximum-seek, track-to-track; ", lines[0])
        for name in set(tests) - set(fast):
            self.assertNotIn(name, lines[0])
        self.assertIn("precise_figure", lines[0])

    def test_no_line_when_every_test_took_long_enough(self):
        result = run("vloquark", ["sim:ide40"], "x")
        self.assertNotIn(b"under 100 ms", result.stderr)
        for test in tests_of(result).values():
            self.assertNotIn("calls_us", test)


@unittest.skipUnless(shutil.which("nbdkit"), "nbdkit is missing")
class TimedCalls(unittest.TestCase):
    def test_a_disk_that_takes_real_time_has_its_calls_timed(self):
        work = tempfile.mkdtemp(dir=SCRATCH)
        sock = os.path.join(work, "nbd.sock")
        server = subprocess.Popen(
            ["nbdkit", "--foreground", "--unix", sock, "memory", "8M"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        try:
            for _ in range(100):
                if os.path.exists(sock):
                    break
                time.sleep(0.05)
            result = run(
                "vloquark",
                ["nbd:nbd+unix:///?socket=%s,geometry=100x4x17" % sock],
                "x",
                clock="real",
                work=work,
            )
        finally:
            server.terminate()
            server.wait()
        self.assertEqual(result.status, 0, result.stderr)
        tests = tests_of(result)
        self.assertEqual(len(tests), 6)
        for name, test in tests.items():
            calls = test["calls_us"]
            self.assertEqual(calls["count"], 25 if test["unit"] == "KB/s" else 129, name)
            self.assertLessEqual(calls["min"], calls["median"])
            self.assertLessEqual(calls["median"], calls["p99"])
            self.assertLessEqual(calls["p99"], calls["max"])
            self.assertTrue(calls["min"] <= calls["mean"] <= calls["max"])
            # The timed intervals hold the calls and a little of the program around them.
            self.assertLessEqual(
                calls["mean"] * calls["count"] / 1e6, test["clocks"] / CLOCKS_PER_SECOND * 1.001
            )


@unittest.skipUnless(
    os.geteuid() == 0 and shutil.which("losetup"), "needs root and losetup for a loop device"
)
class LoopDevice(unittest.TestCase):
    def test_a_device_by_the_kernel_s_name_size_and_identity(self):
        image = blank_image("loop.img", 100)
        made = subprocess.run(
            ["losetup", "--find", "--show", image], capture_output=True, text=True
        )
        if made.returncode != 0:
            self.skipTest("no loop device: " + made.stderr.strip())
        device = made.stdout.strip()
        try:
            link = os.path.join(os.path.dirname(image), "dev-link")
            os.symlink(device, link)
            result = run("vloquark", ["device:%s,geometry=100x4x17" % link], "x", clock="real")
        finally:
            subprocess.run(["losetup", "-d", device])
        self.assertEqual(result.status, 0, result.stderr)
        disk = result.report["disks"][0]
        self.assertEqual(
            (disk["kind"], disk["path"], disk["absolute_path"]), ("device", link, device)
        )
        self.assertEqual(disk["size_bytes"], 100 * 4 * 17 * 512)
        # A loop device has no device folder in sysfs: no model, serial or world-wide name.
        self.assertEqual(disk["device"], {"model": None, "serial": None, "wwn": None})
        self.assertEqual(disk["description"]["options"], ["geometry=100x4x17"])
        for name, test in tests_of(result).items():
            self.assertIn("calls_us", test, name)


class DefectPlaces(unittest.TestCase):
    def run_with_list(self, entries, keys, bad="", extra=()):
        work = tempfile.mkdtemp(dir=SCRATCH)
        defects = os.path.join(work, "defects.txt")
        with open(defects, "w") as f:
            f.write("".join("%d %d %d\n" % entry for entry in entries))
        image = blank_image("fs.img", 80)
        disk = "image:%s%s" % (image, ",bad=" + bad if bad else "")
        return (
            run("formatter", [disk], keys, extra=["--defects=" + defects] + list(extra), work=work),
            image,
        )

    def test_list_entries_have_their_sector_and_lba(self):
        # BFI 10410 designates sector slot 17, past the track's 17 sectors.
        result, _ = self.run_with_list(
            [(3, 1, 1), (3, 1, 612), (10, 3, 10400), (10, 3, 10410)], "{Esc}"
        )
        entries = result.report["formatter"]["defect_list"]["entries"]
        self.assertEqual(
            [(e["sector"], e["lba"]) for e in entries],
            [
                (1, (3 * 4 + 1) * 17),
                (2, (3 * 4 + 1) * 17 + 1),
                (17, (10 * 4 + 3) * 17 + 16),
                (None, None),
            ],
        )

    def test_bad_blocks_for_e2fsprogs(self):
        found = "40/1/5+60/2/17+60/2/16+70/3/1"
        lbas = [
            (c * 4 + h) * 17 + s - 1
            for c, h, s in [(40, 1, 5), (60, 2, 17), (60, 2, 16), (70, 3, 1)]
        ]
        for size in (4096, 1024, 512):
            with self.subTest(block_size=size):
                work = tempfile.mkdtemp(dir=SCRATCH)
                blocks_file = os.path.join(work, "bad.txt")
                option = "--save-bad-blocks=" + blocks_file + ("" if size == 4096 else ",%d" % size)
                # Surface Analysis starts the list over: the preset entry is gone, what it found is there.
                result, image = self.run_with_list([(30, 0, 1)], "3{Enter}", found, [option])
                self.assertEqual(result.report["end"]["reason"], "keys-used-up", result.stderr)
                with open(blocks_file) as f:
                    lines = f.read().splitlines()
                self.assertEqual(
                    lines, [str(b) for b in sorted({lba * 512 // size for lba in lbas})]
                )
                if size == 4096 and shutil.which("mke2fs"):
                    self.check_e2fsprogs(image, blocks_file, lines)

    def test_the_list_entries_as_blocks(self):
        # Two entries in one 4 KB block, one with no place on the track.
        work = tempfile.mkdtemp(dir=SCRATCH)
        path = os.path.join(work, "bad.txt")
        result, _ = self.run_with_list(
            [(30, 0, 1), (30, 0, 612), (50, 2, 10410), (20, 3, 16 * 612)],
            "{Esc}",
            extra=["--save-bad-blocks=" + path],
        )
        self.assertEqual(result.status, 0, result.stderr)
        with open(path) as f:
            lines = f.read().splitlines()
        self.assertEqual(
            lines, [str(((20 * 4 + 3) * 17 + 16) * 512 // 4096), str(30 * 4 * 17 * 512 // 4096)]
        )

    def check_e2fsprogs(self, image, blocks_file, lines):
        def bad_blocks_of(path):
            return subprocess.run(
                ["dumpe2fs", "-b", path], capture_output=True, text=True
            ).stdout.split()

        subprocess.run(
            ["mke2fs", "-q", "-F", "-t", "ext2", "-b", "4096", "-l", blocks_file, image], check=True
        )
        self.assertEqual(bad_blocks_of(image), lines)
        subprocess.run(["mke2fs", "-q", "-F", "-t", "ext2", "-b", "4096", image], check=True)
        self.assertEqual(bad_blocks_of(image), [])
        checked = subprocess.run(
            ["e2fsck", "-f", "-y", "-l", blocks_file, image], capture_output=True
        )
        self.assertIn(checked.returncode, (0, 1), checked.stdout)
        self.assertEqual(bad_blocks_of(image), lines)
        tested = subprocess.run(
            ["badblocks", "-b", "4096", "-i", blocks_file, image], capture_output=True
        )
        self.assertEqual(tested.returncode, 0, tested.stderr)

    def test_the_file_is_written_at_every_end(self):
        for keys, reason in [
            ("{Esc}", "finished"),
            ("2", "keys-used-up"),
            ("{CtrlBreak}", "ctrl-break"),
        ]:
            with self.subTest(reason):
                work = tempfile.mkdtemp(dir=SCRATCH)
                path = os.path.join(work, "bad.txt")
                result = run(
                    "formatter",
                    ["sim:small,bad=3/1/5"],
                    keys,
                    extra=["--save-bad-blocks=" + path],
                    work=work,
                )
                self.assertEqual(result.report["end"]["reason"], reason)
                with open(path) as f:
                    self.assertEqual(
                        f.read(),
                        "" if keys != "2" else "%d\n" % (((3 * 2 + 1) * 17 + 4) * 512 // 4096),
                    )

    def test_a_wrong_block_size_is_refused(self):
        for value in ("f,1000", "f,256", "f,131072", "f,", ",4096"):
            with self.subTest(value):
                done = subprocess.run(
                    [os.path.join(BIN_DIR, "formatter"), "--save-bad-blocks=" + value, "--keys="],
                    capture_output=True,
                    timeout=60,
                )
                self.assertEqual(done.returncode, 64)
                self.assertIn(b"--save-bad-blocks=" + value.encode(), done.stderr)


def main():
    global BIN_DIR, VALIDATOR, SCRATCH
    BIN_DIR, source_dir = sys.argv[1], sys.argv[2]
    screens.load_code_page(os.path.dirname(os.path.abspath(BIN_DIR)))
    with open(os.path.join(source_dir, "docs", "report.schema.json")) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    VALIDATOR = jsonschema.Draft202012Validator(schema)
    SCRATCH = tempfile.mkdtemp(prefix="run-facts-test-")
    try:
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    finally:
        shutil.rmtree(SCRATCH, ignore_errors=True)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
