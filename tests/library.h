// The library under test, loaded once per test process by file name.
#ifndef MORVALEN_TEST_LIBRARY_H
#define MORVALEN_TEST_LIBRARY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host_loader.h"

inline MorvalenFn library() {
    static MorvalenFn fn = [] {
        std::string error;
        MorvalenFn f = loadMorvalen(&error);
        if (!f) {
            ADD_FAILURE() << error;
            std::abort();
        }
        return f;
    }();
    return fn;
}

#endif
