#!/usr/bin/env bash
# Builds both Windows DLLs with the plain timing host and runs it under Wine,
# which runs the code natively: the DLL as a Windows host loads it. The
# arguments go to the host: the rounds (default 11) and a filter on the
# input names. PRESETS picks the builds (default: windows-x86 windows-x64).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8

for preset in ${PRESETS:-windows-x86 windows-x64}; do
    dir="build-$preset"
    cmake --preset "$preset" -DMORVALEN_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target morvalen_dll_bench
    export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all \
           WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
    sh tests/windows/wine-prefix.sh wine
    echo "== $preset"
    (cd "$dir" && wine morvalen_dll_bench.exe "${1:-11}" "${2:-}" </dev/null)
done
