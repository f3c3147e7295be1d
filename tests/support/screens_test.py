#!/usr/bin/env python3
"""Tests of screens.py: the build's code page table, the fixtures as the harness writes them,
the comparison with cells left out, and UPDATE_FIXTURES=1.

usage: screens_test.py BUILD_DIR [unittest arguments]
"""

import glob
import os
import sys
import tempfile
import unittest
from unittest import mock

import screens


def sample_screen():
    """A frame of 1Fh on blue with a title in 4Eh, the cursor hidden."""
    screen = screens.Screen()
    for row in range(screens.ROWS):
        screen.attrs[row] = [0x1F] * screens.COLUMNS
    for column, character in enumerate("Title", 3):
        screen.chars[0][column], screen.attrs[0][column] = ord(character), 0x4E
    screen.chars[5][0] = 0x00
    screen.chars[5][1] = 0xDB
    screen.cursor = (screens.HIDDEN, 0)
    return screen


class CodePage(unittest.TestCase):
    def test_each_code_has_its_own_glyph(self):
        # A glyph shared by two codes would make a fixture's text ambiguous.
        for code in range(256):
            self.assertEqual(screens.code_of(screens.glyph(code)), code, "%02Xh" % code)
        self.assertEqual(screens.glyph(0x00), "\u2400")
        self.assertEqual(screens.shown(0x00), " ")
        self.assertEqual(screens.glyph(0xDB), "\u2588")


class Fixtures(unittest.TestCase):
    def test_every_fixture_reads_and_writes_back_as_committed(self):
        paths = glob.glob(os.path.join(screens.FIXTURES, "**", "*.screen"), recursive=True)
        self.assertGreater(len(paths), 30)
        for path in paths:
            with self.subTest(fixture=os.path.relpath(path, screens.FIXTURES)):
                with open(path, encoding="utf-8") as file:
                    text = file.read()
                screen = screens.parse_fixture(text, path)
                self.assertEqual(screens.format_fixture(screen, screen.cursor is not None), text)

    def test_dump(self):
        screen = sample_screen()
        data = bytes(
            b
            for row in range(25)
            for c, a in zip(screen.chars[row], screen.attrs[row])
            for b in (c, a)
        )
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "dump")
            for size, good in ((4000, True), (3999, False), (4002, False)):
                with open(path, "wb") as file:
                    file.write(data[:size].ljust(size, b"\0"))
                if good:
                    read = screens.read_dump(path)
                    self.assertEqual(
                        (read.chars, read.attrs, read.cursor), (screen.chars, screen.attrs, None)
                    )
                    self.assertEqual(read.text(0, 3, 8), "Title")
                    self.assertEqual(read.shown_text(5, 0, 2), " \u2588")
                else:
                    self.assertRaises(ValueError, screens.read_dump, path)


class Comparison(unittest.TestCase):
    def test_cells_left_out_and_the_cursor(self):
        expected, actual = sample_screen(), sample_screen()
        actual.chars[10][20] = ord("7")
        self.assertEqual(screens.screen_diff(expected, actual, {(10, 20)}), "")
        diff = screens.screen_diff(expected, actual, {(10, 21)})
        self.assertIn("\n-text 10 |%s|" % expected.text(10), diff)
        self.assertIn("\n+text 10 |%s|" % actual.text(10), diff)
        self.assertNotIn("attr 10", diff)

        actual = sample_screen()
        actual.attrs[0][3] = 0x1F
        diff = screens.screen_diff(expected, actual)
        self.assertIn("legend .=1F a=4E", diff)
        self.assertIn("\n-attr 00 |...aaaaa...", diff)
        self.assertIn("\n+attr 00 |....aaaa...", diff)

        actual = sample_screen()
        actual.cursor = (24, 0)
        self.assertIn("\n-cursor hidden\n+cursor 24 0", screens.screen_diff(expected, actual))
        expected.cursor = None
        self.assertEqual(screens.screen_diff(expected, actual), "")

    def test_update_keeps_what_the_test_leaves_out(self):
        with tempfile.TemporaryDirectory() as folder, mock.patch.dict(
            os.environ, {"FIXTURE_DIR": folder, "UPDATE_FIXTURES": "1"}
        ):
            old = sample_screen()
            self.assertEqual(screens.check_fixture("new/one.screen", old), "")
            self.assertEqual(screens.read_fixture("new/one.screen").cursor, old.cursor)

            run = sample_screen()
            run.chars[0][3] = ord("t")  # compared: taken from the run
            run.chars[12][40] = ord("9")  # left out: the fixture's stays
            run.cursor = (24, 0)  # replaced by the test: the fixture's stays
            screens.check_fixture("new/one.screen", run, {(12, 40)}, cursor=(24, 0))
            written = screens.read_fixture("new/one.screen")
            self.assertEqual(written.text(0, 3, 8), "title")
            self.assertEqual(written.chars[12][40], 0x20)
            self.assertEqual(written.cursor, (screens.HIDDEN, 0))

            os.environ["UPDATE_FIXTURES"] = "0"
            self.assertEqual(screens.check_fixture("new/one.screen", run, {(12, 40)}, (24, 0)), "")
            self.assertIn("does not exist", screens.check_fixture("new/two.screen", run))


def main():
    screens.load_code_page(sys.argv[1])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
