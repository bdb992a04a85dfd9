// The C API library (libMorvalenApi.so, MorvalenApi.dll), loaded by name at
// run time as the host loads Morvalen: it gives the line and the pivots for
// every way of setting the reversal, and the tracker that --follow feeds.
#ifndef ZIGZAG_HOST_API_H
#define ZIGZAG_HOST_API_H

#include <cstdint>
#include <string>

#include "morvalen_api.h"

namespace host {

struct Api {
    int32_t(MORVALEN_CALL *lineOf)(const float *, const float *, const float *, int32_t,
                                   const MorvalenReversal *, float *);
    int32_t(MORVALEN_CALL *pivotsOf)(const float *, const float *, const float *, int32_t,
                                     const MorvalenReversal *, MorvalenPivots *);
    int32_t(MORVALEN_CALL *start)(MorvalenTracker *, const MorvalenReversal *);
    int32_t(MORVALEN_CALL *push)(MorvalenTracker *, const float *, const float *, const float *,
                                 int32_t, int32_t, float *, MorvalenUpdate *);
    const char *(MORVALEN_CALL *errorName)(int32_t);

    // Fails with the call's name and the code's name unless it returned
    // MORVALEN_OK.
    void check(int32_t status, const char *what) const;
};

// Found as the host finds Morvalen: next to the program first, or at the
// path given.
Api loadApi(const std::string &requested, const std::string &programDirectory);

}  // namespace host

#endif
