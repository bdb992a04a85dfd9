// One pass of the library, or of the plain loop, over one benchmark input
// (each of its calls once), for counting instructions rather than timing,
// e.g.
//
//   valgrind --tool=callgrind --toggle-collect=Morvalen morvalen_one_call symbols2-3
//
// counts what the calls execute and nothing of the set-up. The first input
// of that name in the timing hosts' list is taken.
#include <cstdio>
#include <string>
#include <vector>

// The inputs before the loader: <windows.h> defines `far` and `near` away,
// which the model's names must not meet.
#include "series.h"
#include "host_loader.h"
#include "plain.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT [library|plain]\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1], what = argc > 2 ? argv[2] : "library";
    std::string error;
    const MorvalenFn library = loadMorvalen(&error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const Workloads w;
    w.describe(stderr);
    for (const Input &in : w.inputs()) {
        if (name != in.name) continue;
        std::vector<float> out(static_cast<std::size_t>(in.longest));
        for (const Call &c : in.calls) {
            if (what == "plain")
                runPlainLoop(c.highs, c.lows, amountOf(c), c.bars, out.data());
            else
                library(c.highs, c.lows, nullptr, c.ticks, c.tickValue, c.bars, out.data());
        }
        std::fprintf(stderr, "%s on %s: %zu calls, %lld bars, a turn every %.2f bars\n",
                     what.c_str(), in.label.c_str(), in.calls.size(),
                     static_cast<long long>(in.bars), barsPerTurn(in.calls));
        return 0;
    }
    std::fprintf(stderr, "no input named %s\n", name.c_str());
    return 2;
}
