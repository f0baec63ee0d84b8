#!/usr/bin/env bash
# Builds the programs and the benchmark as released (Release, in build-bench)
# and runs bridge_bench; arguments go to it (--quick for a smaller run, --big
# for the 1 GiB base, --help for the rest). The trees are generated in a
# temporary folder and removed afterwards.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

cmake -S "$repo" -B "$repo/build-bench" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DBRIDGE_TESTS=OFF -DBRIDGE_BENCH=ON >/dev/null
cmake --build "$repo/build-bench" -j "$jobs" >/dev/null
exec "$repo/build-bench/bridge_bench" "$@"
