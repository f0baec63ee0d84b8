#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for the given
# number of seconds (default 5), starting from its seed corpus in
# fuzz/corpus/<target>/. The corpus is copied to a scratch folder first, so
# the committed seeds never grow. Fails when a target finds a crash, a leak,
# a timeout or any sanitizer report; the input that found it is kept in
# build-fuzz/findings/.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# FUZZ_JOBS=n runs n targets at once (default 1); JOBS=n builds on n cores
# (default all). FUZZ_WORK=dir keeps the
# growing corpora in dir between runs instead of a folder removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift $(( $# > 0 ? 1 : 0 ))
jobs=${FUZZ_JOBS:-1}
build=build-fuzz
findings=$build/findings

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DBRIDGE_FUZZ=ON -DBRIDGE_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" .cc)"); done
fi

# The targets' scratch files go to a folder of this run, on the memory file
# system where there is one (cheap syncs for the pack); it is removed at the
# end, also what a crashed target left in it.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
if [ -n "${FUZZ_WORK:-}" ]; then
  mkdir -p "$FUZZ_WORK"
  # The targets change their current directory: every path they get is absolute.
  work=$(cd "$FUZZ_WORK" && pwd)
  trap 'rm -rf "$scratch"' EXIT
else
  work=$(mktemp -d)
  trap 'rm -rf "$scratch" "$work"' EXIT
fi
mkdir -p "$findings"

# One target: its own corpus folder, log and findings; the status is libFuzzer's.
run_target() {
  local target=$1
  local corpus=$work/corpus/$target
  local artifacts=$work/artifacts/$target/
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  local status=0
  TMPDIR=$scratch ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" \
      >"$work/$target.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ls "$artifacts" | grep -q .; then
    cp "$artifacts"* "$findings"/ 2>/dev/null || true
    echo "FAILED $target (status $status); last lines of its log:"
    tail -n 40 "$work/$target.log"
    touch "$work/failed/$target"
    return 1
  fi
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || echo "?")
  echo "passed $target: $runs inputs in ${seconds}s"
}

rm -rf "$work/failed"
mkdir -p "$work/failed"
for target in "${targets[@]}"; do
  if [ "$jobs" -le 1 ]; then
    run_target "$target" || true
  else
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_target "$target" &
  fi
done
wait

if ls "$work/failed" | grep -q .; then
  echo "Fuzzing found faults; the inputs are in $findings/."
  exit 1
fi
echo "fuzz: ${#targets[@]} passed, 0 failed"
