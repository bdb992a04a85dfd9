// For the benchmark only: each path of the tracker on its own, compiled to
// WebAssembly as the package is, so that bench/wasm_bench.mjs can show what
// each path costs there.
#include <cstdint>

#include "tracker.h"

#define MORVALEN_PATH_ENTRY(name, path)                                              \
    extern "C" __attribute__((export_name(#name))) void name(                          \
        const float *highs, const float *lows, float factor1, float factor2,           \
        std::int32_t barCount, float *zigzag) {                                         \
        morvalen::trackSwingsBaseline(                                                  \
            highs, lows, static_cast<double>(factor2) * static_cast<double>(factor1), \
            barCount, zigzag, {path});                                                  \
    }

MORVALEN_PATH_ENTRY(pathAutomatic, morvalen::Path::automatic)
MORVALEN_PATH_ENTRY(pathRules, morvalen::Path::rules)
MORVALEN_PATH_ENTRY(pathScan, morvalen::Path::scan)
MORVALEN_PATH_ENTRY(pathDense, morvalen::Path::dense)
