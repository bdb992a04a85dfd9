// The kernels of the AVX copy of the tracker, compiled as tracker_avx.cpp
// compiles it: every header read before the target switch.
#include "../../src/isa_deps.h"
#include "kernels.h"

#if MORVALEN_HAVE_AVX_PATH
#include "../../src/avx_begin.h"
#include "kernels_impl.h"

#include "../../src/avx_end.h"
#endif

namespace sweeps {

const Kernels *avxKernels() {
#if MORVALEN_HAVE_AVX_PATH && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx")) return &avx::table;
#endif
    return nullptr;
}

}  // namespace sweeps
