#!/usr/bin/env bash
# Runs the commands of docs/many-disks.md as the page gives them (its marked
# blocks: the fenced block after each "<!-- many-disks: NAME -->" line) on three
# loop devices at once, and checks the reports, the screens, the job log and
# the table they make. As root only; the loop devices and their files are taken
# down on every path (trap; tests/real_disks/cleanup.sh also runs as a ctest
# fixture cleanup, for a run that was killed). Status 77 (skipped) without root
# or a loop device, with a line saying why.
#   many_disks.sh BIN_DIR STATE_DIR
set -uo pipefail
bin=$(realpath "$1")
state_dir=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
page="$here/../../docs/many-disks.md"

skip() {
  echo "many_disks skipped: $1"
  exit 77
}
fail() {
  echo "many_disks: $1" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "not root"
for tool in losetup unshare parallel jq python3; do
  command -v "$tool" >/dev/null || skip "$tool is missing (util-linux, parallel, jq, python3)"
done

mkdir -p "$state_dir"
work=$(mktemp -d "$state_dir/run.XXXXXX") || exit 1
trap '"$here/cleanup.sh" "$state_dir" "$work"' EXIT
trap 'exit 130' INT TERM HUP

# ---- the page's blocks ---------------------------------------------------------------
mkdir "$work/page"
awk -v out="$work/page" '
  /^<!-- many-disks: [^ ]+ -->$/ { name = $3; want = 1; next }
  want && /^```/ { want = 0; inside = 1; file = out "/" name; printf "" > file; next }
  inside && /^```/ { inside = 0; close(file); next }
  inside { print > file }
' "$page"
for block in test-disks disks.jq table; do
  [ -s "$work/page/$block" ] || fail "docs/many-disks.md has no block marked $block"
done

# ---- three loop devices, each with a pattern of its own --------------------------------
disks=()
for n in 1 2 3; do
  image="$work/disk$n.img"
  python3 -c "import sys; sys.stdout.buffer.write(bytes(($n * 37 + i) % 256 for i in range(256)) * 32768)" \
    >"$image"
  device=$(losetup --find --show "$image" 2>"$work/losetup.log") ||
    skip "no loop device could be made ($(head -n 1 "$work/losetup.log"))"
  disks+=("$device")
done
before=$(cat "${disks[@]}" | sha256sum)

# ---- the commands, as the page gives them ----------------------------------------------
cd "$work" || exit 1
cp page/test-disks page/disks.jq .
chmod +x test-disks
# In a PID namespace of its own whose first process dies with this script: the
# runs parallel starts end with it however it dies, and free the devices.
PATH="$bin:$PATH" setpriv --pdeathsig KILL unshare --pid --fork --kill-child \
  ./test-disks "${disks[@]}" >test-disks.out 2>&1 &
wait $!
status=$?
cat test-disks.out
[ $status -eq 0 ] || fail "test-disks ended with $status"
bash -e page/table || fail "the table block failed"

# ---- what they made -------------------------------------------------------------------
[ "$(cat "${disks[@]}" | sha256sum)" = "$before" ] || fail "a disk's bytes changed"
for device in "${disks[@]}"; do
  name=$(basename "$device")
  report="reports/$name.json"
  [ -s "$report" ] || fail "no report for $device"
  [ "$(jq -r '.end.reason + " " + (.end.status | tostring) + " " + .disks[0].path' "$report")" = \
    "finished 0 $device" ] || fail "$report: $(jq -c .end "$report")"
  [ "$(wc -l <"reports/$name.txt")" -eq 25 ] || fail "the screen of $device is not 25 lines of text"
  grep -q "^$device	vloquark: device $device " test-disks.out || fail "no line tagged $device from test-disks"
done

python3 - "${disks[@]}" <<'EOF' || exit 1
import csv
import sys

devices = sys.argv[1:]
fail = []

# The job log: every run ended with 0, and they ran at the same time.
with open("reports/jobs.log") as log:
    jobs = list(csv.DictReader(log, delimiter="\t"))
if len(jobs) != len(devices) or any(job["Exitval"] != "0" for job in jobs):
    fail.append("jobs.log: %s" % jobs)
else:
    starts = [float(job["Starttime"]) for job in jobs]
    ends = [float(job["Starttime"]) + float(job["JobRuntime"]) for job in jobs]
    if max(starts) >= min(ends):
        fail.append("the runs did not overlap: started %s, ended %s" % (starts, ends))

# The table: the header, then one row a device with its figures.
with open("disks.csv") as table:
    rows = list(csv.reader(table))
header = ["host", "disk", "model", "serial", "random_read_kb_s", "sequential_read_kb_s",
          "buffered_read_kb_s", "average_seek_ms", "maximum_seek_ms", "track_to_track_ms",
          "performance_index", "failed_reads", "end"]
if not rows or rows[0] != header:
    fail.append("disks.csv: header %s" % (rows[:1],))
elif sorted(row[1] for row in rows[1:]) != sorted(devices):
    fail.append("disks.csv: disks %s, not %s" % ([row[1] for row in rows[1:]], devices))
for row in rows[1:]:
    if len(row) != len(header):
        fail.append("disks.csv: %s" % row)
        continue
    try:
        figures = [float(value) for value in row[4:11]]
    except ValueError:
        fail.append("disks.csv: a figure that is not a number in %s" % row)
        continue
    # Reads take time; a seek on a loop device may take less than the 0.01 ms shown.
    if min(figures[0:3] + figures[6:7]) <= 0 or min(figures) < 0 or row[11] != "0" or row[12] != "finished":
        fail.append("disks.csv: %s" % row)
for line in fail:
    print("many_disks: " + line, file=sys.stderr)
sys.exit(1 if fail else 0)
EOF
echo "many_disks: ${#disks[@]} disks at once; table:"
cat disks.csv
