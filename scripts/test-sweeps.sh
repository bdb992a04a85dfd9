#!/usr/bin/env bash
# The sweeps behind the lemmas of docs/design.md: builds the default preset
# if needed, then runs morvalen_sweeps on every core, over all 2^32 float
# bit patterns when that fits the time allowed, else over its fixed sample,
# and says which. The last line is "N passed, N failed".
#
#   scripts/test-sweeps.sh            full if it fits SWEEP_SECONDS, else sample
#   scripts/test-sweeps.sh --full     always the full run
#   scripts/test-sweeps.sh --sample   always the sample
#
# SWEEP_SECONDS is the time allowed (default 1800; with CI=true, 120). The
# full run's length is estimated from the CPU time it took when last
# measured, spread over the cores this machine has.
set -uo pipefail
cd "$(dirname "$0")/.."

# CPU seconds of one full run, measured on a 15-core x86-64 with AVX (its
# three copies); 580 s there on 12 threads, 2,050 CPU seconds of it Lemma 4's.
full_cpu_seconds=7000

cores="$(nproc)"
jobs="$cores"
(( jobs > 8 )) && jobs=8
if [[ -n "${CI:-}" && "${CI}" != "false" ]]; then
    allowed="${SWEEP_SECONDS:-120}"
else
    allowed="${SWEEP_SECONDS:-1800}"
fi
estimate=$(( full_cpu_seconds / cores ))

mode=""
case "${1:-}" in
    --full) mode=full; why="asked for" ;;
    --sample) mode=sample; why="asked for" ;;
    "") ;;
    *) echo "usage: $0 [--full | --sample]" >&2; exit 2 ;;
esac
if [[ -z "$mode" ]]; then
    if (( estimate <= allowed )); then
        mode=full
        why="about ${estimate} s on ${cores} cores, within ${allowed} s"
    else
        mode=sample
        why="the full run would take about ${estimate} s on ${cores} cores, over ${allowed} s"
    fi
    [[ -n "${CI:-}" && "${CI}" != "false" ]] && why="CI: $why"
fi

if [[ ! -f build/CMakeCache.txt ]] && ! cmake --preset default >/dev/null; then
    echo "=== sweeps: FAILED to configure"
    echo "0 passed, 1 failed"
    exit 1
fi
if ! cmake --build --preset default -j "$jobs" --target morvalen_sweeps; then
    echo "=== sweeps: FAILED to build"
    echo "0 passed, 1 failed"
    exit 1
fi

echo "=== sweeps: the ${mode} run (${why})"
exec ./build/morvalen_sweeps "--${mode}" --threads "$cores"
