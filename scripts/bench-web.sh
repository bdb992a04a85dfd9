#!/usr/bin/env bash
# The JavaScript package against a plain JavaScript loop and against the
# native library, on the same series (bench/wasm_bench.mjs). Pinned to one
# core when taskset is there (BENCH_CPU, default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${BENCH_CPU:-2}")
cmake --preset default >/dev/null
cmake --build --preset default --target Morvalen morvalen_js_vectors
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target morvalen_wasm morvalen_wasm_paths
mkdir -p build-wasm/bench
"${pin[@]}" build/morvalen_js_vectors series build-wasm/bench
"${pin[@]}" node bench/wasm_bench.mjs build-wasm/js build-wasm/bench
