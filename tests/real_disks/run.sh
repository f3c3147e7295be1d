#!/usr/bin/env bash
# Makes the disks of the real-disk tests, runs the tests on them, and takes
# everything down again on every path (trap; tests/real_disks/cleanup.sh also
# runs as a ctest fixture cleanup, for a run that was killed):
#   - loop devices over scratch files (as root only): one left free, one with an
#     ext2 file system mounted on a scratch folder, one used as swap, one under
#     a loop device stacked on it with a mounted ext2, one that qemu-nbd
#     exports, and one made read-only (losetup -r);
#   - qemu-nbd over a qcow2 image, and over another one exported read-only, and
#     nbdkit's memory disk, each on a unix socket in the scratch folder; and
#     qemu-nbd serving a VHD file, which the image cases try to attach.
# Without root or a loop device the device cases are skipped, and said so.
# As root the tests run in a mount namespace of their own, where they may lay a
# block-device table over /sys/class/block that the host never sees.
#   run.sh TEST_BINARY STATE_DIR [gtest arguments]
set -uo pipefail
tests=$(realpath "$1")
state_dir=$(realpath -m "$2")
shift 2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$state_dir"
work=$(mktemp -d "$state_dir/run.XXXXXX") || exit 1
trap '"$here/cleanup.sh" "$state_dir" "$work"' EXIT
trap 'exit 130' INT TERM HUP

# A server runs only as long as this script: it is killed when the script dies,
# however it dies.
serve() {
  local name=$1
  shift
  setpriv --pdeathsig KILL "$@" >"$work/$name.log" 2>&1 &
  echo "$! $name" >>"$work/pids"
}

wait_for_socket() {
  for _ in $(seq 100); do
    [ -S "$1" ] && return 0
    sleep 0.1
  done
  echo "no server on $1:" >&2
  cat "$work"/*.log >&2
  return 1
}

# ---- loop devices ----------------------------------------------------------------
device_skip=""
if [ "$(id -u)" -ne 0 ]; then
  device_skip="not root"
elif ! command -v losetup >/dev/null || ! command -v mkfs.ext2 >/dev/null; then
  device_skip="losetup or mkfs.ext2 is missing (util-linux, e2fsprogs)"
else
  truncate -s 8M "$work/free.img" "$work/mounted.img"
  if ! free=$(losetup --find --show "$work/free.img" 2>"$work/losetup.log") ||
    ! mounted=$(losetup --find --show "$work/mounted.img" 2>>"$work/losetup.log"); then
    device_skip="no loop device could be made ($(head -n 1 "$work/losetup.log"))"
  else
    mkdir "$work/mnt"
    mkfs.ext2 -q -F "$mounted" && mount "$mounted" "$work/mnt" || exit 1
    export REAL_DISK_FREE=$free REAL_DISK_MOUNTED=$mounted REAL_DISK_MOUNT_POINT=$work/mnt
    # 8 MiB of swap at the lowest priority: the host's own swap comes first.
    truncate -s 8M "$work/swap.img"
    if swap=$(losetup --find --show "$work/swap.img" 2>>"$work/losetup.log") &&
      mkswap -q "$swap" >/dev/null 2>&1 && swapon "$swap" 2>>"$work/losetup.log"; then
      export REAL_DISK_SWAP=$swap
    else
      echo "swap case skipped: no swap area could be made ($(tail -n 1 "$work/losetup.log"))"
    fi
    # Users that leave no holder behind: a loop device stacked on the device,
    # with a mounted ext2 on it; and a read-only loop device.
    truncate -s 8M "$work/stacked.img" "$work/exported.img" "$work/read-only.img"
    if stacked=$(losetup --find --show "$work/stacked.img" 2>>"$work/losetup.log") &&
      upper=$(losetup --find --show "$stacked" 2>>"$work/losetup.log") &&
      mkfs.ext2 -q -F "$upper" && mkdir "$work/upper" && mount "$upper" "$work/upper"; then
      export REAL_DISK_STACKED=$stacked REAL_DISK_STACKED_UPPER=$upper REAL_DISK_STACKED_MOUNT=$work/upper
    else
      echo "stacked loop case skipped: $(tail -n 1 "$work/losetup.log")"
    fi
    if read_only=$(losetup --find --show --read-only "$work/read-only.img" 2>>"$work/losetup.log"); then
      export REAL_DISK_READ_ONLY=$read_only
    fi
    exported=$(losetup --find --show "$work/exported.img" 2>>"$work/losetup.log") || exported=""
  fi
fi
in_own_mounts=()
if [ -z "$device_skip" ] && command -v unshare >/dev/null; then
  in_own_mounts=(unshare --mount --propagation private)
  # The host's namespace, which the tests check they are not in.
  REAL_DISK_OWN_MOUNTS="not $(readlink /proc/self/ns/mnt)"
  export REAL_DISK_OWN_MOUNTS
fi
[ -n "$device_skip" ] && echo "device cases skipped: $device_skip"

# ---- NBD servers -------------------------------------------------------------------
nbd_skip=""
if ! command -v qemu-nbd >/dev/null || ! command -v qemu-img >/dev/null || ! command -v nbdkit >/dev/null; then
  nbd_skip="qemu-nbd, qemu-img or nbdkit is missing (qemu-utils, nbdkit)"
else
  qemu-img create -q -f qcow2 "$work/disk.qcow2" 8M && qemu-img create -q -f qcow2 "$work/ro.qcow2" 8M || exit 1
  serve qemu-nbd qemu-nbd --persistent --shared=4 --format=qcow2 --socket="$work/qemu.sock" "$work/disk.qcow2"
  serve qemu-nbd qemu-nbd --persistent --shared=4 --read-only --format=qcow2 --socket="$work/ro.sock" \
    "$work/ro.qcow2"
  serve nbdkit nbdkit --foreground --unix "$work/memory.sock" memory 8M
  # A VHD file that qemu-nbd holds (with its byte-range locks) and serves.
  qemu-img create -q -f vpc "$work/served.vhd" 8M || exit 1
  serve qemu-nbd qemu-nbd --persistent --format=vpc --socket="$work/vhd.sock" "$work/served.vhd"
  sockets=(qemu.sock ro.sock memory.sock vhd.sock)
  if [ -n "${exported:-}" ]; then
    serve qemu-nbd qemu-nbd --persistent --format=raw --socket="$work/exported.sock" "$exported"
    sockets+=(exported.sock)
  fi
  for socket in "${sockets[@]}"; do
    wait_for_socket "$work/$socket" || exit 1
  done
  export NBD_QCOW2="nbd+unix:///?socket=$work/qemu.sock"
  export NBD_QCOW2_READ_ONLY="nbd+unix:///?socket=$work/ro.sock"
  export NBD_MEMORY="nbd+unix:///?socket=$work/memory.sock"
  export IMAGE_SERVED_VHD=$work/served.vhd
  [ -n "${exported:-}" ] && export REAL_DISK_EXPORTED=$exported
fi
[ -n "$nbd_skip" ] && echo "NBD cases skipped: $nbd_skip"

export REAL_DISK_SCRATCH=$work
# In the background, so that a stop signal reaches the trap at once; the tests
# end with this script.
setpriv --pdeathsig KILL "${in_own_mounts[@]}" "$tests" "$@" &
wait $!
status=$?
if [ $status -eq 0 ] && [ -n "$device_skip" ] && [ -n "$nbd_skip" ]; then
  exit 77
fi
exit $status
