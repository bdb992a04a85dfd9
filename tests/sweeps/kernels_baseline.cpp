// The kernels of the build's baseline vector copy of the tracker: SSE2 on
// x86, SIMD128 on WebAssembly; none where the build has no vectors.
#include "../../src/isa_deps.h"
#include "kernels.h"

#if MORVALEN_VECTORS
#include "kernels_impl.h"
#endif

namespace sweeps {

const Kernels *baselineKernels() {
#if MORVALEN_VECTORS
    return &MORVALEN_ISA::table;
#else
    return nullptr;
#endif
}

}  // namespace sweeps
