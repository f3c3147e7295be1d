#!/usr/bin/env python3
"""Runs both programs headless with key scripts and faults, as the scenario
tests do, and checks the report each run leaves (--report): it validates
against docs/report.schema.json, every figure and defect in it is what the
screen shows at the end (read from the dump), and the failed reads and calls
it lists are the ones the trace shows failing.

usage: report_test.py BIN_DIR SOURCE_DIR [unittest arguments]
"""
import json
import os
import shutil
import signal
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
SOURCE_DIR = ""
VALIDATOR = None

SMALL = "sim:small,family"  # cylinders 0 to 32 for the format utility, 2 heads, 17 sectors
ALL_READS_FAIL = "sim:ide40,fault=read:*/*/*:10"
NINETY_NINE_BAD = "sim:60x2x17,family,bad=" + "+".join(
    "%d/%d/1" % (t // 2, t % 2) for t in range(99)
)


# ---- a run and what it leaves --------------------------------------------------


class Run:
    def __init__(self, status, report, screen, trace, stdout, stderr):
        self.status, self.report, self.screen, self.trace = status, report, screen, trace
        self.stdout, self.stderr = stdout, stderr


def trace_calls(text):
    """The int 13h calls of a trace: dicts of the register fields, before and after '->'."""
    calls = []
    for line in text.splitlines():
        words = line.split()
        if len(words) < 2 or words[1] != "int13":
            continue
        call, side = {}, "in"
        for word in words[2:]:
            if word == "->":
                side = "out"
            elif "=" in word:
                name, value = word.split("=", 1)
                call[side + "_" + name] = value
        calls.append(call)
    return calls


def run(
    program, disks=(), keys="", dos_args=(), extra=(), real_clock=False, stop_after=None, work=None
):
    work = work or tempfile.mkdtemp(prefix="report-", dir=run.scratch)
    paths = {name: os.path.join(work, name) for name in ("report.json", "dump", "trace")}
    command = [
        os.path.join(BIN_DIR, program),
        "--report=" + paths["report.json"],
        "--dump=" + paths["dump"],
        "--trace=" + paths["trace"],
        "--clock=" + ("real" if real_clock else "virtual"),
        "--keys=" + keys,
    ]
    command += ["--disk=" + disk for disk in disks] + list(extra) + ["--"] + list(dos_args)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if stop_after is not None:
        time.sleep(stop_after)
        process.send_signal(signal.SIGTERM)
    stdout, stderr = process.communicate(timeout=300)
    with open(paths["report.json"]) as f:
        report = json.load(f)
    screen = screens.read_dump(paths["dump"]).rows()
    with open(paths["trace"]) as f:
        trace = trace_calls(f.read())
    return Run(process.returncode, report, screen, trace, stdout, stderr)


# ---- what the screen shows ------------------------------------------------------


def word_at(screen, row, column):
    return screen[row][column:].split(" ")[0]


def shown_figure(screen, row, column):
    """A figure as the benchmark shows it (".0", "155.2", "1.0234"); None for none."""
    word = word_at(screen, row, column)
    return float(word) if word else None


def list_rows(screen):
    """The ten rows of the format utility's list window: (cylinder, head, bfi) texts, blank when empty."""
    rows = []
    for row in range(12, 22):
        text = screen[row]
        rows.append(
            tuple(
                text[start : start + width].strip() for start, width in ((15, 4), (25, 3), (33, 5))
            )
        )
    return rows


def field_text(value):
    return "" if value is None else str(value)


# ---- the tests ---------------------------------------------------------------------


class ReportCase(unittest.TestCase):
    maxDiff = None

    def check(self, result, status, reason):
        VALIDATOR.validate(result.report)
        self.assertEqual(result.status, status, result.stderr.decode(errors="replace"))
        self.assertEqual(result.report["end"]["status"], status)
        self.assertEqual(result.report["end"]["reason"], reason)


class Benchmark(ReportCase):
    # (what, disks, keys, DOS arguments, status, reason, drives measured)
    CASES = [
        ("finished", ["sim:small"], "x", [], 0, "finished", 1),
        ("two drives, the first of the family", [], "x", [], 0, "finished", 2),
        ("Esc in the second test", ["sim:small"], "x{disk:60}{Esc}", [], 1, "escape", 1),
        (
            "Ctrl-Break during the measurement",
            ["sim:small"],
            "x{disk:100}{CtrlBreak}",
            [],
            1,
            "ctrl-break",
            1,
        ),
        (
            "read errors: the dialog abandons the first test",
            ["sim:ide40,fault=read:*/*/*:10:6"],
            "x{idle}y",
            [],
            0,
            "finished",
            1,
        ),
        (
            "read errors carry across tests",
            ["sim:ide40,fault=read:*/*/*:10:3,fault=read:0/0/1:10:3"],
            "x{idle}y",
            [],
            0,
            "finished",
            1,
        ),
        (
            "the key script ends at the read-error dialog",
            [ALL_READS_FAIL],
            "x",
            [],
            3,
            "keys-used-up",
            1,
        ),
        (
            "a drive that stops responding in a seek test",
            ["sim:ide40,fault=seek:*/*/*:AA"],
            "x",
            [],
            5,
            "drive-not-responding",
            1,
        ),
        (
            "a drive that stops responding at the first read",
            ["sim:ide40,fault=read:*/*/*:AA"],
            "x",
            [],
            5,
            "drive-not-responding",
            1,
        ),
        ("the help screen", [], "", ["/?"], 0, "finished", 0),
        ("a wrong option", [], "", ["/x"], 2, "bad-option", 0),
        ("no fixed disk", [], "", [], 5, "no-fixed-disk", 0),
    ]

    def test_reports_match_the_screen_and_the_trace(self):
        for what, disks, keys, dos_args, status, reason, measured in self.CASES:
            with self.subTest(what):
                extra = ["--no-disk"] if what == "no fixed disk" else []
                result = run("vloquark", disks, keys, dos_args, extra)
                self.check(result, status, reason)
                bench = result.report["benchmark"]
                self.assertEqual(len(bench["drives"]), measured)
                for index, drive in enumerate(bench["drives"]):
                    self.check_drive(result.screen, index, drive)
                self.check_failed_reads(result, bench)

    def check_drive(self, screen, index, drive):
        panel = 1 if index == 0 else 40
        self.assertEqual(word_at(screen, 5, panel + 23), str(drive["number"]))
        # The read-error dialog and the not-responding box cover rows 8 to 12 from column 15.
        geometry = drive["geometry"]
        for row, column, value in [
            (8, 12, geometry["cylinders"]),
            (8, 25, geometry["heads"]),
            (9, 11, geometry["sectors_per_track"]),
            (9, 30, drive["block_kilobytes"]),
        ]:
            if screen[row][panel + column + len(str(value))] == " ":
                self.assertEqual(word_at(screen, row, panel + column), str(value), "row %d" % row)
        # The family label takes the place of "Hard" in the results panel's title.
        self.assertEqual(drive["family"], screen[15][panel + 12 : panel + 16] != "Hard")
        tests = {test["test"]: test for test in drive["tests"]}
        for number in range(1, 7):
            shown = shown_figure(screen, 16 + number, panel + 23)
            if number in tests:
                self.assertEqual(shown, tests[number]["figure"], "test %d" % number)
                self.assertGreater(tests[number]["clocks"], 0)
            else:
                self.assertIsNone(shown, "test %d is on the screen but not in the report" % number)
        self.assertEqual(shown_figure(screen, 23, panel + 23), drive["performance_index"])
        # Rates from their totals as the program reckons them: KB × 10 000 / ms, in tenths.
        for test in drive["tests"]:
            if test["test"] <= 3 and not test["abandoned"]:
                ms = test["clocks"] // 1193
                self.assertEqual(
                    round(test["figure"] * 10), test["bytes"] // 1024 * 10000 // max(ms, 1)
                )

    def check_failed_reads(self, result, bench):
        failed = [
            (int(c["in_ch"], 16) | (int(c["in_cl"], 16) & 0xC0) << 2, int(c["out_ah"], 16))
            for c in result.trace
            if c["in_ah"] == "02" and c["out_cf"] == "1"
        ]
        reported = [
            (read["cylinder"], read["status"])
            for drive in bench["drives"]
            for read in drive["failed_reads"]
        ]
        self.assertEqual(reported, failed)
        self.assertEqual(sum(drive["failed_reads_total"] for drive in bench["drives"]), len(failed))


class Formatter(ReportCase):
    # (what, disks, keys, status, reason, passes as (kind, result))
    CASES = [
        ("left from the main menu", [SMALL], "{Esc}", 0, "finished", []),
        (
            "Verify Disk with defects",
            [SMALL + ",bad=3/1/5+7/0/17+20/1/1"],
            "2",
            3,
            "keys-used-up",
            [("verify", "completed")],
        ),
        (
            "Esc stops Verify Disk",
            [SMALL + ",bad=3/1/5"],
            "2{disk:30}{Esc}",
            3,
            "keys-used-up",
            [("verify", "stopped")],
        ),
        (
            "a failure no sector is blamed for",
            [SMALL + ",fault=verify:6/0/1:10:1"],
            "2{idle}{Enter}",
            3,
            "keys-used-up",
            [("verify", "stopped")],
        ),
        (
            "the 99th defect stops the pass",
            [NINETY_NINE_BAD],
            "2{idle}{Enter}",
            3,
            "keys-used-up",
            [("verify", "stopped")],
        ),
        (
            "a drive that stops responding",
            [SMALL + ",bad=3/1/5,fault=verify:5/1/*:80"],
            "2{idle}{Enter}",
            4,
            "drive-not-responding",
            [("verify", "interrupted")],
        ),
        (
            "Surface Analysis with defects",
            [SMALL + ",bad=2/0/3+9/1/17"],
            "3{Enter}",
            3,
            "keys-used-up",
            [("analysis", "completed")],
        ),
        (
            "a low-level format, then its verify",
            [SMALL + ",bad=4/1/9"],
            "1{Enter}3{Enter}1{Enter}1300{Enter}{F10}",
            3,
            "keys-used-up",
            [("format", "completed"), ("verify", "completed")],
        ),
        # The format utility's own Ctrl-Break handler puts the drives back and ends with 5.
        ("Ctrl-Break in the main menu", [SMALL], "{CtrlBreak}", 5, "ctrl-break", []),
    ]

    def test_reports_match_the_screen_and_the_trace(self):
        for what, disks, keys, status, reason, passes in self.CASES:
            with self.subTest(what):
                result = run("formatter", disks, keys)
                self.check(result, status, reason)
                formatter = result.report["formatter"]
                self.assertEqual([(p["kind"], p["result"]) for p in formatter["passes"]], passes)
                self.assertEqual(formatter["passes_total"], len(passes))
                self.check_list(result, formatter)
                self.check_failed_calls(result, formatter)

    def check_list(self, result, formatter):
        entries = [
            (e["cylinder"], e["head"], e["bfi"]) for e in formatter["defect_list"]["entries"]
        ]
        # The list starts empty; a verify starts it over, the others add to it.
        since_last_verify = []
        for p in formatter["passes"]:
            if p["kind"] == "verify":
                since_last_verify = []
            since_last_verify += [(d["cylinder"], d["head"], d["bfi"]) for d in p["defects_found"]]
        self.assertEqual(entries, since_last_verify)
        for p in formatter["passes"]:
            geometry = p["geometry"]
            for d in p["defects_found"]:
                self.assertEqual(d["bfi"], (d["sector"] - 1) * 612 + 1)
                self.assertEqual(
                    d["lba"],
                    (d["cylinder"] * geometry["heads"] + d["head"]) * geometry["sectors_per_track"]
                    + d["sector"]
                    - 1,
                )
        if not any("Defect List for Drive" in row for row in result.screen):
            return
        # The browse: the open row (after the last entry) is highlighted, four rows above it.
        rows = list_rows(result.screen)
        for line, shown in enumerate(rows):
            slot = len(entries) + line - 4
            want = (
                tuple(field_text(v) for v in entries[slot])
                if 0 <= slot < len(entries)
                else ("", "", "")
            )
            self.assertEqual(shown, want, "list row %d" % line)

    def check_failed_calls(self, result, formatter):
        failed = [
            (
                int(c["in_ah"], 16),
                int(c["out_ah"], 16),
                int(c["in_ch"], 16) | (int(c["in_cl"], 16) & 0xC0) << 2,
                int(c["in_dh"], 16),
                int(c["in_cl"], 16) & 0x3F,
            )
            for c in result.trace
            if c["out_cf"] == "1" and c["in_ah"] in ("02", "03", "04", "05")
        ]
        reported = [
            (call["ah"], call["status"], call["cylinder"], call["head"], call["sector"])
            for p in formatter["passes"]
            for call in p["failed_calls"]
        ]
        self.assertEqual(reported, failed)


class Outputs(ReportCase):
    def test_report_on_standard_output_holds_nothing_else(self):
        # The script waits for disk calls while the program waits for a key: a host message.
        command = [
            os.path.join(BIN_DIR, "formatter"),
            "--report=-",
            "--clock=virtual",
            "--disk=" + SMALL,
            "--keys=2{disk:100000}x",
        ]
        done = subprocess.run(command, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 3)
        checked = subprocess.run(
            [sys.executable, "-m", "json.tool"], input=done.stdout, capture_output=True
        )
        self.assertEqual(checked.returncode, 0, checked.stderr)
        report = json.loads(done.stdout)
        VALIDATOR.validate(report)
        self.assertEqual(report["end"]["reason"], "keys-used-up")
        self.assertIn(b"the key script waits for", done.stderr)

    def test_a_signal_leaves_the_report_of_the_pass_it_cut(self):
        # On the real clock the pass begins after the menu's animations; on a busy machine that
        # can take longer than the first wait, so the signal comes later until it cuts the pass.
        for stop_after in (1.5, 5, 15):
            result = run(
                "formatter", ["sim:ide40,family"], "2", real_clock=True, stop_after=stop_after
            )
            if result.report.get("formatter", {}).get("passes"):
                break
        self.check(result, 143, "signal")
        self.assertEqual(result.report["end"]["signal"], 15)
        passes = result.report["formatter"]["passes"]
        self.assertEqual([(p["kind"], p["result"]) for p in passes], [("verify", "interrupted")])

    def test_disks_as_attached(self):
        image = os.path.join(tempfile.mkdtemp(dir=run.scratch), "disk.img")
        with open(image, "wb") as f:
            f.truncate(20 * 4 * 17 * 512)
        result = run("vloquark", ["sim:ide40,family", "image:%s,ro" % image], "", [], ["--mono"])
        VALIDATOR.validate(result.report)
        disks = result.report["disks"]
        self.assertEqual(
            [(d["unit"], d["kind"], d["model"], d["path"]) for d in disks],
            [(0x80, "sim", "ide40", None), (0x81, "image", None, image)],
        )
        self.assertEqual(
            [d["geometry"] for d in disks],
            [
                {"cylinders": 977, "heads": 5, "sectors_per_track": 17},
                {"cylinders": 20, "heads": 4, "sectors_per_track": 17},
            ],
        )
        self.assertEqual(
            [(d["family"], d["read_only"], d["host_cache_bypassed"]) for d in disks],
            [(True, False, False), (False, True, False)],
        )


def main():
    global BIN_DIR, SOURCE_DIR, VALIDATOR
    BIN_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
    screens.load_code_page(os.path.dirname(os.path.abspath(BIN_DIR)))
    with open(os.path.join(SOURCE_DIR, "docs", "report.schema.json")) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    VALIDATOR = jsonschema.Draft202012Validator(schema)
    run.scratch = tempfile.mkdtemp(prefix="report-test-")
    try:
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    finally:
        shutil.rmtree(run.scratch, ignore_errors=True)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
