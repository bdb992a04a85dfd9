#!/usr/bin/env bash
# The WebAssembly module, its JavaScript package and the demo page: builds
# the wasm preset and, in the default build, the sample host and the programs
# that write the native libraries' outputs and saved trackers; packs the package with npm pack
# and runs its tests (node --test) on the packed copy, and the README's
# JavaScript recipe on the tarball; runs the sample of the lemmas' sweeps on
# the module's SIMD128 copy of the tracker, a WASI program under Node; then
# drives the demo page in headless Chromium. The last line is "N passed, N
# failed" (", N skipped" when the page test could not run). A missing tool
# skips the suite with exit status 77 and a hint on the last line; with CI
# set, it fails.
#
# The page test needs puppeteer-core and its dependencies from the npm
# registry, installed from tests/web/package-lock.json into
# build-wasm/web-test (and npm's cache). Where the registry cannot be
# reached, the page test is skipped with the reason (with CI set, it fails).
#
#   scripts/test-web.sh           everything
#   scripts/test-web.sh --fetch   only install the page test's npm packages,
#                                 ahead of a run without the network
set -euo pipefail
cd "$(dirname "$0")/.."

fetch_only=0
case "${1:-}" in
    "") ;;
    --fetch) fetch_only=1 ;;
    *) echo "usage: $0 [--fetch]" >&2; exit 2 ;;
esac

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8
read -r -a cmake_args <<<"${MORVALEN_CMAKE_ARGS:-}"

missing() {
    if [[ -n "${CI:-}" ]]; then
        echo "web: FAILED, $1 is missing (install: $2)"
        echo "0 passed, 1 failed"
        exit 1
    fi
    echo "web: skipped, $1 is missing (install: $2)"
    exit 77
}

command -v node >/dev/null && command -v npm >/dev/null ||
    missing "node (18 or later) or npm" "apt-get install nodejs npm"
node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)' ||
    missing "node 18 or later (found $(node --version))" "apt-get install nodejs npm"

# The browser driver, from the lock file, into the build folder; again only
# when the lock file changed. npm takes what its cache holds first, and
# gives up on an unreachable registry within about a minute.
page_modules=build-wasm/web-test
fetch_page_packages() {
    mkdir -p "$page_modules"
    if cmp -s tests/web/package-lock.json "$page_modules/package-lock.json" &&
       [[ -d "$page_modules/node_modules/puppeteer-core" ]]; then
        return 0
    fi
    rm -f "$page_modules/package-lock.json"
    cp tests/web/package.json "$page_modules/"
    # The lock file last: its copy says the install is complete.
    (cd "$page_modules" && cp ../../tests/web/package-lock.json . &&
     timeout 300 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error \
         --prefer-offline --fetch-retries=1 --fetch-timeout=30000 \
         --fetch-retry-maxtimeout=10000) >"$page_modules/npm.log" 2>&1 && return 0
    rm -f "$page_modules/package-lock.json"
    return 1
}
npm_error() { grep -m 1 -iE 'npm (error|ERR!) (code|network|request|.*fetch)' "$page_modules/npm.log" |
              sed -E 's/^npm (error|ERR!) //' || tail -n 1 "$page_modules/npm.log"; }
if (( fetch_only )); then
    if fetch_page_packages; then
        echo "the page test's npm packages are in $page_modules/node_modules ($(du -sh "$page_modules/node_modules" | cut -f1)) and npm's cache"
        exit 0
    fi
    cat "$page_modules/npm.log" >&2
    echo "the page test's npm packages could not be fetched: $(npm_error)" >&2
    exit 1
fi
wasm_probe='#include <cstdint>
extern "C" std::int32_t probe() { return 1; }'
echo "$wasm_probe" | clang++ --target=wasm32-wasi -x c++ - -nostdlib -Wl,--no-entry \
    -Wl,--export=probe -o /dev/null >/dev/null 2>&1 ||
    missing "clang++ for wasm32 (clang, lld, the wasm32 C++ headers)" \
        "apt-get install clang lld libc++-14-dev-wasm32"
# The sweeps are a WASI program: the same packages' C and C++ libraries.
wasi_probe='#include <cstdio>
#include <vector>
int main() { std::vector<int> v(3); std::printf("%zu\n", v.size()); }'
echo "$wasi_probe" | clang++ --target=wasm32-wasi -fno-exceptions -x c++ - -nodefaultlibs -lc++ -lc++abi -lc \
    -o /dev/null >/dev/null 2>&1 ||
    missing "the C and C++ libraries for wasm32-wasi" "apt-get install libc++-14-dev-wasm32 wasi-libc"
chromium=$(command -v chromium || command -v chromium-browser || true)
[[ -n "$chromium" ]] || missing "chromium" "apt-get install chromium"

echo "=== wasm"
cmake --preset wasm "${cmake_args[@]}" >/dev/null
cmake --build --preset wasm -j "$jobs" --target all morvalen_wasm_paths morvalen_wasm_sweeps
echo "morvalen.wasm: $(stat -c %s build-wasm/js/morvalen.wasm) bytes"

echo "=== native library, sample host and vectors (default build)"
cmake --preset default "${cmake_args[@]}" >/dev/null
cmake --build --preset default -j "$jobs" --target Morvalen MorvalenApi zigzag_host \
    morvalen_js_vectors morvalen_js_states morvalen_js_modes
build/morvalen_js_vectors vectors build-wasm/js-vectors.bin
build/morvalen_js_states build-wasm/js-states.bin
build/morvalen_js_modes build-wasm/js-modes.bin

# The tests run on what npm pack puts in the tarball, unpacked elsewhere.
rm -rf build-wasm/pack && mkdir -p build-wasm/pack
(cd build-wasm/js && npm pack --silent --pack-destination ../pack >/dev/null)
tar -xzf build-wasm/pack/morvalen-*.tgz -C build-wasm/pack
echo "packed: $(cd build-wasm/pack && ls morvalen-*.tgz) ($(tar -tzf build-wasm/pack/morvalen-*.tgz | tr '\n' ' '))"

passed=0
failed=0
skipped=0
# Runs node --test over the given files; adds up its summary.
run_node_tests() {
    local log=$1; shift
    local status=0
    node --test --test-reporter=tap "$@" >"$log" 2>&1 || status=$?
    grep -E '^not ok|^# (tests|pass|fail) |frame of' "$log" || true
    local p f
    p=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    f=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    passed=$((passed + ${p:-0}))
    failed=$((failed + ${f:-0}))
    if (( status != 0 )) && (( ${f:-0} == 0 )); then
        tail -n 30 "$log"
        failed=$((failed + 1))
    fi
}

echo "=== package (node --test)"
MORVALEN_JS_DIR="$PWD/build-wasm/pack/package" MORVALEN_JS_VECTORS="$PWD/build-wasm/js-vectors.bin" \
    MORVALEN_JS_PATHS="$PWD/build-wasm/bench/paths.wasm" MORVALEN_JS_STATES="$PWD/build-wasm/js-states.bin" \
    MORVALEN_JS_MODES="$PWD/build-wasm/js-modes.bin" \
    run_node_tests build-wasm/node-tests.log tests/js/*.test.mjs

echo "=== sweeps on the SIMD128 copy (sample, one thread, WASI under node)"
# The same program as the native sweeps, its last line "N passed, N failed".
status=0
node --no-warnings tests/sweeps/run_wasi.mjs build-wasm/sweeps/sweeps.wasm --sample \
    >build-wasm/sweeps.log 2>&1 || status=$?
grep -E -A1 '^FAILED' build-wasm/sweeps.log || true
grep -E '^sample run took' build-wasm/sweeps.log || true
summary=$(tail -n 1 build-wasm/sweeps.log)
echo "$summary"
if [[ "$summary" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
    if (( status != 0 && BASH_REMATCH[2] == 0 )); then failed=$((failed + 1)); fi
else
    tail -n 30 build-wasm/sweeps.log
    failed=$((failed + 1))
fi

echo "=== the README's JavaScript recipe, on the packed tarball"
python=$(command -v python3 || true)
if [[ -z "$python" ]]; then
    if [[ -n "${CI:-}" ]]; then
        echo "python3 is missing (install: apt-get install python3)"
        failed=$((failed + 1))
    else
        echo "skipped: README.md's JavaScript recipe: python3 is missing (install: apt-get install python3)"
        skipped=$((skipped + 1))
    fi
elif "$python" tests/consumer/readme_test.py --source-dir . --work-dir build-wasm/readme \
        js --package-dir build-wasm/js >build-wasm/readme-js.log 2>&1; then
    passed=$((passed + 1))
    grep -E '^[0-9]' build-wasm/readme-js.log || true
else
    cat build-wasm/readme-js.log
    failed=$((failed + 1))
fi

echo "=== demo page (headless $("$chromium" --version 2>/dev/null | head -n 1))"
if fetch_page_packages; then
    MORVALEN_WEB_MODULES="$PWD/$page_modules" MORVALEN_WEB_ROOT="$PWD/build-wasm" \
        ZIGZAG_HOST="$PWD/build/zigzag_host" run_node_tests build-wasm/web-tests.log tests/web/*.test.mjs
elif [[ -n "${CI:-}" ]]; then
    cat "$page_modules/npm.log"
    echo "web: FAILED, the page test's npm packages could not be fetched: $(npm_error)"
    failed=$((failed + 1))
else
    tail -n 5 "$page_modules/npm.log"
    echo "skipped: tests/web/page.test.mjs: its npm packages (puppeteer-core and its dependencies) could not be fetched from the npm registry ($(npm_error)); scripts/test-web.sh --fetch installs them ahead"
    skipped=$((skipped + 1))
fi

if (( skipped )); then
    echo "$passed passed, $failed failed, $skipped skipped"
else
    echo "$passed passed, $failed failed"
fi
(( failed == 0 ))
