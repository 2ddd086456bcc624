/*
 * Reduces each argument to a small range, runs a shift-and-add kernel on Q60 integers, then undoes
 * the reduction. gmor_acos passes through gmor_asin, gmor_atan2 and gmor_atan to _atan_cordic,
 * while gmor_pow chains gmor_log and gmor_exp. Domain and overflow cases go to __kernel_standard,
 * which sets gmor_errno; nothing here clears it. srand and gmor_rand share gRandSeed.
 */
#include "src/libc/gmor_math.h"

#include <bit>
#include <cmath>
#include <utility>

#include "src/libc/convert.h"

namespace {
constexpr f64 kQ60 = 1152921504606846976.0;  // 2^60
constexpr f64 kPi = 3.141592653589793;
constexpr f64 kHalfPi = 1.5707963267948966;
constexpr u64 kOneQ60 = 1ull << 60;

// A double in Q60, truncated; values from 2^63 up wrap through the unsigned range.
inline s64 toQ60(f64 v) { return static_cast<s64>(Math_TruncU64(v * kQ60)); }

inline f64 withExponent(f64 v, u32 biased) {
    u64 b = std::bit_cast<u64>(v);
    b = (b & ~(0x7FFull << 52)) | (u64(biased) << 52);
    return std::bit_cast<f64>(b);
}
inline u32 biasedExponent(f64 v) { return static_cast<u32>(std::bit_cast<u64>(v) >> 52) & 0x7FF; }
}  // namespace

namespace game {

s32 matherr(exception*) { return 0; }

f64 __kernel_standard(s32 type, const char* name, f64 arg1, f64 arg2, f64 retval) {
    exception e = {type, name, arg1, arg2, retval};
    if (!matherr(&e)) gmor_errno = (type == kMathOverflow || type == kMathUnderflow) ? kGmorERange : kGmorEDom;
    return e.retval;
}

void srand(u32 seed) { gRandSeed = static_cast<s32>(seed); }

// Rotates (x, y) onto the x axis, summing the table angles; the sums wrap
// as the console's 64-bit registers do.
void _atan_cordic(s64 x0, s64 y0, f64* out) {
    u64 x = static_cast<u64>(x0), y = static_cast<u64>(y0), z = 0;
    for (int i = 0; i < 52; i++) {
        u64 t = static_cast<u64>(kAtanCordicTable[i]);
        u64 xs = static_cast<u64>(static_cast<s64>(x) >> i);
        u64 ys = static_cast<u64>(static_cast<s64>(y) >> i);
        if (static_cast<s64>(y) >= 0) {
            z += t;
            x += ys;
            y -= xs;
        } else {
            z -= t;
            x -= ys;
            y += xs;
        }
    }
    *out = static_cast<f64>(static_cast<s64>(z)) / kAtanCordicDivisor;
}

f64 _log_frac(f64 m) {
    u64 v = static_cast<u64>(toQ60(m));
    s64 sum = 0;
    // Multiplies v by 1 + 2^-i wherever the product stays below 1, subtracting that factor's table
    // logarithm, so sum approaches log(m). From 0.5, i = 1 gives 0.75 and i = 2 gives 0.9375; i =
    // 3 would give 1.05 and is skipped.
    for (int i = 1; i <= 53; i++) {
        u64 u = v + (v >> i);
        if (u < kOneQ60) {
            v = u;
            sum = static_cast<s64>(static_cast<u64>(sum) - static_cast<u64>(kLogCordicTable[i]));
        }
    }
    return static_cast<f64>(sum) / kQ60;
}

// Takes each factor 1 + 2^-i whose logarithm still fits in what is left of t. For 0.5 the first
// two are 1.5 and 1.0625, giving 1.594 on the way to 1.649. A negative t takes no factor and
// yields 1.
f64 _exp_cordic(f64 t) {
    s64 c = toQ60(t);
    u64 v = kOneQ60;
    for (int i = 1; i <= 53; i++) {
        s64 l = kLogCordicTable[i];
        if (l <= c) {
            v += v >> i;
            c = static_cast<s64>(static_cast<u64>(c) - static_cast<u64>(l));
        }
    }
    return static_cast<f64>(v) / kQ60;
}

}  // namespace game

f64 gmor_frexp(f64 v, s32* e) {
    *e = 0;
    if (v == 0.0) return 0.0;
    u32 be = biasedExponent(v);
    if (be == 0x7FF) return v;
    s32 adj = 0;
    if (be == 0) {  // subnormal: bring it into the normal range first
        v *= 18014398509481984.0;  // 2^54
        be = biasedExponent(v);
        adj = -54;
    }
    *e = static_cast<s32>(be) - 1022 + adj;
    // 1022 is the biased exponent of [0.5, 1): 8.0 has 1026, so *e is 4 and the result 0.5.
    return withExponent(v, 1022);
}

f64 gmor_modf(f64 v, f64* ip) {
    s32 e = static_cast<s32>(biasedExponent(v)) - 1023;
    if (e < 0) {
        *ip = 0.0;
        return v;
    }
    if (e >= 52) {
        *ip = v;
        return 0.0;
    }
    // Clears the 52 - e mantissa bits below the units place: 5.75 has e = 2, so the low 50 bits
    // go, leaving 5 and a fraction of 0.75.
    u64 b = std::bit_cast<u64>(v) & ~((1ull << (52 - e)) - 1);
    *ip = std::bit_cast<f64>(b);
    return v - *ip;
}

f64 gmor_atan(f64 x) {
    if (x >= -1e-7 && x <= 1e-7) return x;
    f64 a = std::fabs(x), r;
    // Keeps both coordinates at 1 or less, so the growth during the rotation stays within the s64
    // Q60 range (below 8): 4.0 enters as (0.25, 1), not (1, 4).
    if (a < 1.0) game::_atan_cordic(static_cast<s64>(kOneQ60), toQ60(a), &r);
    else game::_atan_cordic(toQ60(1.0 / a), static_cast<s64>(kOneQ60), &r);
    return x < 0.0 ? -r : r;
}

f64 gmor_atan2(f64 y, f64 x) {
    if (y == 0.0 && x == 0.0) return game::__kernel_standard(game::kMathDomain, "atan2", y, x, 0.0);
    if (x == 0.0) return y > 0.0 ? kHalfPi : -kHalfPi;
    // Opposite quadrants share the same quotient, so for negative x the angle is moved by pi: y =
    // 1, x = -1 gives -pi/4 + pi = 3pi/4.
    f64 a = gmor_atan(y / x);
    if (x > 0.0) return a;
    if (y == 0.0) return kPi;
    return y > 0.0 ? a + kPi : a - kPi;
}

f64 gmor_asin(f64 x) {
    // The two cart bounds enclose the domain, whichever order they are stored in.
    f64 hi = kAsinBoundA, lo = kAsinBoundB;
    if (lo > hi) std::swap(lo, hi);
    if (x > hi || x < lo) return game::__kernel_standard(game::kMathDomain, kAsinErrName, x, x, 0.0);
    return gmor_atan2(x, std::sqrt(kAsinOne - x * x));
}

f64 gmor_acos(f64 x) {
    if (x > 1.0 || x < -1.0) return game::__kernel_standard(game::kMathDomain, "acos", x, x, 0.0);
    return kHalfPi - gmor_asin(x);
}

f64 gmor_log(f64 x) {
    if (x < 0.0) return game::__kernel_standard(game::kMathDomain, kLogErrName, x, x, 0.0);
    if (x == 0.0) return game::__kernel_standard(game::kMathOverflow, kLogErrName, x, x, -HUGE_VAL);
    if (x == kLogOne) return 0.0;
    s32 e;
    f64 m = gmor_frexp(x, &e);
    return game::_log_frac(m) + e * kLogLn2;
}

f64 gmor_exp(f64 x) {
    if (x >= 710.0) return game::__kernel_standard(game::kMathOverflow, "exp", x, x, HUGE_VAL);
    if (x <= -710.0) return 0.0;
    f64 n;
    // e^x = 2^n e^t, where n is the whole part of x / ln 2 and t has the sign of x. For x = -1, n
    // = -1 and t = -0.307; the kernel needs a positive input, so it gets 0.307, and the reciprocal
    // 0.736 is halved through its exponent to 0.368.
    f64 f = gmor_modf(x * 1.4426950408889634, &n);
    f64 t = f * 0.6931471805599453;
    f64 r = t > 0.0 ? game::_exp_cordic(t) : t < 0.0 ? 1.0 / game::_exp_cordic(-t) : 1.0;
    s32 be = static_cast<s32>(biasedExponent(r)) + Math_TruncS32(n);
    if (be <= 0) return 0.0;
    if (be > 2046) return game::__kernel_standard(game::kMathOverflow, "exp", x, x, HUGE_VAL);
    return withExponent(r, static_cast<u32>(be));
}

f64 gmor_pow(f64 x, f64 y) {
    if (x == 1.0 || y == 1.0) return x;
    if (x != x || x > 0.0) return gmor_exp(gmor_log(x) * y);
    if (x < 0.0) {
        f64 ip;
        if (gmor_modf(y, &ip) != 0.0 || y != y)
            return game::__kernel_standard(game::kMathDomain, "pow", x, y, 0.0);
        f64 half;
        // Only an odd integer leaves a fraction when halved: 3 gives 1.5 and a negative sign, 4
        // gives 2 and a positive one.
        f64 sign = gmor_modf(y * 0.5, &half) != 0.0 ? -1.0 : 1.0;
        return sign * gmor_exp(gmor_log(-x) * y);
    }
    if (y > 0.0) return 0.0;
    // Zero to the power 0 also ends here, with a domain error and 0, unlike the C library's 1.
    return game::__kernel_standard(game::kMathDomain, "pow", x, y, 0.0);
}

s32 gmor_atoi(const char* s) {
    while (gmor_ctype[static_cast<u8>(*s)] & kCtypeSpace) s++;
    bool neg = false;
    if (*s == '+' || *s == '-') {
        neg = *s == '-';
        s++;
    }
    if (!(gmor_ctype[static_cast<u8>(*s)] & kCtypeDigit)) return 0;
    u32 n = 0;
    while (gmor_ctype[static_cast<u8>(*s)] & kCtypeDigit) n = 10 * n + static_cast<u32>(*s++ - '0');
    return static_cast<s32>(neg ? 0u - n : n);
}

// The new seed's bits 16-30 of (seed + 1), the console generator's quirk.
s32 gmor_rand(void) {
    u32 seed = static_cast<u32>(gRandSeed) * 1103515245u + 12345u;
    gRandSeed = static_cast<s32>(seed);
    // Doubling drops bit 31, which keeps the result to 15 bits. The added 1 shows when the low 16
    // bits are all ones: 0xFFFF gives 1, not 0.
    return static_cast<s32>((2u * seed + 2u) >> 17);
}
