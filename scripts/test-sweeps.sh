#!/usr/bin/env bash
# The sweeps behind the lemmas of docs/design.md: builds the default preset
# if needed, then runs morvalen_sweeps on every core, over its fixed sample
# or over all 2^32 float bit patterns, and says which. The last line is
# "N passed, N failed".
#
#   scripts/test-sweeps.sh            the sample, under a second
#   scripts/test-sweeps.sh --sample   the same
#   scripts/test-sweeps.sh --full     every float: about 7,000 CPU seconds
#                                     (an hour on 2 cores, 10 min on 12)
set -uo pipefail
cd "$(dirname "$0")/.."

# CPU seconds of one full run, measured on a 15-core x86-64 with AVX (its
# three copies); 580 s there on 12 threads, 2,050 CPU seconds of it Lemma 4's.
full_cpu_seconds=7000

cores="$(nproc)"
jobs="$cores"
(( jobs > 8 )) && jobs=8
estimate=$(( full_cpu_seconds / cores ))

case "${1:-}" in
    --full) mode=full
            why="about $(( (estimate + 59) / 60 )) min on ${cores} cores" ;;
    --sample|"") mode=sample
            why="the full run, --full, would take about $(( (estimate + 59) / 60 )) min on ${cores} cores" ;;
    *) echo "usage: $0 [--sample | --full]" >&2; exit 2 ;;
esac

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
