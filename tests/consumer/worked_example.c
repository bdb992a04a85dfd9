/* A program that links the library like any C library and calls it once. */
#include <stdio.h>

#include "morvalen.h"

int main(void) {
    const float highs[] = {10, 11, 12, 11, 9, 10, 13};
    const float lows[] = {9, 10, 11, 10, 8, 9, 12};
    float zigzag[] = {-1, -1, -1, -1, -1, -1, -1};
    int i;
    Morvalen(highs, lows, NULL, 2.0f, 1.0f, 7, zigzag);
    printf("Morvalen %s:", MORVALEN_VERSION_STRING);
    for (i = 0; i < 7; ++i) printf(" %g", zigzag[i]);
    printf("\n");
    return 0;
}
