#!/usr/bin/env python3
"""Runs the emulated PC in a real terminal (tmux) and checks what the terminal
shows against the screen the program wrote (its dump), the keys the program
received, and the state the terminal is left in after each way out.

usage: terminal_test.py BIN_DIR SOURCE_DIR [unittest arguments]
"""
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
)
import screens  # noqa: E402

BIN_DIR = ""
SOURCE_DIR = ""

# fmt: off
CGA = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
# fmt: on
# The 256-colour palette's cube levels; a nearest colour is never further off.
CUBE = [0, 95, 135, 175, 215, 255]
COLOUR_TOLERANCE = 12

PROBE_TITLE = "term_probe: b beeps, Esc ends"
# Keys typed into the probe, as tmux names them, and what the BIOS must give.
# fmt: off
TYPED_KEYS = [
    ("a", 0x1E61), ("A", 0x1E41), ("1", 0x0231), ("!", 0x0221), ("Space", 0x3920), ("~", 0x297E),
    ("Enter", 0x1C0D), ("Tab", 0x0F09), ("BSpace", 0x0E08), ("Up", 0x4800), ("Down", 0x5000),
    ("Left", 0x4B00), ("Right", 0x4D00), ("PPage", 0x4900), ("NPage", 0x5100), ("DC", 0x5300),
    ("F1", 0x3B00), ("F2", 0x3C00), ("F5", 0x3F00), ("F10", 0x4400), ("C-a", 0x1E01), ("é", 0x0082),
]
# fmt: on
TERMINFO_SOURCE = r"""
vqterm-256color|a 256-colour terminal for the tests,
	use=xterm-256color,
vqterm-direct|a direct-colour terminal for the tests,
	RGB, colors#0x1000000, pairs#0x10000,
	setab=\E[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,
	setaf=\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,
	use=xterm-256color,
"""


def indexed_rgb(index):
    if index >= 232:
        level = 8 + 10 * (index - 232)
        return (level, level, level)
    cube = index - 16
    return (CUBE[cube // 36], CUBE[cube // 6 % 6], CUBE[cube % 6])


# ---- reading the terminal -----------------------------------------------------


class Look:
    """One cell as tmux holds it: colours are None (default), ("index", n) or ("rgb", r, g, b)."""

    def __init__(self):
        self.foreground = None
        self.background = None
        self.bold = False
        self.underline = False
        self.reverse = False

    def copy(self):
        other = Look()
        other.__dict__.update(self.__dict__)
        return other


def apply_sgr(look, text):
    numbers = (
        [int(part) if part else 0 for part in text.replace(":", ";").split(";")] if text else [0]
    )
    i = 0
    while i < len(numbers):
        n = numbers[i]
        if n == 0:
            look.__init__()
        elif n == 1:
            look.bold = True
        elif n == 22:
            look.bold = False
        elif n == 4:
            look.underline = True
        elif n == 24:
            look.underline = False
        elif n == 7:
            look.reverse = True
        elif n == 27:
            look.reverse = False
        elif 30 <= n <= 37 or 90 <= n <= 97:
            look.foreground = ("index", n - 30 if n < 90 else n - 90 + 8)
        elif 40 <= n <= 47 or 100 <= n <= 107:
            look.background = ("index", n - 40 if n < 100 else n - 100 + 8)
        elif n == 39:
            look.foreground = None
        elif n == 49:
            look.background = None
        elif n in (38, 48):
            if numbers[i + 1] == 5:
                colour = ("index", numbers[i + 2])
                i += 2
            else:
                colour = ("rgb", numbers[i + 2], numbers[i + 3], numbers[i + 4])
                i += 4
            if n == 38:
                look.foreground = colour
            else:
                look.background = colour
        i += 1


def parse_capture(text):
    """Rows of (character, Look) from `capture-pane -e`; the look carries over lines."""
    look = Look()
    rows = []
    for line in text.split("\n"):
        cells = []
        for match in re.finditer(r"\x1b\[([0-9;:]*)m|\x1b[^\[]|(.)", line):
            if match.group(2) is not None:
                cells.append((match.group(2), look.copy()))
            elif match.group(0).startswith("\x1b["):
                apply_sgr(look, match.group(1))
        rows.append(cells)
    return rows


class Tmux:
    """A detached tmux server of our own with one pane."""

    count = 0

    def __init__(self, work, columns=80, rows=25):
        Tmux.count += 1
        self.work = work
        self.socket = "vqterm-%d-%d" % (os.getpid(), Tmux.count)
        config = os.path.join(work, "tmux.conf")
        with open(config, "w") as out:
            out.write(
                "set -g status off\nset -g default-terminal xterm-256color\n"
                "set -g history-limit 5000\n"
                "set -g escape-time 0\n"
            )
        self.base = ["tmux", "-u", "-L", self.socket, "-f", config]
        self.columns, self.rows = columns, rows

    def run(self, *arguments):
        return subprocess.run(
            self.base + list(arguments),
            check=True,
            capture_output=True,
            text=True,
            env=dict(os.environ, LANG="C.UTF-8"),
        ).stdout

    def start(self, command):
        self.run(
            "new-session", "-d", "-x", str(self.columns), "-y", str(self.rows), "-s", "t", command
        )
        # Set here, not in the configuration, where tmux 3.3 cannot start with it.
        self.run("set-option", "-g", "window-size", "manual")

    def keys(self, *names):
        for name in names:
            self.run("send-keys", "-t", "t", name)

    def literal(self, text):
        self.run("send-keys", "-t", "t", "-l", text)

    def capture(self, history=False):
        arguments = ["capture-pane", "-p", "-e", "-N", "-t", "t"]
        if history:
            arguments += ["-S", "-", "-E", "-"]
        return self.run(*arguments)

    def text_rows(self, history=False):
        return ["".join(c for c, _ in row) for row in parse_capture(self.capture(history))]

    def info(self, name):
        return self.run("display-message", "-p", "-t", "t", "#{%s}" % name).strip()

    def resize(self, columns, rows):
        self.run("resize-window", "-t", "t", "-x", str(columns), "-y", str(rows))

    def wait_for(self, predicate, what, timeout=10.0, history=False):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.text_rows(history)
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(
                    "timed out waiting for %s; the terminal shows:\n%s" % (what, "\n".join(rows))
                )
            time.sleep(0.05)

    def wait_for_text(self, text, timeout=10.0, history=False):
        return self.wait_for(
            lambda rows: any(text in row for row in rows), repr(text), timeout, history
        )

    def kill(self):
        subprocess.run(self.base + ["kill-server"], capture_output=True)


# ---- what the terminal should show ------------------------------------------


def close(colour, rgb):
    if colour is None:
        return False
    actual = indexed_rgb(colour[1]) if colour[0] == "index" else colour[1:]
    return all(abs(a - b) <= COLOUR_TOLERANCE for a, b in zip(actual, rgb))


def ansi(cga):
    """The terminals' own colour number of a CGA colour (red is bit 0 there)."""
    return (cga & 1) << 2 | (cga & 2) | (cga & 4) >> 2 | (cga & 8)


def cell_faults(dump, rows, is_hidden, look_problems):
    """Cells whose glyph or look differ from what the dump's attributes give
    (`dump` a screens.Screen).
    tmux leaves out the blanks that end a row when they were erased (with the
    background colour, as curses does on terminals that have it): those are
    checked for being blank only. `look_problems(attribute, look, shown)` lists
    what is wrong with a shown cell's colours."""
    faults = []
    for row in range(25):
        for column in range(80):
            code, attribute = dump.cell(row, column)
            want = " " if is_hidden(attribute) else screens.shown(code)
            if column >= len(rows[row]):
                if want.strip():
                    faults.append("(%d,%d) %02Xh/%02Xh: not shown" % (row, column, code, attribute))
                continue
            character, look = rows[row][column]
            problems = []
            if character != want and not (want == "\u00a0" and character == " "):
                problems.append("shows %r, not %r" % (character, want))
            problems += look_problems(attribute, look, bool(want.strip()))
            if problems:
                faults.append(
                    "(%d,%d) %02Xh/%02Xh: %s" % (row, column, code, attribute, ", ".join(problems))
                )
    return faults


def colour_faults(dump, rows, depth):
    def look_problems(attribute, look, shown):
        foreground, background = attribute & 15, attribute >> 4 & 7
        problems = []
        if depth == 8:
            if look.background != ("index", ansi(background)):
                problems.append("background %s" % (look.background,))
            if shown and (
                look.foreground != ("index", ansi(foreground & 7))
                or look.bold != bool(foreground & 8)
            ):
                problems.append("foreground %s bold %s" % (look.foreground, look.bold))
        else:
            if not close(look.background, CGA[background]):
                problems.append("background %s" % (look.background,))
            if shown and not close(look.foreground, CGA[foreground]):
                problems.append("foreground %s" % (look.foreground,))
        return problems

    return cell_faults(
        dump, rows, lambda attribute: attribute & 15 == attribute >> 4 & 7, look_problems
    )


def mono_faults(dump, rows):
    def look_problems(attribute, look, shown):
        problems = []
        if attribute & 0x77 == 0x70:
            if not close(look.background, CGA[7]) or (shown and not close(look.foreground, CGA[0])):
                problems.append("not reversed")
        else:
            if not close(look.background, CGA[0]):
                problems.append("background %s" % (look.background,))
            if shown:
                if look.bold != bool(attribute & 8):
                    problems.append("bold %s" % look.bold)
                if look.underline != (attribute & 7 == 1):
                    problems.append("underline %s" % look.underline)
        return problems

    return cell_faults(dump, rows, lambda attribute: attribute & 0x77 == 0, look_problems)


def send_to_thread(pid, thread, number):
    """Sends a signal to the process, or to its thread of that name."""
    if thread == "main":
        os.kill(pid, number)
        return
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
            if comm.read().strip() == thread:
                SYS_TGKILL = 234  # x86-64
                ctypes.CDLL(None, use_errno=True).syscall(SYS_TGKILL, pid, int(task), number)
                return
    raise AssertionError("no thread named %s" % thread)


def echoed_keys(rows):
    keys = []
    for row in rows[19:24]:
        keys += [int(word, 16) for word in row.split()]
    return keys


# ---- the tests ---------------------------------------------------------------


class TerminalCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vqterm-")
        self.tmux = Tmux(self.work)
        self.probe = os.path.join(BIN_DIR, "term_probe")

    def tearDown(self):
        self.tmux.kill()
        shutil.rmtree(self.work, ignore_errors=True)

    def fresh_terminal(self):
        self.tmux.kill()
        self.tmux = Tmux(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def start_probe(
        self, host_args="", dos_args="", env="TERM=xterm-256color", columns=80, rows=25
    ):
        """Runs the probe under a shell that records the terminal's modes before and after."""
        self.tmux.columns, self.tmux.rows = columns, rows
        script = self.path("run.sh")
        with open(script, "w") as out:
            out.write(
                "cd %s\nstty -g > modes-before\n"
                "env -u COLORTERM %s LANG=C.UTF-8 sh -c 'echo $$ > pid; exec %s --dump=dump %s %s'\n"
                "echo status=$?\nstty -g > modes-after\necho AFTER\nexec sleep 600\n"
                % (self.work, env, self.probe, host_args, dos_args)
            )
        self.tmux.start("sh " + script)

    def pid(self):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open(self.path("pid")) as f:
                    return int(f.read())
            except (OSError, ValueError):
                time.sleep(0.05)
        raise AssertionError("the probe did not start")

    def dump(self):
        with open(self.path("dump"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 4000)
        return screens.from_video(data)

    def status(self):
        rows = self.tmux.wait_for_text("AFTER", history=True)
        line = [row for row in rows if row.startswith("status=")][-1]
        return int(line.split("=")[1])

    def assert_restored(self):
        """The terminal is as the shell had it: modes, normal screen, cursor, colours."""
        with open(self.path("modes-before")) as before, open(self.path("modes-after")) as after:
            self.assertEqual(before.read(), after.read(), "terminal modes differ")
        for flag, want in [
            ("alternate_on", "0"),
            ("cursor_flag", "1"),
            ("keypad_flag", "0"),
            ("keypad_cursor_flag", "0"),
            ("insert_flag", "0"),
            ("mouse_any_flag", "0"),
        ]:
            self.assertEqual(self.tmux.info(flag), want, flag)
        rows = parse_capture(self.tmux.capture(history=True))
        after = [row for row in rows if "".join(c for c, _ in row).startswith("AFTER")][-1]
        look = after[0][1]
        self.assertEqual(
            (look.foreground, look.background, look.bold, look.underline, look.reverse),
            (None, None, False, False, False),
            "colours not reset",
        )
        # The last screen stays on the normal screen, before the shell's lines.
        text = self.tmux.text_rows(history=True)
        status_line = max(i for i, row in enumerate(text) if row.startswith("status="))
        self.assertTrue(
            any(row.startswith(PROBE_TITLE) for row in text[:status_line]), "no last screen"
        )


class ScreenAndKeys(TerminalCase):
    def check_run(self, env, host_args="", depth=256):
        self.start_probe(host_args=host_args, env=env)
        self.tmux.wait_for_text("keys 0000")
        for name, _ in TYPED_KEYS:
            if name == "é":
                self.tmux.literal(name)
            else:
                self.tmux.keys(name)
        rows = self.tmux.wait_for_text("keys %04X" % len(TYPED_KEYS))
        self.assertEqual(
            ["%04X" % k for k in echoed_keys(rows)], ["%04X" % k for _, k in TYPED_KEYS]
        )
        self.assertEqual((self.tmux.info("cursor_y"), self.tmux.info("cursor_x")), ("24", "10"))
        screen = parse_capture(self.tmux.capture())
        self.tmux.keys("Escape")
        self.assertEqual(self.status(), 0)
        faults = (
            mono_faults(self.dump(), screen)
            if "--mono" in host_args
            else colour_faults(self.dump(), screen, depth)
        )
        self.assertEqual(faults[:20], [], "%d cells differ" % len(faults))
        self.assert_restored()

    def test_256_colours(self):
        self.check_run("TERM=xterm-256color")

    def test_true_colour_from_colorterm(self):
        terminfo = self.path("terminfo")
        source = self.path("vqterm.src")
        with open(source, "w") as out:
            out.write(TERMINFO_SOURCE)
        subprocess.run(["tic", "-x", "-o", terminfo, source], check=True, capture_output=True)
        self.check_run("TERMINFO=%s TERM=vqterm-256color COLORTERM=truecolor" % terminfo)
        # Every colour went out as red, green and blue, none by palette index.
        self.assertNotIn("38;5;", self.tmux.capture(history=True))

    def test_eight_colours(self):
        self.check_run("TERM=xterm", depth=8)

    def test_monochrome(self):
        self.check_run("TERM=xterm-256color", host_args="--mono")


class Refresh(TerminalCase):
    def test_screen_follows_a_busy_program(self):
        # The program never calls the keyboard or the video BIOS: only the
        # renderer's own refresh can show its counter moving.
        self.start_probe(dos_args="/busy")
        first = self.tmux.wait_for_text(PROBE_TITLE)[0][72:80]
        self.tmux.wait_for(lambda rows: rows[0][72:80] != first, "the counter to move", timeout=3)

    def test_too_small_then_large_enough(self):
        self.start_probe(columns=70, rows=20)
        self.tmux.wait_for_text("too small")
        self.tmux.resize(80, 25)
        self.tmux.wait_for_text(PROBE_TITLE)
        self.tmux.keys("x")
        self.tmux.wait_for_text("keys 0001")
        # Shrunk while running, then back: the whole screen is drawn again.
        self.tmux.resize(60, 25)
        self.tmux.wait_for_text("too small")
        self.tmux.resize(80, 25)
        self.tmux.wait_for_text(PROBE_TITLE)
        screen = parse_capture(self.tmux.capture())
        self.tmux.keys("Escape")
        self.assertEqual(self.status(), 0)
        self.assertEqual(colour_faults(self.dump(), screen, 256)[:20], [])
        self.assert_restored()

    def test_tone_rings_the_bell_unless_quiet(self):
        for quiet, bell in [("", "1"), ("--quiet", "0")]:
            with self.subTest(quiet=quiet):
                self.fresh_terminal()
                self.start_probe(host_args=quiet)
                self.tmux.wait_for_text("keys 0000")
                self.tmux.keys("b")
                self.tmux.wait_for_text("keys 0001")
                time.sleep(0.2)
                self.assertEqual(self.tmux.info("window_bell_flag"), bell)
                self.tmux.keys("Escape")
                self.assertEqual(self.status(), 0)


class WaysOut(TerminalCase):
    def end_and_check(self, dos_args, end, status, message=None):
        self.start_probe(dos_args=dos_args)
        self.tmux.wait_for_text(PROBE_TITLE, history=True)
        end(self)
        ended = self.status()
        if status == 128 + signal.SIGSEGV and ended == 1:
            # A sanitizer build reports the crash and exits instead.
            self.assertTrue(any("Sanitizer" in row for row in self.tmux.text_rows(history=True)))
        else:
            self.assertEqual(ended, status)
        self.assert_restored()
        if message:
            text = self.tmux.text_rows(history=True)
            at = [i for i, row in enumerate(text) if message in row]
            self.assertTrue(at, "the host's message is lost")
            title = max(i for i, row in enumerate(text) if row.startswith(PROBE_TITLE))
            self.assertGreater(at[0], title, "the message is not after the last screen")

    def test_program_end(self):
        self.end_and_check("", lambda t: t.tmux.keys("Escape"), 0)

    def test_ctrl_c_is_ctrl_break(self):
        self.end_and_check("", lambda t: t.tmux.keys("C-c"), 0x23)

    def test_ctrl_c_ends_a_program_that_never_reads_keys(self):
        self.end_and_check("/busy", lambda t: t.tmux.keys("C-c", "C-c", "C-c"), 130)

    def test_fatal_end(self):
        self.end_and_check("/fatal", lambda t: None, 70, message="no room")

    def test_a_terminal_that_cannot_show_the_screen_says_so(self):
        # Not a silent end with an empty keyboard: one line says why, and how
        # to run headless; the terminal is left as it was.
        for env, why in [
            ("TERM=dumb", "TERM=dumb cannot move the cursor"),
            ("TERM=vq-no-such-terminal", "not in the terminal database"),
            ("-u TERM", "TERM is not set"),
        ]:
            with self.subTest(env=env):
                self.fresh_terminal()
                self.start_probe(env=env)
                self.assertEqual(self.status(), 64)
                joined = self.tmux.run("capture-pane", "-p", "-J", "-S", "-", "-E", "-", "-t", "t")
                lines = [
                    line for line in joined.splitlines() if "cannot show the PC's screen" in line
                ]
                self.assertEqual(len(lines), 1, joined)
                self.assertIn(why, lines[0])
                self.assertIn("--keys=SCRIPT", lines[0])
                with open(self.path("modes-before")) as before, open(
                    self.path("modes-after")
                ) as after:
                    self.assertEqual(before.read(), after.read(), "terminal modes differ")
                os.remove(self.path("pid"))

    def test_signals(self):
        # A crash on the thread that draws leaves curses in the middle of its
        # work: the terminal is put back from the saved modes and reset strings.
        # Every signal that would end the process ends the run as TERM does.
        stops = [
            (name, 128 + getattr(signal, "SIG" + name), "main")
            for name in [
                "TERM",
                "HUP",
                "INT",
                "QUIT",
                "PIPE",
                "USR1",
                "USR2",
                "ALRM",
                "XFSZ",
                "VTALRM",
                "PROF",
            ]
        ]
        for name, status, thread in stops + [("SEGV", 139, "main"), ("SEGV", 139, "terminal")]:
            with self.subTest(signal=name, thread=thread):
                self.fresh_terminal()
                number = getattr(signal, "SIG" + name)
                self.end_and_check("", lambda t: send_to_thread(t.pid(), thread, number), status)
                os.remove(self.path("pid"))


class StatusLine(TerminalCase):
    """The status line on the terminal's row 26, below the PC's screen."""

    def start_program(self, command, columns, rows, tmux=None):
        tmux = tmux or self.tmux
        tmux.columns, tmux.rows = columns, rows
        script = os.path.join(tmux.work, "run-%s.sh" % tmux.socket)
        with open(script, "w") as out:
            out.write(
                "cd %s\nenv -u COLORTERM TERM=xterm-256color LANG=C.UTF-8 %s\n"
                "echo status=$?\necho AFTER\nexec sleep 600\n" % (self.work, command)
            )
        tmux.start("sh " + script)

    def verify(self, host_args, columns, rows):
        """The format utility's Verify Disk on a 40 MB drive at the host's own pace."""
        program = os.path.abspath(os.path.join(BIN_DIR, "formatter"))
        self.start_program("%s --disk=sim:ide40,family %s" % (program, host_args), columns, rows)
        self.tmux.wait_for_text("Verify Disk")
        self.tmux.keys("2")
        return self.tmux.wait_for_text("Verifying")

    def leave(self):
        # Esc stops the pass, then leaves the browse and the program.
        self.tmux.keys("Escape")
        self.tmux.wait_for_text("Press ESC to Exit")
        self.tmux.keys("Escape")
        self.tmux.wait_for_text("Verify Disk")
        self.tmux.keys("Escape")
        rows = self.tmux.wait_for_text("AFTER", history=True)
        self.assertIn("status=0", rows)

    def test_shown_below_the_screen_when_the_terminal_has_room(self):
        self.verify("", 100, 30)
        rows = self.tmux.wait_for(
            lambda rows: re.search(r"% of 978 cylinders, [0-9:]+ left", rows[25]),
            "the pass's share and time left",
        )
        self.assertRegex(
            rows[25], r"^ 80h verify +cyl +[0-9]+ head +[0-9]+ +[0-9.]+ [KM]B/s  verify "
        )
        # Nothing beside or below the PC's screen but the status line.
        for row in rows[:25]:
            self.assertEqual(row[80:].strip(), "")
        for row in rows[26:]:
            self.assertEqual(row.strip(), "")
        self.assertTrue(rows[24].startswith("\u2593"), "the PC's last row is its own")
        self.leave()

    def test_not_shown_without_room_or_with_no_status(self):
        for host_args, columns, rows in [("", 80, 25), ("--no-status", 100, 30)]:
            with self.subTest(host_args=host_args, size=(columns, rows)):
                self.fresh_terminal()
                self.verify(host_args, columns, rows)
                deadline = time.monotonic() + 1.5
                while time.monotonic() < deadline:
                    shown = self.tmux.text_rows()
                    self.assertFalse(
                        [row for row in shown if "80h " in row or "KB/s" in row], "a status line"
                    )
                    self.assertTrue(shown[24].startswith("\u2593"), "the PC's last row is its own")
                    time.sleep(0.1)
                self.leave()

    def test_benchmark_figures_are_the_same_with_it(self):
        # Both runs at once, on the real clock, one with the status line and one without.
        program = os.path.abspath(os.path.join(BIN_DIR, "vloquark"))
        panes = {}
        for name, host_args in [("with", ""), ("without", "--no-status")]:
            tmux = Tmux(self.work)
            self.addCleanup(tmux.kill)
            report = self.path("report-%s.json" % name)
            self.start_program(
                "%s --disk=sim:small --report=%s %s" % (program, report, host_args), 100, 30, tmux
            )
            panes[name] = (tmux, report)
        for tmux, _ in panes.values():
            tmux.wait_for_text("Please hit any key")
            tmux.keys("x")
        panes["with"][0].wait_for(
            lambda rows: " 80h read " in rows[25], "the status line", timeout=20
        )
        figures = {}
        for name, (tmux, report) in panes.items():
            tmux.wait_for_text("AFTER", timeout=120, history=True)
            with open(report) as f:
                tests = json.load(f)["benchmark"]["drives"][0]["tests"]
            figures[name] = {test["name"]: test["figure"] for test in tests}
        for name in ("sequential-read", "buffered-read", "maximum-seek", "track-to-track"):
            self.assertAlmostEqual(
                figures["with"][name] / figures["without"][name],
                1.0,
                delta=0.02,
                msg="%s: %s" % (name, figures),
            )


def main():
    global BIN_DIR, SOURCE_DIR
    BIN_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
    if shutil.which("tmux") is None:
        print("tmux is not installed: terminal tests skipped")
        return 0
    screens.load_code_page(os.path.dirname(os.path.abspath(BIN_DIR)))
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
