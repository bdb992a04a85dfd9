// Every series sits against an inaccessible page and the inputs are mapped
// read-only, so a read or write outside bars 0 .. barCount-1, or a write into
// an input that is not also the output, kills the test process on the spot.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host_corpus.h"
#include "library.h"

namespace {

// Where the series lies within its pages: flush against the page after it
// (catches reading or writing past the last bar) or against the page before
// it (catches anything before bar 0).
enum class Placement { EndsAtGuard, StartsAtGuard };

const char *placementName(Placement p) {
    return p == Placement::EndsAtGuard ? "ends at a guard page"
                                       : "starts at a guard page";
}

std::size_t pageSize() {
    static const std::size_t size =
        static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// An inaccessible page, the series, another inaccessible page.
class GuardedSeries {
public:
    GuardedSeries(const float *values, std::size_t count, Placement where) {
        const std::size_t page = pageSize();
        const std::size_t bytes = count * sizeof(float);
        dataBytes_ = (bytes + page - 1) / page * page;
        mappedBytes_ = dataBytes_ + 2 * page;
        void *m = mmap(nullptr, mappedBytes_, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            ADD_FAILURE() << "mmap failed";
            std::abort();
        }
        base_ = static_cast<char *>(m);
        if (dataBytes_) protect(PROT_READ | PROT_WRITE);
        char *dataStart = base_ + page;
        series_ = reinterpret_cast<float *>(
            where == Placement::EndsAtGuard ? dataStart + dataBytes_ - bytes
                                            : dataStart);
        if (count) std::memcpy(series_, values, bytes);
    }
    ~GuardedSeries() { munmap(base_, mappedBytes_); }
    GuardedSeries(const GuardedSeries &) = delete;
    GuardedSeries &operator=(const GuardedSeries &) = delete;

    float *data() { return series_; }
    void makeReadOnly() {
        if (dataBytes_) protect(PROT_READ);
    }

private:
    void protect(int prot) {
        if (mprotect(base_ + pageSize(), dataBytes_, prot) != 0) {
            ADD_FAILURE() << "mprotect failed";
            std::abort();
        }
    }
    char *base_ = nullptr;
    std::size_t dataBytes_ = 0, mappedBytes_ = 0;
    float *series_ = nullptr;
};

// What was running when the process took a fault; gtest only names the test.
std::string current;

void reportFault(int sig) {
    const char head[] = "\nfault outside the series while running: ";
    ssize_t ignored = write(2, head, sizeof head - 1);
    ignored = write(2, current.data(), current.size());
    ignored = write(2, "\n", 1);
    (void)ignored;
    // Let the fault happen again with the default action, so that the
    // process dies of it and the test is reported failed.
    signal(sig, SIG_DFL);
}

void installFaultReport() {
    static bool installed = [] {
        struct sigaction sa {};
        sa.sa_handler = reportFault;
        sigaction(SIGSEGV, &sa, nullptr);
        sigaction(SIGBUS, &sa, nullptr);
        return true;
    }();
    (void)installed;
}

// Runs the call with every series guarded and returns the bars the call may
// touch (0 .. barCount-1) of the array it wrote into.
std::vector<float> runGuarded(const cases::Call &c, Placement where) {
    installFaultReport();
    const std::size_t n =
        static_cast<std::size_t>(std::max<std::int32_t>(c.barCount, 0));
    GuardedSeries highs(c.highs.data(), n, where);
    GuardedSeries lows(c.lows.data(), n, where);
    const std::vector<float> initial = cases::initialOutput(c);
    GuardedSeries separate(initial.data(), n, where);
    float *out = c.alias == cases::Alias::Highs  ? highs.data()
                 : c.alias == cases::Alias::Lows ? lows.data()
                                                 : separate.data();
    // An input that is also the output has to be writable.
    if (c.alias != cases::Alias::Highs) highs.makeReadOnly();
    if (c.alias != cases::Alias::Lows) lows.makeReadOnly();
    library()(highs.data(), lows.data(), nullptr, c.factor1, c.factor2,
              c.barCount, out);
    return std::vector<float>(out, out + n);
}

// The shared corpus with every series guarded, flush against the page after
// it, then against the page before it.
TEST(Guard, TheCorpusAgainstGuardPages) {
    for (Placement where : {Placement::EndsAtGuard, Placement::StartsAtGuard}) {
        hostcorpus::expectCorpus(
            placementName(where),
            [where](const hostcorpus::Entry &e) {
                current = e.label + ", " + placementName(where);
                return runGuarded(e.call, where);
            },
            hostcorpus::Shown::CalledBars);
    }
}

}  // namespace
