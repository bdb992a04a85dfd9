// The per-bar swing tracker: decides where the zigzag turns, and hands each
// final leg, once, to a sink that draws the line or records its pivots.
#ifndef MORVALEN_TRACKER_H
#define MORVALEN_TRACKER_H

#include <cstdint>

namespace morvalen {

struct SwingState {
    std::int32_t direction;  // > 0 rising, otherwise falling
    double swingHigh;
    std::int32_t swingHighBar;
    double swingLow;
    std::int32_t swingLowBar;
};

// Which path decides the bars. Every path gives the same bits; `automatic`
// is what the library runs, the others exist so that each path can be
// tested on its own.
enum class Path : int {
    automatic,  // the block scan, and the dense path while the line turns often
    rules,      // the rules bar by bar
    scan,       // the block scan only
    dense,      // the dense path wherever it can take a chunk
};

// Bars each path decided. Counted only in builds with MORVALEN_COUNT_PATHS
// (the tests), so that a test can tell which path took its bars.
struct PathCounts {
    std::int64_t rules = 0, scan = 0, dense = 0;
};

struct Policy {
    Path path = Path::automatic;
    PathCounts *counts = nullptr;
};

// The pivots of the line, in order. Each array holds at least barCount
// entries; a line never has more pivots than bars.
//   bar        the pivot's bar
//   price      the input's own high (kind +1) or low (kind -1) of that bar
//   kind       +1 a swing high, -1 a swing low
//   confirmed  the bar from which the pivot can no longer move: the bar whose
//              reversal fixed it; for the start pivot on bar 0 the bar of the
//              first event; -1 for the running far end, the last pivot
struct PivotArrays {
    std::int32_t *bar;
    float *price;
    std::int8_t *kind;
    std::int32_t *confirmed;
};

// Walks bars 0..barCount-1 once and draws the zigzag into zigzag.
void trackSwings(const float *highs, const float *lows, double reversalAmount,
                 std::int32_t barCount, float *zigzag, Policy policy = {});

// The same walk, recording the pivots instead of drawing; returns how many.
std::int32_t trackPivots(const float *highs, const float *lows,
                         double reversalAmount, std::int32_t barCount,
                         PivotArrays pivots, Policy policy = {});

// The two builds of the same tracker that the calls above choose between:
// the baseline of the build, and on x86 one for CPUs with AVX, taken when
// avxFor(barCount). Same bits either way.
void trackSwingsBaseline(const float *highs, const float *lows,
                         double reversalAmount, std::int32_t barCount,
                         float *zigzag, Policy policy = {});
void trackSwingsAvx(const float *highs, const float *lows,
                    double reversalAmount, std::int32_t barCount,
                    float *zigzag, Policy policy = {});
std::int32_t trackPivotsBaseline(const float *highs, const float *lows,
                                 double reversalAmount, std::int32_t barCount,
                                 PivotArrays pivots, Policy policy = {});
std::int32_t trackPivotsAvx(const float *highs, const float *lows,
                            double reversalAmount, std::int32_t barCount,
                            PivotArrays pivots, Policy policy = {});
// What the CPU says, and what the system says (1 AVX may be used, 0 not, -1
// it cannot tell). The system's answer decides every call when there is one;
// otherwise calls from kAvxFromBars bars on ask the CPU.
bool cpuHasAvx();
int avxFromSystem();
bool avxFor(std::int32_t barCount);
constexpr std::int32_t kAvxFromBars = 1 << 15;

}  // namespace morvalen

#endif
