// The C API library under test, loaded once per test process by file name
// and its functions looked up by their plain names, as a program that loads
// it at run time does.
#ifndef MORVALEN_TEST_API_LIBRARY_H
#define MORVALEN_TEST_API_LIBRARY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host_loader.h"
#include "morvalen_api.h"

#ifndef MORVALEN_API_LIBRARY_NAME
#if defined(_WIN32)
#define MORVALEN_API_LIBRARY_NAME "MorvalenApi.dll"
#else
#define MORVALEN_API_LIBRARY_NAME "libMorvalenApi.so"
#endif
#endif

// The library's functions as pointers, under shorter names. Each looked-up address is cast to the
// type declared here, so a parameter list that differs from morvalen_api.h still compiles and goes
// wrong only when it is called.
struct Api {
    const char *(MORVALEN_CALL *errorName)(int32_t);
    int32_t(MORVALEN_CALL *lineOf)(const float *, const float *, const float *, int32_t,
                                   const MorvalenReversal *, float *);
    int32_t(MORVALEN_CALL *pivotsOf)(const float *, const float *, const float *, int32_t,
                                     const MorvalenReversal *, MorvalenPivots *);
    int32_t(MORVALEN_CALL *start)(MorvalenTracker *, const MorvalenReversal *);
    int32_t(MORVALEN_CALL *push)(MorvalenTracker *, const float *, const float *, const float *, int32_t,
                                 int32_t, float *, MorvalenUpdate *);
    int32_t(MORVALEN_CALL *save)(const MorvalenTracker *, uint8_t *, int32_t);
    int32_t(MORVALEN_CALL *load)(MorvalenTracker *, const uint8_t *, int32_t);
};

inline const Api &api() {
    // A local static is set up once, on the first call, and C++ makes other threads wait for it,
    // so several threads may call api() at the same time. The module is not unloaded here, which
    // keeps the pointers good for later tests.
    static const Api a = [] {
        std::string error;
        void *module = loadModule(MORVALEN_API_LIBRARY_NAME, &error);
        Api f{};
        const auto find = [&](const char *name) {
            // With no module the lookup is skipped and `error` keeps what loadModule left in it.
            // The abort is needed: ADD_FAILURE alone lets the test run on, into a call through a
            // null pointer.
            auto fn = module ? findFunction(module, name, &error) : nullptr;
            if (!fn) {
                ADD_FAILURE() << error;
                std::abort();
            }
            return fn;
        };
        f.errorName = reinterpret_cast<decltype(f.errorName)>(find("MorvalenErrorName"));
        f.lineOf = reinterpret_cast<decltype(f.lineOf)>(find("MorvalenLineOf"));
        f.pivotsOf = reinterpret_cast<decltype(f.pivotsOf)>(find("MorvalenPivotsOf"));
        f.start = reinterpret_cast<decltype(f.start)>(find("MorvalenTrackerStart"));
        f.push = reinterpret_cast<decltype(f.push)>(find("MorvalenTrackerPush"));
        f.save = reinterpret_cast<decltype(f.save)>(find("MorvalenTrackerSave"));
        f.load = reinterpret_cast<decltype(f.load)>(find("MorvalenTrackerLoad"));
        return f;
    }();
    return a;
}

#endif
