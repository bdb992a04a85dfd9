// The end of the code avx_begin.h compiles for AVX. The region's macros end
// with it: code after it that still named the AVX copy's namespace, or
// asked whether it is compiled for AVX, would be wrong, so it fails to
// compile instead (MORVALEN_ISA is left undefined; MORVALEN_AVX is 0 again).
#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#undef MORVALEN_ISA
#undef MORVALEN_AVX
#define MORVALEN_AVX 0
