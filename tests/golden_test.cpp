#include <gtest/gtest.h>

#include "host_corpus.h"
#include "library.h"

namespace {

// The golden table is checked against the model too: a model that drifted
// from the rules would otherwise vouch for a wrong library.
TEST(Golden, ModelMatchesEveryCase) {
    hostcorpus::expectEntries(hostcorpus::goldenEntries(), "model",
                              [](const hostcorpus::Entry &e) { return cases::runModel(e.call); });
}

// The library called plainly, as a host does.
TEST(Golden, LibraryMatchesTheCorpus) {
    hostcorpus::expectCorpus("library", [](const hostcorpus::Entry &e) {
        return cases::run(e.call, library());
    });
}

}  // namespace
