#pragma once
// The vector instructions the byte scanners may use: SSE2 on every x86-64
// build, AVX2 only in functions marked for it and picked at run time.
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define LUMERITH_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace lumerith {

// Index of the lowest set bit; `mask` must not be zero.
inline unsigned lowest_bit(unsigned mask) noexcept {
#if defined(_MSC_VER)
    unsigned long i;
    _BitScanForward(&i, mask);
    return static_cast<unsigned>(i);
#else
    return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

}  // namespace lumerith
