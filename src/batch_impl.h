// Pivots the dense path has confirmed and not yet handed to the sink. The
// path decides a chunk of bars without a branch on the prices, so it cannot
// hand over a leg the moment it is final: it writes each bar's candidate
// into the next slot and keeps the slot only on a reversal. About 7 KB on
// the stack (with a chunk's keys and two chunks' arcs, denseScan holds
// about 11.4 KB there); the sink takes the pivots when fewer than a chunk's
// worth of slots are left, or when the path ends.
#ifndef MORVALEN_BATCH_IMPL_H
#define MORVALEN_BATCH_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

constexpr std::int32_t kPivots = 256;

struct PivotBuffer {
    // For the sink that draws, leg p running from start[p] to start[p + 1]
    // and from value[p] to value[p + 1]: the running leg's start pivot and
    // then each pivot, and each leg's slope; with room for a last group of
    // four lanes.
    double value[kPivots + 5];
    double slope[kPivots + 4];
    std::int32_t start[kPivots + 5];
    std::int32_t count = 0;
    unsigned firstIsHigh = 0;
    // The bar whose reversal confirmed each pivot; kept only for a sink
    // that records them.
    std::int32_t confirmedBy[kPivots];
    // Last, so that a write past the end leaves the object, where the
    // sanitizers see it.
    std::int32_t bar[kPivots];
};

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
