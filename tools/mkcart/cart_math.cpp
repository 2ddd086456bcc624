#include "tools/mkcart/cart_math.h"

#include <cmath>

#include "gmor_addr.h"
#include "tools/mkcart/dataseg.h"

namespace {
// Computed in long double and rounded once: the kernels sum 53 entries, so
// an entry off by a unit already shows in the last bits of a result.
s64 Q60(long double v) { return s64(std::llroundl(std::ldexp(v, 60))); }
}  // namespace

int Cart_PutMath(Cart* cart) {
    int r = 0;
    // The system library: rotations take degrees, sins a 16-bit angle over
    // its quarter-wave table of 1024 entries centred in their steps.
    const float dtor = float(3.14159265358979323846 / 180.0);
    for (u32 at : {GameAddr::kGuRotateDtor, GameAddr::kGuRotateRPYDtor, GameAddr::kGuPositionDtor})
        r |= Cart_PutDataF32(cart, at, dtor);
    for (u32 i = 0; i < 1024; i++) {
        const long s = std::lround(32767.0 * std::sin((i + 0.5) / 1024.0 * (M_PI / 2)));
        const u8 b[2] = {u8(u16(s) >> 8), u8(s)};
        r |= Cart_PutData(cart, GameAddr::kSinsTable + 2 * i, b, 2);
    }
    r |= Cart_PutData32(cart, GameAddr::kSinfNaN, kCartMathNaNBits);
    // A vector shorter than this is left as it is rather than divided by ~0.
    r |= Cart_PutDataF64(cart, GameAddr::kVecNormalizeEps, 1e-12);

    // The double-precision library's CORDIC kernels work in Q60: the
    // arc-tangent sums atan(2^-i) and divides by 2^60, the logarithm and the
    // exponential walk ln(1 + 2^-i) (entry 0 is never read).
    for (u32 i = 0; i < 52; i++)
        r |= Cart_PutData64(cart, GameAddr::kAtanCordicTable + 8 * i, u64(Q60(std::atan(std::ldexp(1.0L, -s32(i))))));
    for (u32 i = 1; i <= 53; i++)
        r |= Cart_PutData64(cart, GameAddr::kLogCordicTable + 8 * i, u64(Q60(std::log1p(std::ldexp(1.0L, -s32(i))))));
    r |= Cart_PutDataF64(cart, GameAddr::kAtanCordicDivisor, std::ldexp(1.0, 60));
    r |= Cart_PutData(cart, GameAddr::kAsinErrName, "asin", 5);
    r |= Cart_PutDataF64(cart, GameAddr::kAsinBoundB, -1.0);
    r |= Cart_PutDataF64(cart, GameAddr::kAsinBoundA, 1.0);
    r |= Cart_PutDataF64(cart, GameAddr::kAsinOne, 1.0);
    r |= Cart_PutData(cart, GameAddr::kLogErrName, "log", 4);
    r |= Cart_PutDataF64(cart, GameAddr::kLogOne, 1.0);
    r |= Cart_PutDataF64(cart, GameAddr::kLogLn2, 0.69314718055994530942);
    u8 ctype[256] = {};
    for (const char* s = " \t\n\v\f\r"; *s; s++) ctype[u8(*s)] |= 1;
    for (char c = '0'; c <= '9'; c++) ctype[u8(c)] |= 8;
    r |= Cart_PutData(cart, GameAddr::gmor_ctype, ctype, sizeof ctype);

    return r ? -1 : 0;
}
