#!/usr/bin/env bash
# The manual pages must format without a single complaint from mandoc, groff and man
# (lintian runs the last two on the package).
#   man_pages_lint.sh PAGE...
set -uo pipefail

status=0
for tool in mandoc groff man; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (scripts/install-deps installs it)" >&2
    exit 1
  fi
done
for page in "$@"; do
  messages=$({
    mandoc -T lint -W style "$page" 2>&1
    groff -ww -man -z "$page" 2>&1
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null
  })
  if [ -n "$messages" ]; then
    echo "$page:" >&2
    echo "$messages" | sed 's/^/  /' >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "man pages: $# formatted without warnings"
exit $status
