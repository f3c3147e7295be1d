#!/usr/bin/env bash
# Takes down what tests/real_disks/run.sh made, whether it ended or was killed:
# its servers (each recorded with its name, and ended only while it still is
# that program), the mounts under its folder, the swap on and the loop devices
# over its files (those stacked on them first), then the folder itself.
#   cleanup.sh STATE_DIR [RUN_FOLDER]   (without a folder: every folder left in STATE_DIR)
set -uo pipefail
state_dir=$(realpath -m "$1")
if [ $# -ge 2 ]; then
  folders=("$(realpath -m "$2")")
else
  folders=("$state_dir"/run.*)
fi

for work in "${folders[@]}"; do
  [ -d "$work" ] || continue
  if [ -f "$work/pids" ]; then
    while read -r pid name; do
      if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
        kill "$pid" 2>/dev/null
      fi
    done <"$work/pids"
  fi
  # Mount points under the folder, deepest first.
  awk -v root="$work/" 'index($5, root) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while read -r point; do
      umount "$point" 2>/dev/null || umount -l "$point"
    done
  for image in "$work"/*.img; do
    [ -f "$image" ] || continue
    losetup --associated "$image" --noheadings --output NAME 2>/dev/null | while read -r device; do
      awk -v device="$device" '$1 == device { found = 1 } END { exit !found }' /proc/swaps && swapoff "$device"
      losetup --associated "$device" --noheadings --output NAME 2>/dev/null | while read -r upper; do
        losetup --detach "$upper"
      done
      losetup --detach "$device"
    done
  done
  rm -rf "$work"
done
exit 0
