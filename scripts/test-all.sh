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

# Windows DLLs, cross-built with MinGW-w64 and tested under Wine.
windows_tools=(i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine wineserver)
windows_missing=()
for t in "${windows_tools[@]}"; do
    command -v "$t" >/dev/null 2>&1 || windows_missing+=("$t")
done
if (( ${#windows_missing[@]} == 0 )); then
    run_preset windows-x86
    run_preset windows-x64
elif [[ "${CI:-}" == "true" ]]; then
    echo "Windows tests cannot run, missing: ${windows_missing[*]}" >&2
    exit 1
else
    echo "=== Windows tests SKIPPED (missing: ${windows_missing[*]})."
    echo "    To run them, install g++-mingw-w64-i686-posix, g++-mingw-w64-x86-64-posix,"
    echo "    wine, wine64 and wine32:i386 (after dpkg --add-architecture i386), or run .ci/run."
fi
