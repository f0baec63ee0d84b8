#!/usr/bin/env bash
# Builds the three programs and runs a sysop's batch job on a copy of the
# sample BBS in a temporary folder: Wendrick after the caller's session, then
# Tolvar when a message was entered, then Purnox. The repository's own files
# are never touched.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

cmake -S "$repo" -B "$repo/build-sample" "${generator[@]}" -DBRIDGE_TESTS=OFF >/dev/null
cmake --build "$repo/build-sample" -j "$jobs" >/dev/null
bin="$repo/build-sample"

work="$(mktemp -d "${TMPDIR:-/tmp}/sample-bbs.XXXXXX")"
cp -R "$repo/examples/sample-bbs/." "$work/"
cd "$work"
echo "== Sample BBS copied to $work"

echo "== wendrick (after the caller's session)"
"$bin/wendrick" | cat
if [ -e quellin.log ]; then
  echo "== quellin.log is there: a message was entered, so tolvar runs"
  "$bin/tolvar" | cat
fi
echo "== purnox"
"$bin/purnox" | cat

echo "== Tolvar.log"
if command -v iconv >/dev/null 2>&1; then tr -d "\r" < Tolvar.log | iconv -f CP437 -t UTF-8; else tr -d "\r" < Tolvar.log; fi
echo "== Echotoss.log"
tr -d '\r' < Echotoss.log
echo "== Stored messages now in the conference folders"
find . -iname '*.msg' | sort
