#!/usr/bin/env bash
# Builds and runs every test suite this machine can run, then gives the
# verdict: a table of the suites (passed, failed, or skipped and why, and how
# long each took), the reason for every skipped test, and a last line
# "N passed, N failed, N skipped" counted over all of them. The exit status
# is non-zero when anything failed. A suite whose cross toolchain or emulator
# is missing is skipped with what to install; with CI set, that is a failure.
# While a step runs, a line with its name and time so far is printed every
# 30 seconds.
#
#   scripts/test-all.sh           the lemmas' sweeps over their fixed sample
#   scripts/test-all.sh --full    the sweeps over every float (7,000 CPU
#                                 seconds: half an hour more on 4 cores)
#
# JOBS limits the parallel jobs (default: the cores, at most 8).
# MORVALEN_CMAKE_ARGS, if set, is added to every configure step (for example
# to hide installed packages).
#
# Adding a suite: a function that runs it and ends with `record`, called
# below; or a script named in optional_suites, run when it exists. Such a
# script exits 0 when its tests passed, 77 when it cannot run here (its last
# line says why and what to install), anything else when they failed; when
# it ran, its last line is "N passed, N failed" or "N passed, N failed,
# N skipped", and each skipped test has a line "skipped: WHAT: WHY" before.
set -uo pipefail
cd "$(dirname "$0")/.."

sweeps_mode=--sample
case "${1:-}" in
    "") ;;
    --full) sweeps_mode=--full ;;
    -h|--help) sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "usage: $0 [--full]" >&2; exit 2 ;;
esac

optional_suites=(scripts/test-python.sh scripts/test-web.sh scripts/test-sweeps.sh)
declare -A suite_args=([sweeps]="$sweeps_mode")

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8
read -r -a cmake_args <<<"${MORVALEN_CMAKE_ARGS:-}"

# Nothing may land in the source tree but the ignored build folders: no
# bytecode caches next to the Python checks. Wine keeps its diagnostics to
# itself.
export PYTHONDONTWRITEBYTECODE=1
export WINEDEBUG=-all

logs="$(mktemp -d)"
trap 'tick_stop; rm -rf "$logs"' EXIT

# ---------------------------------------------------------------- progress

# Some steps print nothing for minutes (a sanitized suite, Wine starting, the
# sweeps): a ticker says which step is running and for how long, every 30 s.
run_started=$(date +%s)
ticker=""
tick_start() {
    tick_stop
    step_started=$(date +%s)
    (
        nap=""
        trap '[[ -n "$nap" ]] && kill "$nap" 2>/dev/null; exit 0' TERM
        while :; do
            sleep 30 & nap=$!
            wait "$nap"
            echo "--- $1: running, $(( $(date +%s) - step_started )) s so far ($(( $(date +%s) - run_started )) s in all)"
        done
    ) &
    ticker=$!
}
tick_stop() {
    [[ -n "$ticker" ]] || return 0
    kill "$ticker" 2>/dev/null
    wait "$ticker" 2>/dev/null
    ticker=""
}

untracked() {
    git status --porcelain --untracked-files=all 2>/dev/null | sed -n 's/^?? //p'
}
have_git=0
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    have_git=1
    untracked >"$logs/untracked-before"
fi

# ---------------------------------------------------------------- verdict

names=() results=() passes=() failures=() skips=() notes=() times=()
# One line per skipped test or suite: "SUITE: WHAT: WHY".
skip_reasons=()
step_started=$(date +%s)

# record NAME passed|failed|skipped PASSED FAILED [NOTE [SKIPPED]]
# A suite skipped whole counts as one skipped test.
record() {
    tick_stop
    local skipped="${6:-0}"
    [[ "$2" == skipped ]] && skipped=1 && skip_reasons+=("$1: ${5:-no reason given}")
    names+=("$1") results+=("$2") passes+=("$3") failures+=("$4") skips+=("$skipped")
    notes+=("${5:-}") times+=("$(( $(date +%s) - step_started ))")
    echo "=== $1: $2${5:+, $5} ($(( $(date +%s) - step_started )) s)"
}

# A suite that cannot run here: skipped with a hint, or in CI a failure.
unavailable() {
    step_started=$(date +%s)
    if [[ -n "${CI:-}" ]]; then
        record "$1" failed 0 1 "$2 is missing"
    else
        record "$1" skipped 0 0 "$2 is missing (install: $3)"
    fi
}

# ---------------------------------------------------------------- presets

# Configure output goes to $2 when given (stderr too), else only warnings show.
configure() {
    if [[ -n "${2:-}" ]]; then
        cmake --preset "$1" "${cmake_args[@]}" >"$2" 2>&1
    else
        cmake --preset "$1" "${cmake_args[@]}" >/dev/null
    fi
}

# Counts of the last ctest run, from its summary: the skipped tests count
# there as passed, the disabled ones not at all.
ctest_passed=0 ctest_failed=0 ctest_skipped=0 ctest_note=""
count_ctest() {
    local summary total disabled
    summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)"
    if [[ -z "$summary" ]]; then
        ctest_passed=0 ctest_failed=1 ctest_skipped=0 ctest_note="ctest gave no summary"
        return
    fi
    total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")"
    ctest_failed="$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")"
    ctest_skipped="$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$1")"
    disabled="$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Disabled\)$' "$1")"
    ctest_passed=$(( total - ctest_failed - ctest_skipped ))
    ctest_note=""
    (( disabled )) && ctest_note="$disabled not run (disabled)"
    return 0
}

# Why each skipped test of a ctest run was skipped, from its JUnit file: the
# last line of its output that says "skip", else ctest's own message.
skipped_in_junit() {
    [[ -f "$1" ]] || return 0
    awk '
        /<testcase / { name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
                       skipped = 0; message = ""; why = ""; out = 0 }
        /<skipped message="/ { skipped = 1; message = $0
                               sub(/.*<skipped message="/, "", message); sub(/".*/, "", message) }
        /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
        out && tolower($0) ~ /skip/ { line = $0; sub(/<\/system-out>.*/, "", line); if (line != "") why = line }
        /<\/system-out>/ { out = 0 }
        /<\/testcase>/ { if (skipped) print name ": " (why != "" ? why : message) }
    ' "$1" | sed -e 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'"'"'/g; s/&amp;/\&/g'
}

# run_preset NAME [EXTRA_PASSED EXTRA_FAILED EXTRA_NOTE]: build and test.
run_preset() {
    local name="$1" log="$logs/$1.log"
    echo "=== $name"
    tick_start "$name"
    if ! configure "$name"; then
        record "$name" failed 0 1 "configure failed"
        return 1
    fi
    if ! cmake --build --preset "$name" -j "$jobs"; then
        record "$name" failed 0 1 "build failed"
        return 1
    fi
    ctest --preset "$name" -j "$jobs" --output-junit "$logs/$name.xml" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    count_ctest "$log"
    local why
    while IFS= read -r why; do
        skip_reasons+=("$name: $why")
    done < <(skipped_in_junit "$logs/$name.xml")
    local passed=$(( ctest_passed + ${2:-0} )) failed=$(( ctest_failed + ${3:-0} ))
    local note="$ctest_note"
    [[ -n "${4:-}" ]] && note="${note:+$note; }$4"
    if (( rc != 0 && failed == 0 )); then
        failed=1 note="${note:+$note; }ctest exited with $rc"
    fi
    record "$name" "$( (( failed )) && echo failed || echo passed)" "$passed" "$failed" "$note" "$ctest_skipped"
}

test_names() { ctest --preset "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }

# ---------------------------------------------------------------- suites

run_preset default

# What a fresh machine builds: GoogleTest from its sources. It must run
# every test the default build runs; that comparison counts as one test more.
run_preset fresh
last=$(( ${#names[@]} - 1 ))
if [[ -n "$(test_names fresh 2>/dev/null)" ]] &&
   diff <(test_names default 2>/dev/null) <(test_names fresh 2>/dev/null); then
    passes[last]=$(( passes[last] + 1 ))
    notes[last]="${notes[last]:+${notes[last]}; }the same $(test_names fresh | wc -l) tests as default"
else
    failures[last]=$(( failures[last] + 1 )) results[last]=failed
    notes[last]="${notes[last]:+${notes[last]}; }not the same tests as default"
fi
echo "=== fresh: ${notes[last]}"

run_preset multi-config
run_preset sanitize
run_preset native-o3
run_preset tsan

# Bounded fuzz run against the model; FUZZ_SECONDS sets its length. The
# corpus grows in the build directory; the seeds in fuzz/corpus stay as they
# are. Two checks: the seeds replayed, and the fuzzing run.
fuzz() {
    echo "=== fuzz"
    tick_start fuzz
    if ! configure fuzz || ! cmake --build --preset fuzz -j "$jobs"; then
        record fuzz failed 0 1 "build failed"
        return
    fi
    mkdir -p build-fuzz/corpus
    if ! build-fuzz/zigzag_fuzzer fuzz/corpus/* >build-fuzz/replay.log 2>&1; then
        tail -n 40 build-fuzz/replay.log
        record fuzz failed 0 1 "a seed in fuzz/corpus failed (see build-fuzz/replay.log)"
        return
    fi
    if ! build-fuzz/zigzag_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" \
           -max_len=4096 -timeout=10 -print_final_stats=1 \
           -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus \
           >build-fuzz/fuzz.log 2>&1; then
        tail -n 40 build-fuzz/fuzz.log
        record fuzz failed 1 1 "the input that failed is in build-fuzz/"
        return
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' build-fuzz/fuzz.log
    local runs
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' build-fuzz/fuzz.log)"
    record fuzz passed 2 0 "seeds replayed, ${runs:-?} inputs in ${FUZZ_SECONDS:-60} s"
}
fuzz_probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
if command -v clang++ >/dev/null &&
   echo "$fuzz_probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    fuzz
else
    unavailable fuzz "clang++ with libFuzzer" "sudo apt-get install clang libclang-rt-14-dev"
fi

if command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null; then
    run_preset linux-aarch64
else
    unavailable linux-aarch64 "aarch64-linux-gnu-g++ or qemu-aarch64" \
        "sudo apt-get install g++-aarch64-linux-gnu qemu-user"
fi

# Windows DLLs, cross-built with MinGW-w64 and tested under Wine.
windows_tools=(i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine wineserver)
windows_missing=()
for t in "${windows_tools[@]}"; do
    command -v "$t" >/dev/null 2>&1 || windows_missing+=("$t")
done
windows_install="sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386"
for preset in windows-x86 windows-x64; do
    if (( ${#windows_missing[@]} == 0 )); then
        run_preset "$preset"
    else
        unavailable "$preset" "${windows_missing[*]}" "$windows_install"
    fi
done

# The benchmarks are not a test and do not run here, but they must build:
# one check.
bench() {
    tick_start bench
    mkdir -p build-bench
    if configure bench build-bench/configure.log; then
        echo "=== bench (build only)"
        if cmake --build --preset bench -j "$jobs"; then
            record bench passed 1 0 "built, not run"
        else
            record bench failed 0 1 "build failed"
        fi
    elif grep -q 'benchmark' build-bench/configure.log; then
        unavailable bench "Google Benchmark" "sudo apt-get install libbenchmark-dev"
    else
        cat build-bench/configure.log >&2
        record bench failed 0 1 "configure failed"
    fi
}
bench

# Suites with a script of their own. Their "skipped: WHAT: WHY" lines give
# the reasons of the tests they skipped.
count_line='^([0-9]+) passed, ([0-9]+) failed(, ([0-9]+) skipped)?$'
for script in "${optional_suites[@]}"; do
    [[ -f "$script" ]] || continue
    name="$(basename "$script" .sh)"
    name="${name#test-}"
    log="$logs/$name.log"
    echo "=== $name ($script${suite_args[$name]:+ ${suite_args[$name]}})"
    tick_start "$name"
    # shellcheck disable=SC2086
    bash "$script" ${suite_args[$name]:-} 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    last="$(tail -n 1 "$log" | tr -d '\r')"
    passed=0 failed=0 skipped=0
    if [[ "$last" =~ $count_line ]]; then
        passed="${BASH_REMATCH[1]}" failed="${BASH_REMATCH[2]}" skipped="${BASH_REMATCH[4]:-0}"
    fi
    if (( rc == 77 )); then
        if [[ -n "${CI:-}" ]]; then
            record "$name" failed 0 1 "cannot run here: $last"
        else
            record "$name" skipped 0 0 "${last#skipped: }"
        fi
        continue
    fi
    while IFS= read -r why; do
        skip_reasons+=("$name: $why")
    done < <(tr -d '\r' <"$log" | sed -n 's/^skipped: //p')
    if (( rc != 0 )); then
        (( failed == 0 )) && failed=1
        record "$name" failed "$passed" "$failed" "exit status $rc" "$skipped"
    elif [[ ! "$last" =~ $count_line ]]; then
        record "$name" failed 0 1 "its last line is not 'N passed, N failed'"
    else
        record "$name" "$( (( failed )) && echo failed || echo passed)" "$passed" "$failed" "" "$skipped"
    fi
done

# The run must leave the source tree as it found it, bar the ignored build
# folders.
if (( have_git )); then
    step_started=$(date +%s)
    untracked >"$logs/untracked-after"
    left="$(comm -13 <(sort "$logs/untracked-before") <(sort "$logs/untracked-after"))"
    if [[ -n "$left" ]]; then
        echo "$left"
        record "source tree" failed 0 1 "the run left untracked files: $(head -n 3 <<<"$left" | tr '\n' ' ')"
    else
        record "source tree" passed 1 0 "no untracked files left"
    fi
fi

# ---------------------------------------------------------------- verdict

echo
echo "=== verdict"
if compgen -G 'build*' >/dev/null; then
    echo "build folders: $(du -sch build build-* 2>/dev/null | tail -n 1 | cut -f1) (rm -rf build build-* removes them)"
fi
total_passed=0 total_failed=0 total_skipped=0 failed_suites=0
printf '%-16s %-8s %7s %7s %7s %6s  %s\n' suite result passed failed skipped time note
for i in "${!names[@]}"; do
    printf '%-16s %-8s %7s %7s %7s %6s  %s\n' "${names[$i]}" "${results[$i]}" \
        "${passes[$i]}" "${failures[$i]}" "${skips[$i]}" "${times[$i]} s" "${notes[$i]}"
    total_passed=$(( total_passed + passes[i] ))
    total_failed=$(( total_failed + failures[i] ))
    total_skipped=$(( total_skipped + skips[i] ))
    [[ "${results[$i]}" == failed ]] && failed_suites=$(( failed_suites + 1 ))
done
if (( ${#skip_reasons[@]} )); then
    echo "skipped:"
    printf '  %s\n' "${skip_reasons[@]}"
fi
elapsed=$(( $(date +%s) - run_started ))
echo "took $(( elapsed / 60 )) min $(( elapsed % 60 )) s on $(nproc) cores with JOBS=$jobs${CI:+ (CI)}"
echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
(( total_failed == 0 && failed_suites == 0 ))
