// The per-bar swing tracker: decides where the zigzag turns, and hands each
// final leg, once, to a sink that draws the line or records its pivots.
//
// The tracker is compiled once per instruction set (tracker_impl.h). Each
// copy fills one row of entry points, Entries; a call picks the row for its
// length (entriesFor) and goes in there. A new entry point is a member of
// Entries and one line in MORVALEN_ENTRY_ROW, which stamps every copy's row.
#ifndef MORVALEN_TRACKER_H
#define MORVALEN_TRACKER_H

#include <cstdint>

#include "reversal.h"
#include "simd.h"

namespace morvalen {

struct SwingState {
    std::int32_t direction;  // > 0 rising, otherwise falling
    double swingHigh;
    std::int32_t swingHighBar;
    double swingLow;
    std::int32_t swingLowBar;
};

#if defined(MORVALEN_TEST_HOOKS)
// Which path decides the bars. Every path gives the same bits; `automatic`
// is what the library runs, the others exist so that each path can be
// tested on its own. Only test builds have the choice: the shipped library
// runs the automatic one, decided at compile time.
enum class Path : int {
    automatic,  // the block scan, the dense path while the line turns often, and the
                // path for one-bar legs while it turns on every bar
    rules,      // the rules bar by bar
    scan,       // the block scan only
    dense,      // the dense path wherever it can take a chunk
    flips,      // the path for runs of one-bar legs wherever it can take a group, else the rules
};

// Bars each path decided, so that a test can tell which path took its bars.
struct PathCounts {
    std::int64_t rules = 0, scan = 0, dense = 0, flips = 0;
};

struct Policy {
    Path path = Path::automatic;
    PathCounts *counts = nullptr;
};
#endif

// One walk over bars 0..barCount-1: the inputs and the reversal it tests
// against, built once by the entry point.
struct Walk {
    const float *highs;
    const float *lows;
    std::int32_t barCount;
    Reversal reversal;
#if defined(MORVALEN_TEST_HOOKS)
    Policy policy;
#endif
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

// The entry points of one compiled copy of the tracker.
struct Entries {
    const char *name;
    // Draws the zigzag of the walk into zigzag.
    void (*drawLine)(const Walk &walk, float *zigzag);
    // The same walk, recording the pivots instead of drawing; returns how many.
    std::int32_t (*recordPivots)(const Walk &walk, PivotArrays pivots);
    // The bars [begin, walk.barCount) after the state s, which holds all
    // bars before begin: records the pivots they confirm (the running far
    // end not among them) and leaves s as the state after the last bar.
    // Of the bars before begin the paths read the one just before it, and
    // the far end of s at its bar. `dense` says whether the dense path
    // should take the first chunk, and is left saying it of the next walk
    // (the choice of path only: no bit depends on it). Returns how many
    // pivots.
    std::int32_t (*recordFrom)(SwingState &s, const Walk &walk, std::int32_t begin,
                               PivotArrays pivots, bool &dense);
    // recordFrom for the one bar `bar` = walk.barCount - 1.
    std::int32_t (*recordBar)(SwingState &s, const Walk &walk, std::int32_t bar,
                              PivotArrays pivots);
    // Draws the legs from (startBar, startValue) through the points
    // (bars[p], values[p]), p < count, in order; nothing after the last.
    void (*drawThrough)(std::int32_t startBar, double startValue, const std::int32_t *bars,
                        const double *values, std::int32_t count, float *zigzag);
};

// The row of the copy in namespace isa, named after it; each copy's source
// defines its row with it: the build's baseline (sse2, simd128 or portable)
// and, on x86, one for CPUs with AVX.
#define MORVALEN_ENTRY_ROW(isa) MORVALEN_ENTRY_ROW_(isa)
#define MORVALEN_ENTRY_ROW_(isa) \
    {                            \
        #isa,                    \
        &isa::drawLine,          \
        &isa::recordPivots,      \
        &isa::recordFrom,        \
        &isa::recordBar,         \
        &isa::drawThrough,       \
    }

extern const Entries baselineEntries;
#if MORVALEN_HAVE_AVX_PATH
extern const Entries avxEntries;
#endif

// The row a call of barCount bars runs: the AVX copy when avxFor(barCount),
// else the baseline. Same bits either way.
const Entries &entriesFor(std::int32_t barCount);

// What the CPU says, and what the system says (1 AVX may be used, 0 not, -1
// it cannot tell). The system's answer decides every call when there is one;
// otherwise calls from kAvxFromBars bars on ask the CPU.
bool cpuHasAvx();
int avxFromSystem();
bool avxFor(std::int32_t barCount);
constexpr std::int32_t kAvxFromBars = 1 << 15;

}  // namespace morvalen

#endif
