#!/usr/bin/env python3
"""Runs the programs of a ThreadSanitizer build where the host's threads work
beside the program's: each program in a terminal (tmux) with the renderer
drawing its screen, and a surface analysis of an image in memory (tmpfs) with
the helper threads making the image's pages ready. Any report fails the test.

usage: tsan_test.py BIN_DIR SOURCE_DIR [unittest arguments]
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN_DIR = ""
SOURCE_DIR = ""
Tmux = None

# A report ends the run at once with status 66; every report is also kept in
# a file of its own, which the test prints.
TSAN_OPTIONS = "halt_on_error=1 exitcode=66 second_deadlock_stack=1 log_path=%s"
# Generous: every memory access is checked, so a run takes several times as long.
RUN_SECONDS = 120


class ThreadSanitizerCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vqtsan-")
        self.log = os.path.join(self.work, "tsan")
        self.env = dict(os.environ, TSAN_OPTIONS=TSAN_OPTIONS % self.log)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def program(self, name):
        return os.path.abspath(os.path.join(BIN_DIR, name))

    def assert_no_report(self):
        reports = sorted(glob.glob(self.log + ".*"))
        text = ""
        for report in reports:
            with open(report, errors="replace") as f:
                text += f.read()
        self.assertEqual(reports, [], "ThreadSanitizer reported:\n" + text)

    def in_terminal(self, command):
        """Starts `command` in a terminal of its own; its status follows it there."""
        # Room below the PC's screen for the status line, drawn from the disks' calls.
        tmux = Tmux(self.work, columns=100, rows=30)
        self.addCleanup(tmux.kill)
        script = os.path.join(self.work, "run.sh")
        with open(script, "w") as out:
            out.write(
                "cd %s\nenv -u COLORTERM TERM=xterm-256color LANG=C.UTF-8 TSAN_OPTIONS='%s' %s\n"
                "echo status=$?\necho AFTER\nexec sleep 600\n"
                % (self.work, TSAN_OPTIONS % self.log, command)
            )
        tmux.start("sh " + script)
        return tmux

    def wait_in_terminal(self, tmux, text):
        """Waits for `text` on the screen; a run that ended before it shows its report."""
        rows = tmux.wait_for(
            lambda rows: any(text in row or "AFTER" in row for row in rows),
            repr(text),
            timeout=RUN_SECONDS,
        )
        if not any(text in row for row in rows):
            self.assert_no_report()
            self.fail("the run ended before %r; the terminal shows:\n%s" % (text, "\n".join(rows)))

    def finish_in_terminal(self, tmux):
        rows = tmux.wait_for_text("AFTER", timeout=RUN_SECONDS, history=True)
        self.assert_no_report()
        self.assertIn("status=0", rows)

    def test_benchmark_in_a_terminal(self):
        tmux = self.in_terminal("%s --clock=virtual --disk=sim:small" % self.program("vloquark"))
        self.wait_in_terminal(tmux, "Please hit any key")
        tmux.keys("x")
        # The benchmark runs its tests to the end and leaves by itself.
        self.finish_in_terminal(tmux)

    def test_format_utility_verify_in_a_terminal(self):
        tmux = self.in_terminal(
            "%s --clock=virtual --disk=sim:small,family" % self.program("formatter")
        )
        self.wait_in_terminal(tmux, "Verify Disk")
        tmux.keys("2")
        # The whole pass, then its list of what it found, the menu and out.
        self.wait_in_terminal(tmux, "Press ESC to Exit")
        tmux.keys("Escape")
        self.wait_in_terminal(tmux, "Verify Disk")
        tmux.keys("Escape")
        self.finish_in_terminal(tmux)

    def test_surface_analysis_of_an_image_in_memory(self):
        # 40 MB in tmpfs: several windows, each made ready ahead on the helpers.
        if not os.path.isdir("/dev/shm"):
            self.skipTest("no /dev/shm")
        image = tempfile.NamedTemporaryFile(
            dir="/dev/shm", prefix="vqtsan-", suffix=".img", delete=False
        )
        self.addCleanup(os.remove, image.name)
        cylinders, heads, sectors = 80, 16, 63
        image.truncate(cylinders * heads * sectors * 512)
        image.close()
        result = subprocess.run(
            [
                self.program("formatter"),
                "--clock=virtual",
                "--disk=image:%s,geometry=%dx%dx%d" % (image.name, cylinders, heads, sectors),
                "--keys=3{Enter}",
            ],
            env=self.env,
            capture_output=True,
            text=True,
            timeout=RUN_SECONDS,
        )
        self.assert_no_report()
        # The whole analysis, then the key script is used up at the list.
        self.assertEqual(result.returncode, 3, result.stderr)
        with open(image.name, "rb") as f:
            f.seek(-512, os.SEEK_END)
            self.assertNotEqual(
                f.read(512), bytes(512), "the analysis did not reach the last sector"
            )


def main():
    global BIN_DIR, SOURCE_DIR, Tmux
    BIN_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "terminal"))
    from terminal_test import Tmux

    if shutil.which("tmux") is None:
        print("tmux is not installed: the terminal runs are skipped")
        argv = [sys.argv[0], "ThreadSanitizerCase.test_surface_analysis_of_an_image_in_memory"]
    else:
        argv = [sys.argv[0]] + sys.argv[3:]
    program = unittest.main(argv=argv, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
