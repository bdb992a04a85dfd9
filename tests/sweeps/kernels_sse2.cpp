// The kernels of the baseline vector copy of the tracker (SSE2).
#include "../../src/isa_deps.h"
#include "kernels.h"

#if MORVALEN_SSE2
#include "kernels_impl.h"
#endif

namespace sweeps {

const Kernels *sse2Kernels() {
#if MORVALEN_SSE2
    return &sse2::table;
#else
    return nullptr;
#endif
}

}  // namespace sweeps
