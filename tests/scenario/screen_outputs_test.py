#!/usr/bin/env python3
"""Whole-program tests of --screenshot and --record: the picture is drawn
again here from the run's dump and the font file, and the recording is played
through a terminal emulator (pyte), both compared with the dump.

usage: screen_outputs_test.py BIN_DIR SOURCE_DIR FONT_FILE [unittest arguments]
"""
import gzip
import json
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pyte
from PIL import Image

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
)
import screens  # noqa: E402

BIN_DIR = ""
SOURCE_DIR = ""
FONT_FILE = ""
GLYPHS = []  # 256 lists of 16 row bytes, in code page 437 order

# fmt: off
CGA = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
# fmt: on
BLACK, GREEN, LIGHT_GREEN = CGA[0], CGA[2], CGA[10]
CLOCKS_PER_SECOND = 1193182
FRAME_SECONDS = 1 / 50


def load_font():
    """The font file's glyphs by code page 437 code, through its Unicode table."""
    data = (
        gzip.open(FONT_FILE).read() if FONT_FILE.endswith(".gz") else open(FONT_FILE, "rb").read()
    )
    owners = {}
    if data[:2] == b"\x36\x04":
        count, height, start = (512 if data[2] & 1 else 256), data[3], 4
        at = start + count * height
        for glyph in range(count):
            in_sequence = False
            while True:
                (value,) = struct.unpack_from("<H", data, at)
                at += 2
                if value == 0xFFFF:
                    break
                in_sequence = in_sequence or value == 0xFFFE
                if not in_sequence:
                    owners.setdefault(value, glyph)
    else:
        start, flags, count, height = struct.unpack_from("<4I", data, 8)
        at = start + count * height
        for glyph in range(count):
            end = data.index(b"\xff", at)
            text = data[at:end].split(b"\xfe")[0].decode("utf-8")
            for character in text:
                owners.setdefault(ord(character), glyph)
            at = end + 1
    assert height == 16, "an 8 x 16 font"
    glyphs = []
    for code in range(256):
        glyph = owners[ord(screens.shown(code))]
        glyphs.append(list(data[start + glyph * 16 : start + glyph * 16 + 16]))
    return glyphs


def paint(attribute, mono):
    """(foreground, background, underline) of a cell as the adapter shows it."""
    if not mono:
        return CGA[attribute & 15], CGA[(attribute >> 4) & 7], False
    if attribute & 0x77 == 0x00:
        return BLACK, BLACK, False
    if attribute & 0x77 == 0x70:
        return BLACK, GREEN, False
    return (LIGHT_GREEN if attribute & 8 else GREEN), BLACK, attribute & 7 == 1


def expected_picture(dump, mono):
    pixels = bytearray(640 * 400 * 3)
    for row, column in dump.cells():
        code, attribute = dump.cell(row, column)
        foreground, background, underline = paint(attribute, mono)
        glyph = GLYPHS[code]
        for y in range(16):
            bits = 0xFF if underline and y == 15 else glyph[y]
            at = ((row * 16 + y) * 640 + column * 8) * 3
            for x in range(8):
                pixels[at + 3 * x : at + 3 * x + 3] = bytes(
                    foreground if bits & (0x80 >> x) else background
                )
    return bytes(pixels)


def run(program, host_args, dos_args=(), keys=""):
    command = [os.path.join(BIN_DIR, program), "--clock=virtual", "--keys=" + keys] + list(
        host_args
    )
    command += ["--"] + list(dos_args) if dos_args else []
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def read_cast(path):
    with open(path, encoding="utf-8") as cast:
        lines = cast.read().splitlines()
    return json.loads(lines[0]), [json.loads(line) for line in lines[1:]]


class ScreenOutputs(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def dump(self):
        return screens.read_dump(self.path("dump"))

    def outputs(self):
        return [
            "--dump=" + self.path("dump"),
            "--screenshot=" + self.path("screen.png"),
            "--record=" + self.path("screen.cast"),
        ]

    def check_picture(self, dump, mono):
        with Image.open(self.path("screen.png")) as picture:
            self.assertEqual(picture.format, "PNG")
            self.assertEqual(picture.size, (640, 400))
            shown = picture.convert("RGB").tobytes()
        expected = expected_picture(dump, mono)
        if shown != expected:
            first = next(i for i in range(len(shown)) if shown[i] != expected[i]) // 3
            row, column = first // 640 // 16, first % 640 // 8
            self.fail(
                "cell row %d column %d (character %02Xh, attribute %02Xh) is not drawn as expected"
                % ((row, column) + dump.cell(row, column))
            )

    def check_recording(self, dump, mono, end_clock=None):
        header, events = read_cast(self.path("screen.cast"))
        self.assertEqual((header["version"], header["width"], header["height"]), (2, 80, 25))
        self.assertIsInstance(header["timestamp"], int)
        times = [event[0] for event in events]
        self.assertTrue(all(event[1] == "o" and isinstance(event[2], str) for event in events))
        self.assertEqual(times, sorted(times), "times never go back")
        gaps = [b - a for a, b in zip(times[:-1], times[1:-1])]
        self.assertTrue(
            all(gap >= FRAME_SECONDS - 1e-5 for gap in gaps), "at most 50 frames a second"
        )
        if end_clock is not None:
            self.assertAlmostEqual(times[-1], end_clock / CLOCKS_PER_SECOND, delta=2e-6)

        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        for event in events:
            stream.feed(event[2].encode("utf-8"))
        self.assertEqual(screen.display, dump.shown_rows())
        for row, column in dump.cells():
            shown = screen.buffer[row][column]
            attribute = dump.attrs[row][column]
            foreground, background, underline = paint(attribute, mono)
            self.assertEqual(
                (shown.fg, shown.bg, shown.underscore),
                ("%02x%02x%02x" % foreground, "%02x%02x%02x" % background, underline),
                "row %d column %d, attribute %02Xh" % (row, column, attribute),
            )
        return events

    def test_every_character_and_attribute(self):
        # The probe draws all 256 characters and all 256 attributes; f and c
        # change every cell or one cell, so that the recording redraws in part.
        keys = "{ms:40}f{ms:40}c{ms:40}f{ms:40}c{ms:40}cf{ms:40}{Esc}"
        for mono in (False, True):
            with self.subTest(mono=mono):
                args = (
                    self.outputs()
                    + ["--trace=" + self.path("trace")]
                    + (["--mono"] if mono else [])
                )
                result = run("term_probe", args, keys=keys)
                self.assertEqual(result.returncode, 0, result.stderr)
                end_clock = int(self.read("trace").decode().splitlines()[-1].split()[0])
                self.check_picture(self.dump(), mono)
                events = self.check_recording(self.dump(), mono, end_clock)
                self.assertGreaterEqual(len(events), 6, "a frame after each change")
                self.assertTrue(
                    any(len(event[2]) < 200 for event in events), "one cell redrawn alone"
                )

        # Whole-program: the probe's drawing first, then the probe changed (f).
        result = run("term_probe", self.outputs(), keys="f{Esc}")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.check_picture(self.dump(), False)

    def test_cells_look_as_the_adapter_shows_them(self):
        # Straight from the pixels, one cell per attribute: (mono, attribute,
        # glyph's colour, background, last pixel row all glyph's colour).
        cases = [
            (False, 0x1E, CGA[14], CGA[1], False),
            (False, 0x9E, CGA[14], CGA[1], False),  # blink left out
            (False, 0x4F, CGA[15], CGA[4], False),
            (False, 0x70, BLACK, CGA[7], False),
            (True, 0x07, GREEN, BLACK, False),
            (True, 0x0F, LIGHT_GREEN, BLACK, False),
            (True, 0x70, BLACK, GREEN, False),
            (True, 0x01, GREEN, BLACK, True),
            (True, 0x09, LIGHT_GREEN, BLACK, True),
            (True, 0x00, BLACK, BLACK, False),
            (True, 0x08, BLACK, BLACK, False),
            (True, 0x80, BLACK, BLACK, False),
            (True, 0x88, BLACK, BLACK, False),
        ]
        pictures = {}
        for mono in (False, True):
            result = run("term_probe", self.outputs() + (["--mono"] if mono else []))
            self.assertEqual(result.returncode, 3, result.stderr)
            with Image.open(self.path("screen.png")) as picture:
                pictures[mono] = (self.dump(), picture.convert("RGB"))
        for mono, attribute, glyph_colour, background, underlined in cases:
            with self.subTest(mono=mono, attribute="%02Xh" % attribute):
                dump, picture = pictures[mono]
                # The probe's colour table: a hex digit, then a blank, in each attribute.
                row, column = next(
                    (r, c)
                    for r, c in dump.cells()
                    if dump.attrs[r][c] == attribute and dump.chars[r][c] != 0x20
                )
                glyph = GLYPHS[dump.chars[row][column]]
                for y in range(16):
                    for x in range(8):
                        lit = glyph[y] & (0x80 >> x) or (underlined and y == 15)
                        self.assertEqual(
                            picture.getpixel((column * 8 + x, row * 16 + y)),
                            glyph_colour if lit else background,
                            (x, y),
                        )
                self.assertTrue(any(glyph), "a digit has pixels")

    def test_benchmark_run_at_machine_speed(self):
        # The built-in machine's whole run: the recording's clock is machine time.
        result = run("vloquark", self.outputs() + ["--trace=" + self.path("trace")], keys="x")
        self.assertEqual(result.returncode, 0, result.stderr)
        end_clock = int(self.read("trace").decode().splitlines()[-1].split()[0])
        self.check_picture(self.dump(), False)
        events = self.check_recording(self.dump(), False, end_clock)
        self.assertGreater(len(events), 100, "the cylinder map moves all through the run")
        self.assertGreater(events[-1][0], 10, "seconds of machine time, not of the host")
        # No frame inside a disk call: between its start and the end of its service time.
        calls = [
            (int(start), int(start) + int(dt))
            for start, dt in re.findall(
                r"^(\d+) int13 .* dt=(\d+)$", self.read("trace").decode(), re.M
            )
        ]
        self.assertGreater(len(calls), 1000)
        frames = [round(event[0] * CLOCKS_PER_SECOND) for event in events]
        inside = [
            (frame, call) for frame in frames for call in calls if call[0] + 1 < frame < call[1] - 1
        ]
        self.assertEqual(inside, [])

    def test_a_change_is_not_held_back_by_a_wait(self):
        # f redraws every cell and the probe waits for the next key a second:
        # its frame falls due 20 ms after the first, during the wait.
        result = run("term_probe", self.outputs(), keys="f{ms:1000}c{ms:100}{Esc}")
        self.assertEqual(result.returncode, 0, result.stderr)
        _, events = read_cast(self.path("screen.cast"))
        times = [round(event[0], 3) for event in events]
        self.assertEqual(times[1:], [0.02, 1.0, 1.1], "f, then c, then the end")
        self.assertGreater(len(events[1][2]), 10000, "f changed every cell")
        self.assertLess(len(events[2][2]), 100, "c changed one cell")

    def test_a_crash_and_a_stop_still_leave_both(self):
        for name, status in [("SEGV", -signal.SIGSEGV), ("TERM", 128 + signal.SIGTERM)]:
            with self.subTest(signal=name):
                command = (
                    [os.path.join(BIN_DIR, "term_probe"), "--keys="]
                    + self.outputs()
                    + ["--", "/busy"]
                )
                process = subprocess.Popen(
                    command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE
                )
                time.sleep(0.3)
                process.send_signal(getattr(signal, "SIG" + name))
                _, errors = process.communicate(timeout=30)
                if status == -signal.SIGSEGV and process.returncode == 1:
                    # A sanitizer build reports the crash and exits instead.
                    self.assertIn(b"Sanitizer", errors)
                else:
                    self.assertEqual(process.returncode, status)
                dump = self.dump()
                self.check_picture(dump, False)
                self.check_recording(dump, False)

    def test_paths_that_cannot_be_written(self):
        with open(self.path("earlier.cast"), "w") as earlier:
            earlier.write("earlier\n")
        missing = os.path.join(self.folder.name, "no", "such", "folder")
        cases = [
            (["--screenshot=" + missing + "/s.png"], "--screenshot=" + missing),
            (["--record=" + missing + "/r.cast"], "--record=" + missing),
            # Opened before the trace, emptied only when the run writes.
            (["--record=" + self.path("earlier.cast"), "--trace=" + missing + "/t"], missing),
        ]
        for args, names in cases:
            with self.subTest(args=args):
                result = run(
                    "pc_probe", args + ["--dump=" + self.path("dump")], ["say", "x", "exit", "0"]
                )
                self.assertEqual(result.returncode, 64)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(names, result.stderr)
                self.assertFalse(os.path.exists(self.path("dump")), "nothing written")
        self.assertEqual(self.read("earlier.cast"), b"earlier\n")


def main():
    global BIN_DIR, SOURCE_DIR, FONT_FILE, GLYPHS
    BIN_DIR, SOURCE_DIR, FONT_FILE = sys.argv[1:4]
    screens.load_code_page(os.path.dirname(os.path.abspath(BIN_DIR)))
    GLYPHS = load_font()
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
