// Each path of the tracker on its own, compiled to WebAssembly as the
// package is (with the test builds' choice of path): bench/wasm_bench.mjs
// shows what each path costs there, and tests/js/paths.test.mjs checks that
// each gives the package's bits.
#include <cstdint>

#include "tracker.h"

#define MORVALEN_PATH_ENTRY(name, path)                                                    \
    extern "C" __attribute__((export_name(#name))) void name(                                \
        const float *highs, const float *lows, float factor1, float factor2,                 \
        std::int32_t barCount, float *zigzag) {                                               \
        const double amount = static_cast<double>(factor2) * static_cast<double>(factor1);   \
        morvalen::baselineEntries.drawLine(                                                   \
            {highs, lows, barCount, morvalen::reversalOf(amount), {path, nullptr}}, zigzag); \
    }

MORVALEN_PATH_ENTRY(pathAutomatic, morvalen::Path::automatic)
MORVALEN_PATH_ENTRY(pathRules, morvalen::Path::rules)
MORVALEN_PATH_ENTRY(pathScan, morvalen::Path::scan)
MORVALEN_PATH_ENTRY(pathDense, morvalen::Path::dense)
