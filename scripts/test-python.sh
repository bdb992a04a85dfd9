#!/usr/bin/env bash
# Builds the Python package into a fresh venv under build-python/ (outside
# the source tree's own folders), installs it the way a user does, with no
# package index, and runs its tests against the library of the default
# build. The last line is "N passed, N failed". Exit 0 when all pass, 1 when
# any fails, 77 when a tool is missing (the last line says which and what to
# install); with CI set, a missing tool is a failure. A skipped test gets a
# line "skipped: WHERE: WHY" and the last line "N passed, N failed,
# N skipped"; with CI set, a skipped test is a failure.
# scripts/test-all.sh runs it as one of its suites.
#
# MORVALEN_PYTHON picks the interpreter (default Debian's /usr/bin/python3),
# MORVALEN_LIBRARY the library the tests compare with (and the C API's
# libMorvalenApi.so beside it).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
python=${MORVALEN_PYTHON:-/usr/bin/python3}
work=$root/build-python
export PYTHONDONTWRITEBYTECODE=1

missing() {
    if [[ -n "${CI:-}" ]]; then
        echo "$1 is missing (install: $2)"
        echo "0 passed, 1 failed"
        exit 1
    fi
    echo "skipped: $1 is missing (install: $2)"
    exit 77
}

[[ -x "$python" ]] || missing "$python" "apt-get install python3"
"$python" -c 'import venv, ensurepip' 2>/dev/null || missing "the venv module" "apt-get install python3-venv"
"$python" -c 'import numpy' 2>/dev/null || missing numpy "apt-get install python3-numpy"
"$python" -c 'import pytest' 2>/dev/null || missing pytest "apt-get install python3-pytest"
"$python" -c 'import setuptools, wheel' 2>/dev/null ||
    missing "setuptools or wheel" "apt-get install python3-setuptools python3-wheel"
command -v cmake >/dev/null || missing cmake "apt-get install cmake"
command -v "${CXX:-c++}" >/dev/null || missing "a C++ compiler" "apt-get install g++"

fail() {
    echo "$1"
    echo "0 passed, 1 failed"
    exit 1
}

# The libraries the package must agree with, as a normal build makes them
# (the C API's beside Morvalen).
if [[ -z "${MORVALEN_LIBRARY:-}" ]]; then
    { cmake --preset default >/dev/null &&
      cmake --build --preset default --target Morvalen MorvalenApi >/dev/null; } ||
        fail "python: the library of the default build did not build"
    export MORVALEN_LIBRARY=$root/build/libMorvalen.so
fi

# The package is built from a copy, so that the build leaves nothing in the
# source tree.
rm -rf "$work"
mkdir -p "$work/src"
tar -C "$root" --exclude=python/build --exclude='python/*.egg-info' \
    --exclude=__pycache__ -cf - python include src cmake | tar -C "$work/src" -xf -
"$python" -m venv --system-site-packages "$work/venv" ||
    fail "python: the venv was not made"
if ! timeout 600 "$work/venv/bin/pip" install --no-index --no-build-isolation \
        --disable-pip-version-check "$work/src/python" >"$work/install.log" 2>&1; then
    tail -n 30 "$work/install.log" >&2
    fail "python: the package did not install (log in build-python/install.log)"
fi

# From a folder of its own, so that only the installed package is found.
mkdir -p "$work/run"
cd "$work/run"
timeout 600 "$work/venv/bin/python" -m pytest -p no:cacheprovider -q -rs \
    -o console_output_style=classic "$root/python/tests" 2>&1 | tee "$work/pytest.log"
status=${PIPESTATUS[0]}
summary=$(tail -n 1 "$work/pytest.log")
count() { grep -oE "[0-9]+ $1" <<<"$summary" | grep -oE '^[0-9]+' || echo 0; }
passed=$(count passed)
failed=$(( $(count failed) + $(count "errors?") ))
skipped=$(count skipped)
if (( status != 0 && failed == 0 )); then
    failed=1  # pytest stopped without a count: a crash, a timeout, no tests
fi
# Each skipped test, with pytest's reason, for the verdict of test-all.sh.
sed -n 's/^SKIPPED \[\([0-9]*\)\] \(.*\)$/\1 \2/p' "$work/pytest.log" |
    while read -r n why; do
        why=${why#*: }  # pytest's location of the skip, the helper that skips
        if (( n > 1 )); then echo "skipped: $why ($n tests)"; else echo "skipped: $why"; fi
    done
if [[ -n "${CI:-}" ]] && (( skipped > 0 )); then
    echo "skipped tests count as failures under CI" >&2
    failed=$(( failed + skipped )) skipped=0
fi
if (( skipped )); then
    echo "$passed passed, $failed failed, $skipped skipped"
else
    echo "$passed passed, $failed failed"
fi
(( failed == 0 ))
