#!/usr/bin/env python3
"""Measures the terminal front end in tmux: bytes written for a full screen and
for a one-cell change, and the CPU a program uses while it waits for a key.

usage: measure.py BIN_DIR [SECONDS]
"""
import os
import subprocess
import sys
import tempfile
import time

BIN_DIR = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Pane:
    def __init__(self, work, name):
        work = os.path.join(work, name)
        os.makedirs(work)
        config = os.path.join(work, "tmux.conf")
        with open(config, "w") as out:
            out.write("set -g status off\nset -g default-terminal xterm-256color\n")
        self.base = ["tmux", "-u", "-L", "vqmeasure-%d-%s" % (os.getpid(), name), "-f", config]
        self.work = work

    def run(self, *arguments):
        return subprocess.run(
            self.base + list(arguments), check=True, capture_output=True, text=True
        ).stdout

    def start(self, command, output):
        """Starts `command` once everything it writes goes to `output`."""
        go = os.path.join(self.work, "go")
        pid = os.path.join(self.work, "pid")
        script = os.path.join(self.work, "run.sh")
        with open(script, "w") as out:
            out.write(
                "cd %s\nwhile [ ! -e go ]; do sleep 0.02; done\n"
                "env -u COLORTERM TERM=xterm-256color LANG=C.UTF-8 sh -c 'echo $$ > pid; exec %s'\n"
                "exec sleep 600\n" % (self.work, command)
            )
        self.run("new-session", "-d", "-x", "80", "-y", "25", "-s", "m", "sh " + script)
        self.run("pipe-pane", "-o", "-t", "m", "cat >> %s" % output)
        open(go, "w").close()
        while not os.path.exists(pid) or not open(pid).read().strip():
            time.sleep(0.02)
        return int(open(pid).read())

    def keys(self, *names):
        self.run("send-keys", "-t", "m", *names)

    def text(self):
        return self.run("capture-pane", "-p", "-t", "m")

    def kill(self):
        subprocess.run(self.base + ["kill-server"], capture_output=True)


def settled_size(path, quiet=0.5):
    """The size of `path` once it has not grown for `quiet` seconds."""
    size, since = -1, time.monotonic()
    while True:
        now = os.path.getsize(path) if os.path.exists(path) else 0
        if now != size:
            size, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return size
        time.sleep(0.02)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def measure_bytes(work):
    pane = Pane(work, "bytes")
    output = os.path.join(work, "output")
    try:
        pane.start(os.path.join(BIN_DIR, "term_probe"), output)
        first = settled_size(output)
        results = {"first screen (with the terminal's set-up)": first}
        one_cell, every_cell = [], []
        for _ in range(5):
            before = settled_size(output, 0.2)
            pane.keys("c")
            one_cell.append(settled_size(output, 0.2) - before)
        for _ in range(3):
            before = settled_size(output, 0.2)
            pane.keys("f")
            every_cell.append(settled_size(output, 0.3) - before)
        results["one cell changed"] = one_cell
        results["every cell changed (2000 cells, new character and colour each)"] = every_cell
        return results
    finally:
        pane.kill()


def measure_cpu(work, name, command, ready):
    pane = Pane(work, name)
    try:
        pid = pane.start(command, os.path.join(work, "output-" + name))
        deadline = time.monotonic() + 10
        while ready not in pane.text():
            if time.monotonic() > deadline:
                raise RuntimeError("%s did not show %r" % (name, ready))
            time.sleep(0.05)
        time.sleep(1.0)  # past the start and the first draw
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        time.sleep(SECONDS)
        used, elapsed = cpu_seconds(pid) - start_cpu, time.monotonic() - start
        return 100.0 * used / elapsed
    finally:
        pane.kill()


def main():
    work = tempfile.mkdtemp(prefix="vqmeasure-")
    for what, value in measure_bytes(work).items():
        print("bytes, %s: %s" % (what, value))
    programs = [
        ("term_probe", os.path.join(BIN_DIR, "term_probe"), "keys 0000", "waits in int 16h 00h"),
        ("vloquark", os.path.join(BIN_DIR, "vloquark"), "", "its first screen's key wait"),
        ("formatter", os.path.join(BIN_DIR, "formatter"), "", "its main menu"),
    ]
    for name, command, ready, how in programs:
        if not os.path.exists(command):
            continue
        percent = measure_cpu(work, name, command, ready)
        print("cpu, %s (%s): %.2f %% of one core over %.0f s" % (name, how, percent, SECONDS))


if __name__ == "__main__":
    main()
