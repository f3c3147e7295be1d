#!/usr/bin/env python3
"""Both programs on terminals of 80 columns and 24 or 25 rows (tmux): they run
to the end, every row of their last screen (the run's dump) is shown at some
time, a terminal of fewer rows marks the side out of view, and the status line
on a terminal with a row to spare fits its 80 columns. A terminal that grows
when asked (a pseudo-terminal this test resizes) shows the whole screen. Ctrl-Z
suspends a run as the shell's job, and `fg` draws it again.

usage: small_terminal_test.py BIN_DIR SOURCE_DIR [unittest arguments]
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screens  # noqa: E402
import terminal_test  # noqa: E402

BIN_DIR = ""
SOURCE_DIR = ""

UP, DOWN = "\u2191", "\u2193"
GROW_REQUEST = b"\x1b[8;25;80t"
POLL_S = 0.05
# How long each screen a step waits on stays before its key is sent, and how long a row must
# stay on 25 rows to be looked for on 24 (a view stays 1 s before it moves, so changes at both
# ends take 2 s to be seen).
LINGER_S = 3.5
STAYED_S = 3.0


def dump_rows(path):
    """The dump's 25 rows as the terminal shows them: glyphs, hidden cells blank."""
    screen = screens.read_dump(path)
    return [
        "".join(
            " " if (attribute & 0x0F) == (attribute >> 4 & 0x07) else screens.shown(code)
            for code, attribute in zip(screen.chars[row], screen.attrs[row])
        )
        for row in range(screens.ROWS)
    ]


class Tmux(terminal_test.Tmux):
    """The terminal tests' tmux server, read as rows and whether the pane shows the alternate
    screen."""

    def screen(self):
        """The pane's rows, each 80 columns or more, and whether it was the alternate screen
        (asked after the capture, so that a yes holds for the capture too)."""
        lines = self.run(
            "capture-pane",
            "-p",
            "-N",
            "-t",
            "t",
            ";",
            "display-message",
            "-p",
            "-t",
            "t",
            "#{alternate_on}",
        ).split("\n")
        flag = lines[-2] if lines and lines[-1] == "" else lines[-1]
        rows = [line.ljust(self.columns) for line in lines[: self.rows]]
        return rows, flag.strip() == "1"

    def history(self):
        return self.run("capture-pane", "-p", "-t", "t", "-S", "-", "-E", "-")


def view_top(rows, terminal_rows):
    """Which PC row the terminal's first row shows, from the markers: up in the
    last column of the first row when rows are out of view above, down in that
    of the last when they are below; None when they are not as they should be."""
    up, down = rows[0][79] == UP, rows[terminal_rows - 1][79] == DOWN
    if terminal_rows >= 25:
        return None if up or down else 0
    if up == down:
        return None  # a view of 24 rows hides one side, never both or neither
    return 1 if up else 0


class SmallTerminal(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vqsmall-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def run_program(self, program, host_args, rows, steps, timeout=180):
        """Runs `program` in a pane of 80 x `rows` and answers each (text, key) of `steps` in
        turn once the text has shown for LINGER_S. Returns the PC rows the running screen showed,
        as (pc_row, text) pairs with the longest time each stayed in view, the view tops seen,
        the dump's rows and the lines the terminal holds at the end."""
        tmux = Tmux(self.work, 80, rows)
        self.addCleanup(tmux.kill)
        dump = os.path.join(self.work, "dump-%d" % Tmux.count)
        script = os.path.join(self.work, "run-%d.sh" % Tmux.count)
        with open(script, "w") as out:
            out.write(
                "cd %s\nenv -u COLORTERM TERM=xterm-256color LANG=C.UTF-8 %s --dump=%s %s\n"
                "echo status=$?\nexec sleep 600\n"
                % (self.work, os.path.join(BIN_DIR, program), dump, host_args)
            )
        tmux.start("sh " + script)
        shown, since, tops = {}, {}, set()
        steps = list(steps)
        step_seen = None
        deadline = time.monotonic() + timeout
        while True:
            screen, running = tmux.screen()
            if running:
                top = view_top(screen, rows)
                # A frame caught half-sent may miss its markers; the next is whole.
                now, in_view = time.monotonic(), {}
                for i, text in enumerate(screen[: min(rows, 25)] if top is not None else []):
                    marked = (i == 0 and top > 0) or (i == rows - 1 and top + rows < 25)
                    pair = (top + i, text[:79] if marked else text[:80])
                    in_view[pair] = since.get(pair, now)
                    shown[pair] = max(shown.get(pair, 0), now - in_view[pair])
                since = in_view
                if top is not None and any(row.strip() for row in screen):
                    tops.add(top)
                if steps and any(steps[0][0] in row for row in screen):
                    step_seen = step_seen or now
                    if now - step_seen >= LINGER_S:
                        tmux.keys(steps.pop(0)[1])
                        step_seen = None
            else:
                history = tmux.history()
                match = re.search(r"^status=(\d+)$", history, re.M)
                if match:
                    break
            self.assertLess(
                time.monotonic(),
                deadline,
                "the run did not end; the terminal shows:\n" + "\n".join(screen),
            )
            time.sleep(POLL_S)
        self.assertEqual(steps, [], "steps not taken")
        self.assertEqual(match.group(1), "0", history)
        return shown, tops, dump_rows(dump), [line.rstrip() for line in history.split("\n")]

    @staticmethod
    def never_shown(shown, pairs):
        """The (row, text) of `pairs` that `shown` lacks (the last cell may have been a marker)."""
        return [
            (row, text)
            for row, text in pairs
            if (row, text) not in shown and (row, text[:79]) not in shown
        ]

    def test_both_programs_show_every_row_on_24_and_25_rows(self):
        runs = [
            ("vloquark", "--disk=sim:small", [("Please hit any key", "x")]),
            (
                "formatter",
                "--disk=sim:ide40,family",
                [
                    ("Verify Disk", "2"),
                    ("Verifying", "Escape"),
                    ("Press ESC to Exit", "Escape"),
                    ("Main Menu", "Escape"),
                ],
            ),
        ]
        for program, host_args, steps in runs:
            by_rows = {}
            for rows in (25, 24):
                with self.subTest(program=program, rows=rows):
                    shown, tops, final, left = self.run_program(program, host_args, rows, steps)
                    self.assertEqual(tops, {0, 1} if rows == 24 else {0})
                    # What the program wrote as it ended may never be drawn before the
                    # terminal is put back; the last screen left on it has every row.
                    for _, text in self.never_shown(shown, enumerate(final)):
                        self.assertIn(text.rstrip(), left, "a row of the last screen never shown")
                    by_rows[rows] = shown
            # And every row the whole screen showed for a while, the view showed too.
            if len(by_rows) == 2:
                with self.subTest(program=program):
                    settled = [pair for pair, stayed in by_rows[25].items() if stayed >= STAYED_S]
                    self.assertGreater(len(settled), 25, "too few rows to compare")
                    self.assertEqual(
                        self.never_shown(by_rows[24], sorted(settled)),
                        [],
                        "rows shown on 25 rows but not on 24",
                    )

    def test_status_line_fits_80_columns(self):
        # The format utility's verify pass on a terminal with one row to spare.
        pattern = re.compile(
            r" 80h verify +cyl +\d+ +[\d.]+ [KM]B/s  verify \d+% of 978 cylinders, "
            r"(\d+:\d\d(:\d\d)? left|estimating)"
        )
        tmux = Tmux(self.work, 80, 26)
        self.addCleanup(tmux.kill)
        tmux.start(
            "env -u COLORTERM TERM=xterm-256color LANG=C.UTF-8 %s --disk=sim:ide40,family; sleep 600"
            % os.path.join(BIN_DIR, "formatter")
        )
        deadline = time.monotonic() + 20
        lines = []
        while time.monotonic() < deadline and len(lines) < 20:
            screen, _ = tmux.screen()
            if "Verify Disk" in "".join(screen) and "Verifying" not in "".join(screen):
                tmux.keys("2")
            if "cylinders" in screen[25]:
                self.assertTrue(screen[24].startswith("\u2593"), "the PC's last row is its own")
                lines.append(screen[25].rstrip())
            time.sleep(0.1)
        self.assertGreaterEqual(len(lines), 20, "no status line")
        for line in lines:
            self.assertRegex(line, "^" + pattern.pattern + "$")
            self.assertLessEqual(len(line), 80)
        self.assertTrue(any(line.endswith(" left") for line in lines), lines[-1])


class AskedToGrow(unittest.TestCase):
    """A pseudo-terminal of 80 x 24 that takes the window-size request."""

    @staticmethod
    def end_child(pid):
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass

    def run_pty(self, grow):
        pid, master = pty.fork()
        if pid == 0:
            os.execve(
                os.path.join(BIN_DIR, "formatter"),
                ["formatter", "--disk=sim:ide40,family"],
                dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8"),
            )
        self.addCleanup(self.end_child, pid)
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        output = b""
        deadline = time.monotonic() + 10
        answered = False
        while time.monotonic() < deadline and b"Main Menu" not in output.split(GROW_REQUEST)[-1]:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                output += os.read(master, 65536)
            if grow and not answered and GROW_REQUEST in output:
                fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                answered = True
        time.sleep(1.5)  # long enough for the view to move, if there is one
        while select.select([master], [], [], 0.2)[0]:
            output += os.read(master, 65536)
        os.write(master, b"\x1b")
        end = time.monotonic() + 10
        while time.monotonic() < end:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            if select.select([master], [], [], 0.1)[0]:
                try:
                    output += os.read(master, 65536)
                except OSError:
                    pass
        self.assertTrue(done, "the program did not end")
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        os.close(master)
        return output

    def test_a_terminal_that_grows_shows_the_whole_screen(self):
        for grow in (True, False):
            with self.subTest(grow=grow):
                output = self.run_pty(grow)
                self.assertEqual(output.count(GROW_REQUEST), 1)
                marked = UP.encode() in output or DOWN.encode() in output
                self.assertEqual(marked, not grow, "markers of rows out of view")


class CtrlZ(unittest.TestCase):
    """Ctrl-Z under a shell with job control."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vqsmall-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.tmux = Tmux(self.work, 80, 25)
        self.addCleanup(self.tmux.kill)
        self.tmux.start(
            "cd %s && env -i PATH=/usr/bin:/bin HOME=%s TERM=xterm-256color LANG=C.UTF-8 "
            "PS1='prompt$ ' bash --norc --noprofile -i" % (self.work, self.work)
        )
        self.wait_for(lambda screen, alternate: "prompt$" in "".join(screen), "the shell")

    def wait_for(self, predicate, what, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            screen, alternate = self.tmux.screen()
            if predicate(screen, alternate):
                return screen
            self.assertLess(
                time.monotonic(),
                deadline,
                "no %s; the terminal shows:\n%s" % (what, "\n".join(screen)),
            )
            time.sleep(0.05)

    def shows(self, text, alternate):
        return lambda screen, on: on == alternate and any(text in row for row in screen)

    def test_suspends_the_run_and_fg_draws_it_again(self):
        formatter = os.path.join(BIN_DIR, "formatter")
        self.tmux.run(
            "send-keys",
            "-t",
            "t",
            "-l",
            "stty -g > before; %s --disk=sim:ide40,family\r" % formatter,
        )
        self.wait_for(self.shows("Main Menu", True), "main menu")
        self.tmux.keys("C-z")
        self.wait_for(self.shows("Stopped", False), "stopped job")
        self.tmux.run("send-keys", "-t", "t", "-l", "stty -g > after; fg; echo status=$?\r")
        self.wait_for(self.shows("Main Menu", True), "main menu again")
        with open(os.path.join(self.work, "before")) as before, open(
            os.path.join(self.work, "after")
        ) as after:
            self.assertEqual(before.read(), after.read(), "the terminal's modes while stopped")
        # Keys reach the program again: Esc ends it.
        self.tmux.keys("Escape")
        self.wait_for(self.shows("status=0", False), "the end of the run")

    def test_a_stop_on_the_real_clock_is_said_at_the_end(self):
        probe = os.path.join(BIN_DIR, "term_probe")
        self.tmux.run("send-keys", "-t", "t", "-l", "%s --clock=real; echo status=$?\r" % probe)
        self.wait_for(self.shows("keys 0000", True), "the probe")
        self.tmux.keys("C-z")
        self.wait_for(self.shows("Stopped", False), "stopped job")
        time.sleep(0.5)
        self.tmux.run("send-keys", "-t", "t", "-l", "fg\r")
        screen = self.wait_for(self.shows("keys 0000", True), "the probe again, with no key")
        self.tmux.keys("Escape")
        # The shell said status=148 when the job stopped; the run's end is its line.
        said = lambda screen: "".join(row.rstrip("\n") for row in screen)
        screen = self.wait_for(
            lambda screen, on: not on and "was stopped (Ctrl-Z) for" in said(screen),
            "the line that says the run was stopped",
        )
        self.assertIn("while it timed on the real clock", said(screen))


def main():
    global BIN_DIR, SOURCE_DIR
    BIN_DIR, SOURCE_DIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if shutil.which("tmux") is None:
        print("tmux is not installed: terminal tests skipped")
        return 0
    screens.load_code_page(os.path.dirname(BIN_DIR))
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
