// The calls every way of calling the library runs: the golden table as
// written, each golden case cut to the counts where the ends of a series
// meet, and random calls against the model. A runner (plain, against guard
// pages, under a hostile floating-point state, from assembly) only says how
// it calls; what it must get back is decided here, once.
#ifndef MORVALEN_TEST_HOST_CORPUS_H
#define MORVALEN_TEST_HOST_CORPUS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cases.h"
#include "golden_cases.h"

namespace hostcorpus {

struct Entry {
    std::string label;
    cases::Call call;
    std::vector<float> expected;  // the whole output array after the call
    bool anyNan;                  // a NaN expected accepts any payload
};

// The golden table as written: its own bits, NaN payloads left open.
inline std::vector<Entry> goldenEntries() {
    std::vector<Entry> out;
    for (const golden::Case &g : golden::table())
        out.push_back({"golden " + g.name, g.call,
                       golden::expectedOutput(g, cases::initialOutput(g.call)), true});
    return out;
}

inline const std::vector<Entry> &all() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> out = goldenEntries();
        // Nothing touched at all, bar 0 only read, or a single leg drawn
        // between bars 0 and 1.
        for (const golden::Case &g : golden::table()) {
            for (std::int32_t count : {-1, 0, 1, 2}) {
                if (count > static_cast<std::int32_t>(g.call.highs.size())) continue;
                cases::Call c = g.call;
                c.barCount = count;
                out.push_back({"golden " + g.name + " cut to barCount " + std::to_string(count),
                               c, cases::runModel(c), false});
            }
        }
        for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
            cases::Call c = cases::randomCall(seed);
            out.push_back({"random call, seed " + std::to_string(seed), c, cases::runModel(c),
                           false});
        }
        return out;
    }();
    return entries;
}

// Where a runner can only show the bars the call may touch (0 .. barCount-1).
enum class Shown { WholeArray, CalledBars };

// run(entry) calls the library on entry.call its own way and returns the
// output array as the call left it. Every mismatch is reported with the
// runner and the entry, up to a few; then the corpus stops.
template <class Run>
void expectEntries(const std::vector<Entry> &entries, const std::string &runner, Run run,
                   Shown shown = Shown::WholeArray) {
    int failures = 0;
    for (const Entry &e : entries) {
        std::vector<float> expected = e.expected;
        if (shown == Shown::CalledBars)
            expected.resize(static_cast<std::size_t>(e.call.barCount > 0 ? e.call.barCount : 0));
        const std::string diff = cases::firstMismatch(expected, run(e), e.anyNan);
        if (diff.empty()) continue;
        ADD_FAILURE() << runner << ", " << e.label << ": " << diff << "\n"
                      << cases::describe(e.call);
        if (++failures == 5) {
            ADD_FAILURE() << runner << ": stopped after " << failures << " failures";
            return;
        }
    }
}

template <class Run>
void expectCorpus(const std::string &runner, Run run, Shown shown = Shown::WholeArray) {
    expectEntries(all(), runner, run, shown);
}

}  // namespace hostcorpus

#endif
