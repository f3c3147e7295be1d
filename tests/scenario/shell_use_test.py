#!/usr/bin/env python3
"""Both programs as a shell runs them without a terminal: the screen as text (--text), the line
that says what to run when there is neither a terminal nor a key script, and the help and
version a user reads first.

usage: shell_use_test.py BIN_DIR [unittest arguments]
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
)
import screens  # noqa: E402

BIN_DIR = ""


def run(program, *args, scratch=None):
    """The program with `args`, standard input and output not terminals; returns
    (status, standard output as bytes, standard error as text)."""
    done = subprocess.run(
        [os.path.join(BIN_DIR, program), *args],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        cwd=scratch,
        timeout=120,
    )
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def dump_as_text(path):
    """The dump's characters as the terminal shows them, 25 whole rows, each ended."""
    return "".join(row + "\n" for row in screens.read_dump(path).shown_rows())


class ScreenAsText(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="shell-use-")
        self.dump = os.path.join(self.scratch.name, "screen.dump")

    def tearDown(self):
        self.scratch.cleanup()

    def check_lines(self, text):
        lines = text.split("\n")
        self.assertEqual(lines[-1], "", "the last line is ended")
        self.assertEqual(len(lines), 26)
        self.assertEqual(
            {len(line) for line in lines[:-1]}, {80}, "every line 80 characters, blanks kept"
        )

    def test_standard_output_holds_only_the_screen(self):
        # The results screen: box drawing, shades, digits; nothing else on standard output.
        status, out, err = run(
            "vloquark", "--clock=virtual", "--keys=x", "--text=-", "--dump=" + self.dump
        )
        self.assertEqual((status, err), (0, ""))
        text = out.decode("utf-8")
        self.check_lines(text)
        self.assertEqual(text, dump_as_text(self.dump))
        self.assertIn("Perf Index PS/2 30", text)

    def test_a_file_whatever_the_attributes_and_however_the_run_ends(self):
        # A row the attribute hides (00h, black on black) still has its characters in the text. The program's
        # end, a used-up script (3) and the machine time limit (75) write it as the dump.
        text_file = os.path.join(self.scratch.name, "screen.txt")
        cases = [
            ("pc_probe", ["--", "paint", "0", "0", "exit", "0"], 0),
            ("formatter", ["--keys=2"], 3),
            ("vloquark", ["--keys=x", "--max-time=0.5"], 75),
        ]
        for program, args, expected in cases:
            with self.subTest(program=program, args=args):
                status, out, err = run(
                    program, "--clock=virtual", "--text=" + text_file, "--dump=" + self.dump, *args
                )
                self.assertEqual((status, out), (expected, b""), err)
                with open(text_file, encoding="utf-8") as file:
                    text = file.read()
                self.check_lines(text)
                self.assertEqual(text, dump_as_text(self.dump))
                if program == "pc_probe":
                    self.assertEqual(set(screens.read_dump(self.dump).attrs[0]), {0})
                    self.assertTrue(text.startswith("C:\\>pc_probe paint 0 0"), text[:80])

    def test_text_is_checked_as_every_output(self):
        status, out, err = run("vloquark", "--text=-", "--report=-")
        self.assertEqual((status, out), (64, b""))
        self.assertIn("--text=-", err)
        status, _, err = run("vloquark", "--text=" + self.dump, "--dump=" + self.dump)
        self.assertEqual(status, 64)
        self.assertIn("names the same file", err)


class NoTerminalNoKeys(unittest.TestCase):
    def test_the_run_says_what_to_run_and_that_command_works(self):
        # `vloquark > out.txt`: one line with the command, the documented status, nothing on
        # standard output; the command it gives (on the virtual clock, for speed) leaves the
        # screen on standard output.
        for program, command in [
            ("vloquark", "vloquark --keys=x --text=-"),
            ("formatter", "formatter --keys=2 --text=-"),
        ]:
            with self.subTest(program=program):
                status, out, err = run(program)
                self.assertEqual((status, out), (3, b""))
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith(program + ": no terminal and no key script"), err)
                self.assertIn(command, err)
                args = command.split()[1:]
                status, out, err = run(program, "--clock=virtual", *args)
                self.assertIn(status, (0, 3))
                self.assertEqual(err, "")
                self.assertEqual(len(out.decode("utf-8").split("\n")), 26)

    def test_a_program_that_needs_no_key_ends_as_it_would(self):
        status, out, err = run("vloquark", "--", "/?")
        self.assertEqual((status, out, err), (0, b"", ""))


class HelpAndVersion(unittest.TestCase):
    def test_help_fits_80_columns_lists_the_dos_options_and_names_the_page(self):
        for program, dos_options in [("vloquark", ["/?", "/32", "/d:#,#"]), ("formatter", [])]:
            with self.subTest(program=program):
                status, out, err = run(program, "--help")
                self.assertEqual((status, err), (0, ""))
                text = out.decode("utf-8")
                too_wide = [line for line in text.splitlines() if len(line) > 80]
                self.assertEqual(too_wide, [])
                for option in ["--text=FILE|-", "--disk=SPEC", "--help", "--version"] + dos_options:
                    self.assertIn(option, text)
                self.assertTrue(text.endswith("See %s(1).\n" % program), text[-80:])
                self.assertEqual(run(program, "-h"), (0, out, ""))

    def test_version_names_the_host_and_the_dos_program(self):
        # The DOS program's version as its title screen (row 2) shows it, blanks squeezed.
        for program, keys, version in [
            ("vloquark", "x", "Version 1.3"),
            ("formatter", "2", "ver 1.01"),
        ]:
            with self.subTest(program=program):
                status, out, err = run(program, "--version")
                self.assertEqual((status, err), (0, ""))
                self.assertIn(version, out.decode())
                self.assertIn("host 1.0", out.decode())
                self.assertEqual(run(program, "-V"), (0, out, ""))
                _, screen, _ = run(program, "--clock=virtual", "--keys=" + keys, "--text=-")
                title = " ".join(
                    screen.decode("utf-8").split("\n")[2].strip("\u2593\u2588 ").split()
                )
                self.assertTrue(title.endswith(version), title)
                self.assertIn(title, out.decode())


def main():
    global BIN_DIR
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    BIN_DIR = sys.argv[1]
    screens.load_code_page(os.path.dirname(os.path.abspath(BIN_DIR)))
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
