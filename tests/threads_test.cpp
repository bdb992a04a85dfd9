// Many threads call the library at once on the same read-only inputs, each
// into outputs of its own. Under ThreadSanitizer any state the library shared
// between calls would be reported as a race; without it, as wrong output.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "library.h"

namespace {

TEST(Threads, ConcurrentCallsGiveTheSingleThreadedResult) {
    std::vector<cases::Call> calls;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        calls.push_back(cases::randomCall(seed));
        calls.back().alias = cases::Alias::None;  // inputs stay shared
    }
    cases::Call trend;  // one long leg, so that calls overlap for a while
    for (int i = 0; i < 5000; ++i) {
        trend.highs.push_back(10.0f + 0.01f * i);
        trend.lows.push_back(9.9f + 0.01f * i);
    }
    trend.factor1 = 5;
    trend.factor2 = 0.01f;
    trend.barCount = 5000;
    calls.push_back(trend);

    std::vector<std::vector<float>> reference;
    for (const cases::Call &c : calls)
        reference.push_back(cases::run(c, library()));

    const MorvalenFn fn = library();
    const int kThreads = 12, kRounds = 3;
    std::atomic<int> waiting{kThreads};
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the calls really overlap.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            std::vector<float> out;
            for (int r = 0; r < kRounds; ++r) {
                for (std::size_t j = 0; j < calls.size(); ++j) {
                    // Each thread walks the calls from its own starting point.
                    const std::size_t k = (j + t * 13u) % calls.size();
                    const cases::Call &c = calls[k];
                    out = cases::initialOutput(c);
                    fn(c.highs.data(), c.lows.data(), nullptr, c.factor1,
                       c.factor2, c.barCount, out.data());
                    std::string diff = cases::firstMismatch(reference[k], out);
                    if (!diff.empty() && failures[t].empty())
                        failures[t] = "call " + std::to_string(k) + ": " + diff;
                }
            }
        });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
