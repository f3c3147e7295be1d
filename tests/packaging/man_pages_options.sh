#!/usr/bin/env bash
# Every long option a program's --help prints must be documented in its manual page,
# written there as \-\-name or --name.
#   man_pages_options.sh BIN_DIR MAN_DIR PROGRAM...
set -uo pipefail
bin=$1
man=$2
shift 2

status=0
for program in "$@"; do
  page=$man/$program.1
  if ! help=$("$bin/$program" --help); then
    echo "$program --help failed" >&2
    status=1
    continue
  fi
  # The page as text: \- is a hyphen, \% and \& are invisible.
  text=$(sed -e 's/\\-/-/g' -e 's/\\%//g' -e 's/\\&//g' "$page")
  options=$(grep -oE '^ +--[a-z][a-z0-9-]*' <<<"$help" | tr -d ' ' | sort -u)
  if [ -z "$options" ]; then
    echo "$program --help lists no options" >&2
    status=1
  fi
  for option in $options; do
    if ! grep -qE -- "${option}([^a-z0-9-]|\$)" <<<"$text"; then
      echo "$page does not document $option (printed by $program --help)" >&2
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "$page: documents all $(wc -w <<<"$options") options of $program --help"
done
exit $status
