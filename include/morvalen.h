/*
 * Morvalen: zigzag swing line over price bars.
 *
 * One function, Morvalen, draws a zigzag through the swing highs and lows of
 * a bar series into an output series owned by the caller. It allocates
 * nothing, keeps no state between calls and reports nothing.
 */
#ifndef MORVALEN_H
#define MORVALEN_H

#include <stdint.h>

/* The single source of the project's version: the build reads it from here. */
#define MORVALEN_VERSION_MAJOR 1
#define MORVALEN_VERSION_MINOR 1
#define MORVALEN_VERSION_PATCH 0
#define MORVALEN_STRINGIFY_(x) #x
#define MORVALEN_STRINGIFY(x) MORVALEN_STRINGIFY_(x)
#define MORVALEN_VERSION_STRING                  \
    MORVALEN_STRINGIFY(MORVALEN_VERSION_MAJOR) "." \
    MORVALEN_STRINGIFY(MORVALEN_VERSION_MINOR) "." \
    MORVALEN_STRINGIFY(MORVALEN_VERSION_PATCH)

/* Hosts on 32-bit Windows call with cdecl; elsewhere the platform default is
 * already the plain C convention. */
#if defined(_WIN32)
#  define MORVALEN_CALL __cdecl
#else
#  define MORVALEN_CALL
#endif

#if defined(_WIN32)
#  if defined(MORVALEN_BUILDING)
#    define MORVALEN_API __declspec(dllexport)
#  else
#    define MORVALEN_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define MORVALEN_API __attribute__((visibility("default")))
#else
#  define MORVALEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Draws the zigzag of bars 0 .. barCount-1 into zigzag.
 *
 * highs, lows  high and low price of every bar (read only).
 * reserved     passed through by hosts; never read, any value is fine.
 * reversalFactor1, reversalFactor2
 *              their product is the reversal amount (ticks times tick value,
 *              in either order).
 * barCount     number of bars; 0 or less returns at once without touching
 *              any series, so the pointers may then be null.
 * zigzag       output, written in place. Only bars from 0 to the last swing
 *              event are written; the rest keep the caller's contents. It may
 *              be the same array as highs or lows.
 *
 * The pointers are deliberately not restrict: zigzag may alias an input.
 */
MORVALEN_API void MORVALEN_CALL Morvalen(const float *highs, const float *lows,
                                         const void *reserved,
                                         float reversalFactor1,
                                         float reversalFactor2,
                                         int32_t barCount, float *zigzag);

#ifdef __cplusplus
}
#endif

#endif /* MORVALEN_H */
