// The kernels of the portable copy of the tracker, the plain loops that
// builds without SSE2 use, on any machine.
#define MORVALEN_NO_SIMD 1

#include "../../src/isa_deps.h"
#include "kernels_impl.h"

namespace sweeps {

const Kernels *portableKernels() { return &portable::table; }

}  // namespace sweeps
