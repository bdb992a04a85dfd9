#!/usr/bin/env bash
# Builds the library as shipped (Release, default flags) with the benchmark
# suite and runs it, pinned to one core when taskset is there (BENCH_CPU,
# default 2). Repetitions are interleaved so that drift on a busy machine
# hits the library and its two yardsticks, the streaming pass and the plain
# loop, alike; the summary at the end gives medians and ratios. Extra
# arguments go to the benchmark binary, e.g. --benchmark_filter=walk20.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${BENCH_CPU:-2}")

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"
# Every repetition reaches the summary, which pairs them; the console shows
# only their aggregates.
exec "${pin[@]}" ./build-bench/morvalen_bench \
    --benchmark_repetitions="${REPETITIONS:-7}" \
    --benchmark_enable_random_interleaving=true \
    "$@"
