#!/usr/bin/env bash
# Builds the library as shipped (Release, default flags) with the benchmark
# suite and runs it. Repetitions are interleaved so that drift on a busy
# machine hits the library and its two yardsticks, the streaming pass and the
# plain loop, alike; the summary at the end gives medians and ratios. Extra
# arguments go to the benchmark binary, e.g. --benchmark_filter=walk20.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"
exec ./build-bench/morvalen_bench \
    --benchmark_repetitions="${REPETITIONS:-7}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    "$@"
