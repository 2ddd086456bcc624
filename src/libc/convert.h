// Conversions whose out-of-range results C++ leaves undefined: the game's
// code gets the results the x86 instructions give (the port's reference
// behaviour), never undefined behaviour.
#pragma once
#include "types.h"

// Truncates toward zero; NaN and values outside the s32 range give
// 0x80000000, as the x86 truncating conversion does.
inline s32 Math_TruncS32(f64 v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<s32>(v);
}

// Truncates toward zero into 64 bits; out of range gives 0x8000000000000000.
inline s64 Math_TruncS64(f64 v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<s64>(v);
}

// Unsigned 64-bit truncation: values from 2^63 up go through the unsigned
// range, negative and out-of-range values give 0x8000000000000000 as the
// signed conversion would.
inline u64 Math_TruncU64(f64 v) {
    if (v >= 9223372036854775808.0 && v < 18446744073709551616.0)
        return static_cast<u64>(v - 9223372036854775808.0) + 0x8000000000000000ull;
    return static_cast<u64>(Math_TruncS64(v));
}

// Unsigned division as the console's divider leaves it for a zero divisor
// (all ones); x86 would trap instead.
inline u32 Math_DivU32(u32 a, u32 b) { return b ? a / b : 0xFFFFFFFFu; }
inline u64 Math_DivU64(u64 a, u64 b) { return b ? a / b : ~0ull; }

// Signed division as the console's divider leaves it: a zero divisor gives
// -1 for a dividend of 0 or more and 1 for a negative one; the one overflowing
// quotient (INT32_MIN / -1) stays INT32_MIN. x86 would trap on both.
inline s32 Math_DivS32(s32 a, s32 b) {
    if (b == 0) return a < 0 ? 1 : -1;
    if (b == -1) return static_cast<s32>(0u - static_cast<u32>(a));
    return a / b;
}
