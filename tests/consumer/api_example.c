/* A program that links the C API library like any C library: the worked
 * example fed to a tracker bar by bar, each bar first pushed as it forms
 * and then replaced by its final values, and its pivots in one call. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "morvalen_api.h"

static int check(int32_t status, const char *what) {
    if (status != MORVALEN_OK) printf("%s: %s\n", what, MorvalenErrorName(status));
    return status == MORVALEN_OK;
}

int main(void) {
    const float highs[] = {10, 11, 12, 11, 9, 10, 13};
    const float lows[] = {9, 10, 11, 10, 8, 9, 12};
    const MorvalenReversal reversal = {MORVALEN_TICKS, 2.0f, 1.0f};
    MorvalenTracker tracker;
    float line[7];
    int32_t bar[7], confirmed[7], withdrawnBar[1], withdrawnConfirmed[1];
    int32_t kept[7], keptCount = 0;
    float price[7], withdrawnPrice[1];
    int8_t kind[7], withdrawnKind[1];
    MorvalenUpdate update;
    MorvalenPivots pivots = {bar, price, kind, confirmed, 7, 0};
    int i, p;

    if (!check(MorvalenTrackerStart(&tracker, &reversal), "start")) return 1;
    for (i = 0; i < 7; ++i) line[i] = NAN;
    printf("Morvalen API %s:", MORVALEN_VERSION_STRING);
    for (i = 0; i < 7; ++i) {
        /* The bar while it forms, at its low, then as it closed. */
        const float forming = lows[i];
        memset(&update, 0, sizeof update);
        update.fixed = (MorvalenPivots){bar, price, kind, confirmed, 7, 0};
        update.withdrawn = (MorvalenPivots){withdrawnBar, withdrawnPrice, withdrawnKind,
                                            withdrawnConfirmed, 1, 0};
        if (!check(MorvalenTrackerPush(&tracker, &forming, &lows[i], NULL, 1, 0, line, &update), "push"))
            return 1;
        for (p = 0; p < update.fixed.count; ++p) kept[keptCount++] = bar[p];
        if (!check(MorvalenTrackerPush(&tracker, &highs[i], &lows[i], NULL, 1, 1, line, &update),
                   "replace"))
            return 1;
        /* A pivot the forming bar had fixed and its final values do not. */
        keptCount -= update.withdrawn.count;
        for (p = 0; p < update.fixed.count; ++p) kept[keptCount++] = bar[p];
    }
    for (i = 0; i < 7; ++i) printf(" %g", line[i]);
    printf("; fixed on the way:");
    for (p = 0; p < keptCount; ++p) printf(" %d", kept[p]);
    printf(", running %d", update.runningBar);
    if (!check(MorvalenPivotsOf(highs, lows, NULL, 7, &reversal, &pivots), "pivots")) return 1;
    printf("; in one call:");
    for (p = 0; p < pivots.count; ++p) printf(" %d", bar[p]);
    printf("\n");
    return 0;
}
