#!/usr/bin/env bash
# Builds and runs every test suite this machine can run. Suites that need a
# cross toolchain or an emulator say so and are skipped when it is missing;
# with CI set, a missing one is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8

run_preset() {
    echo "=== $1"
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
    ctest --preset "$1" -j "$jobs"
}

run_preset default
run_preset sanitize
run_preset native-o3

# The benchmarks are not a test and do not run here, but they must build.
echo "=== bench (build only)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs"
