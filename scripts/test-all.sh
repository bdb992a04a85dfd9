#!/usr/bin/env bash
# Builds and runs every test suite this machine can run. Suites that need a
# cross toolchain or an emulator say so and are skipped when it is missing;
# with CI set, a missing one is a failure. MORVALEN_CMAKE_ARGS, if set, is
# added to every configure step (for example to hide installed packages).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
(( jobs > 8 )) && jobs=8
read -r -a cmake_args <<<"${MORVALEN_CMAKE_ARGS:-}"

# Configure output goes to $2 when given (stderr too), else only warnings show.
configure() {
    if [[ -n "${2:-}" ]]; then
        cmake --preset "$1" "${cmake_args[@]}" >"$2" 2>&1
    else
        cmake --preset "$1" "${cmake_args[@]}" >/dev/null
    fi
}

run_preset() {
    echo "=== $1"
    configure "$1"
    cmake --build --preset "$1" -j "$jobs"
    ctest --preset "$1" -j "$jobs"
}

# A suite whose toolchain is missing is skipped with a hint, or fails in CI.
unavailable() {
    if [[ -n "${CI:-}" ]]; then
        echo "=== $1: FAILED, $2 is missing" >&2
        exit 1
    fi
    echo "=== $1: skipped, $2 is missing (install: $3)"
}

test_names() { ctest --preset "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }

run_preset default

# What a fresh machine builds: GoogleTest from its sources, no Google
# Benchmark. It must run every test the default build runs.
run_preset fresh
if ! diff <(test_names default) <(test_names fresh); then
    echo "=== fresh: FAILED, it does not run the same tests as default" >&2
    exit 1
fi
echo "=== fresh: the same $(test_names fresh | wc -l) tests as default"

run_preset multi-config
run_preset sanitize
run_preset native-o3
run_preset tsan

# Bounded fuzz run against the model; FUZZ_SECONDS sets its length. The
# corpus grows in the build directory; the seeds in fuzz/corpus stay as they
# are.
fuzz_probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
if command -v clang++ >/dev/null &&
   echo "$fuzz_probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    echo "=== fuzz"
    configure fuzz
    cmake --build --preset fuzz -j "$jobs"
    mkdir -p build-fuzz/corpus
    if ! build-fuzz/zigzag_fuzzer fuzz/corpus/* >build-fuzz/replay.log 2>&1 ||
       ! build-fuzz/zigzag_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" \
           -max_len=4096 -timeout=10 -print_final_stats=1 \
           -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus \
           >build-fuzz/fuzz.log 2>&1; then
        tail -n 40 build-fuzz/replay.log build-fuzz/fuzz.log 2>/dev/null
        echo "=== fuzz: FAILED (the input that failed is in build-fuzz/)" >&2
        exit 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' build-fuzz/fuzz.log
else
    unavailable fuzz "clang++ with libFuzzer" "apt-get install clang libclang-rt-14-dev"
fi

if command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null; then
    run_preset linux-aarch64
else
    unavailable linux-aarch64 "aarch64-linux-gnu-g++ or qemu-aarch64" \
        "apt-get install g++-aarch64-linux-gnu qemu-user"
fi

# Windows DLLs, cross-built with MinGW-w64 and tested under Wine.
windows_tools=(i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine wineserver)
windows_missing=()
for t in "${windows_tools[@]}"; do
    command -v "$t" >/dev/null 2>&1 || windows_missing+=("$t")
done
if (( ${#windows_missing[@]} == 0 )); then
    run_preset windows-x86
    run_preset windows-x64
else
    unavailable "windows-x86 and windows-x64" "${windows_missing[*]}" \
        "dpkg --add-architecture i386 && apt-get update && apt-get install g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386"
fi

# The benchmarks are not a test and do not run here, but they must build.
mkdir -p build-bench
if configure bench build-bench/configure.log; then
    echo "=== bench (build only)"
    cmake --build --preset bench -j "$jobs"
elif grep -q 'benchmark' build-bench/configure.log && [[ -z "${CI:-}" ]]; then
    echo "=== bench: skipped, Google Benchmark is missing (install: apt-get install libbenchmark-dev)"
else
    cat build-bench/configure.log >&2
    echo "=== bench: FAILED to configure" >&2
    exit 1
fi
