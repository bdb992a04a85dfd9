#!/usr/bin/env bash
# Builds both Windows DLLs with the plain timing host and runs it under Wine,
# which runs the code natively: the DLL as a Windows host loads it. The
# arguments go to the host: the rounds (default 11) and a filter on the
# input names. PRESETS picks the builds (default: windows-x86 windows-x64).
# The host runs pinned to one core when taskset is there (BENCH_CPU, default
# 2). The R packages' real series are written into each build folder first,
# where R is installed; the host cannot run R from under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${BENCH_CPU:-2}")

for preset in ${PRESETS:-windows-x86 windows-x64}; do
    dir="build-$preset"
    cmake --preset "$preset" -DMORVALEN_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target morvalen_dll_bench
    # A folder without an index makes the host say what it skipped.
    real=no-r-series
    if ! command -v Rscript >/dev/null; then
        echo "bench-windows: R is not installed (apt-get install r-cran-fbasics): its series are skipped"
    elif Rscript --vanilla bench/real_series.R "$dir/real-series"; then
        real=real-series
    else
        echo "bench-windows: bench/real_series.R failed: the R packages' series are skipped"
    fi
    export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all \
           WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= MORVALEN_BENCH_REAL="$real"
    sh tests/windows/wine-prefix.sh wine
    echo "== $preset"
    (cd "$dir" && "${pin[@]}" wine morvalen_dll_bench.exe "${1:-11}" "${2:-}" </dev/null)
done
