#!/usr/bin/env bash
# scripts/include-check on small trees made here, one rule broken in each, and
# on the repository's formatter/ as it stands.
#   include_check_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
check="$source_dir/scripts/include-check"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that keeps every rule: interface headers between folders, private
# headers inside their folder and from tests, host/'s headers from host/ and tests.
tree="$work/tree"
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cd "$work/tree" || exit 1
  mkdir -p formatter/low/private formatter/high host/pc/private host/disks/images tests
  printf '#pragma once\n' >formatter/low/low.h
  printf '#pragma once\n' >formatter/low/private/detail.h
  printf '#pragma once\n' >formatter/low/part.h
  printf '#include "formatter/low/low.h"\n#include "formatter/low/private/detail.h"\n#include "part.h"\n' >formatter/low/low.cpp
  printf '#pragma once\n#include "formatter/low/low.h"\n' >formatter/high/high.h
  printf '#include "formatter/high/high.h"\n' >formatter/high/high.cpp
  printf '#pragma once\n' >host/run.h
  printf '#pragma once\n' >host/pc/pc.h
  printf '#pragma once\n' >host/pc/private/device.h
  printf '#pragma once\n' >host/disks/disks.h
  printf '#pragma once\n' >host/disks/images/images.h
  printf '#pragma once\n' >host/disks/images/vhd.h
  printf '#include "host/disks/images/images.h"\n#include "host/pc/pc.h"\n' >host/disks/drive.cpp
  printf '#include "host/run.h"\n#include "host/pc/pc.h"\n#include "host/disks/disks.h"\n' >host/main.cpp
  printf '#include "formatter/low/private/detail.h"\n#include "host/run.h"\n#include "host/pc/private/device.h"\n' >tests/t.cpp
}

# expect STATUS PATTERN [ARGUMENTS...]: the check's exit status and a line of its output.
expect() {
  local want=$1 pattern=$2 output status
  shift 2
  output=$("$check" --root "$tree" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$pattern" <<<"$output"; then
    echo "FAIL ($case_name): wanted status $want and '$pattern', got status $status:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
}

case_name="a tree that keeps the rules"
make_tree
expect 0 "keeps to the rules"

case_name="another folder's private header"
make_tree
printf '#include "formatter/low/private/detail.h"\n' >>formatter/high/high.cpp
expect 1 "formatter/high/high.cpp:2: includes formatter/low/private/detail.h, a private header of formatter/low/"

case_name="a header beside the interface header"
make_tree
printf '#include "formatter/low/part.h"\n' >>formatter/high/high.cpp
expect 1 "formatter/high/high.cpp:2: includes formatter/low/part.h; from outside formatter/low/ only its interface header formatter/low/low.h"

case_name="a cycle between two folders"
make_tree
printf '#include "formatter/high/high.h"\n' >>formatter/low/low.cpp
expect 1 "formatter/low/low.cpp:4: includes formatter/high/high.h: an include cycle between folders (formatter/low -> formatter/high -> formatter/low)"

case_name="a cycle through a third folder"
make_tree
mkdir -p formatter/top
printf '#pragma once\n' >formatter/top/top.h
printf '#include "formatter/high/high.h"\n' >formatter/top/top.cpp
printf '#include "formatter/top/top.h"\n' >>formatter/low/low.cpp
expect 1 "(formatter/low -> formatter/top -> formatter/high -> formatter/low)"

case_name="a subfolder of host/ including the root's header"
make_tree
printf '#include "host/run.h"\n' >>host/disks/drive.cpp
expect 1 "host/disks/drive.cpp:3: includes host/run.h: no subfolder of host/ includes a header of the root host/"

case_name="the root's header from outside host/"
make_tree
printf '#include "host/run.h"\n' >formatter/high/extra.cpp
expect 1 "formatter/high/extra.cpp:1: includes host/run.h: the headers of the root host/ are for host/, tests, bench and fuzz"

case_name="a subfolder's header beside its interface header"
make_tree
printf '#include "host/disks/images/vhd.h"\n' >>host/disks/drive.cpp
expect 1 "host/disks/drive.cpp:3: includes host/disks/images/vhd.h; from outside host/disks/images/ only its interface header host/disks/images/images.h"

case_name="a private header found beside the including file"
make_tree
printf '#include "../low/private/detail.h"\n' >>formatter/high/high.cpp
expect 1 "formatter/high/high.cpp:2: includes formatter/low/private/detail.h"

case_name="a subfolder may use its folder's private header, not another's"
make_tree
mkdir -p host/disks/private
printf '#pragma once\n' >host/disks/private/drive.h
printf '#include "host/pc/pc.h"\n' >host/disks/drive.cpp
printf '#include "host/disks/private/drive.h"\n' >>host/disks/images/images.h
expect 0 "keeps to the rules"
printf '#include "host/disks/private/drive.h"\n' >>host/pc/pc.h
expect 1 "host/pc/pc.h:2: includes host/disks/private/drive.h, a private header of host/disks/"

case_name="only the folders asked for"
make_tree
printf '#include "host/pc/private/device.h"\n' >>host/disks/drive.cpp
expect 0 "keeps to the rules" formatter
expect 1 "a private header of host/pc/" host/pc

case_name="the repository's formatter/"
tree=$source_dir
expect 0 "keeps to the rules" formatter
expect 0 "keeps to the rules"

if [ "$failures" -ne 0 ]; then
  echo "$failures include-check cases failed" >&2
  exit 1
fi
echo "include-check: every case as expected"
