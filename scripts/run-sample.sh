#!/usr/bin/env bash
# Builds the three programs and runs a sysop's batch job on a copy of the
# sample BBS in a temporary folder: Wendrick after the caller's session, then
# Tolvar when a message was entered, then Purnox. The repository's own files
# are never touched. In a terminal the programs draw their colour screens;
# in a pipe or a file they write the screens' text.
#
#   scripts/run-sample.sh [--keep]
#
# --keep  leave the copy of the sample BBS in place (its folder is shown)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
keep=no
for argument in "$@"; do
  case $argument in
    --keep) keep=yes ;;
    --help|-h) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "usage: $0 [--keep]" >&2; exit 64 ;;
  esac
done

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
# Its own build folder: scripts/test.sh uses build/ and build-sanitize/.
cmake -S "$repo" -B "$repo/build-sample" "${generator[@]}" -DBRIDGE_TESTS=OFF >/dev/null
cmake --build "$repo/build-sample" -j "$jobs" >/dev/null
bin="$repo/build-sample"

work="$(mktemp -d "${TMPDIR:-/tmp}/sample-bbs.XXXXXX")"
finish() {
  if [ "$keep" = yes ]; then
    echo "== The copy of the sample BBS stays in $work"
  else
    rm -rf "$work"
    echo "== The copy of the sample BBS is removed again (scripts/run-sample.sh --keep keeps it)"
  fi
}
trap finish EXIT
cp -R "$repo/examples/sample-bbs/." "$work/"
cd "$work"
echo "== Sample BBS copied to $work"

# Each program clears the terminal when it starts; in a terminal the next one
# waits for Enter, so that the screen before it can be read.
on_terminal=no
[ -t 0 ] && [ -t 1 ] && on_terminal=yes
next() {
  if [ "$on_terminal" = yes ]; then
    printf '== %s: press Enter ' "$1"
    read -r _
  else
    echo "== $1"
  fi
}

echo "== wendrick (after the caller's session)"
"$bin/wendrick"
if [ -e quellin.log ]; then
  next "quellin.log is there: a message was entered, so tolvar runs"
  "$bin/tolvar"
fi
next "purnox (nightly)"
"$bin/purnox"

echo "== Tolvar.log"
if command -v iconv >/dev/null 2>&1; then tr -d "\r" < Tolvar.log | iconv -f CP437 -t UTF-8; else tr -d "\r" < Tolvar.log; fi
echo "== Echotoss.log"
tr -d '\r' < Echotoss.log
echo "== Stored messages now in the conference folders"
find . -iname '*.msg' | sort
