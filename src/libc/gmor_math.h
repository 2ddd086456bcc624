// The game's own double-precision mathematics: inverse trigonometry, log,
// exp and pow on fixed-point shift-and-add kernels whose tables come from the
// cart data, the split functions, decimal parsing and the game's random
// generator. Errors set gmor_errno (33 domain, 34 range). Game code only: the
// host uses the platform's libm.
#pragma once
#include "game_addr.h"
#include "types.h"

GMOR_DECLARE_GLOBAL(s32, gmor_errno);
GMOR_DECLARE_GLOBAL(s32, gRandSeed);
GMOR_DECLARE_GLOBAL(s64[52], kAtanCordicTable);
GMOR_DECLARE_GLOBAL(s64[54], kLogCordicTable);
GMOR_DECLARE_GLOBAL(f64, kAtanCordicDivisor);
GMOR_DECLARE_GLOBAL(char[8], kAsinErrName);
GMOR_DECLARE_GLOBAL(f64, kAsinBoundA);
GMOR_DECLARE_GLOBAL(f64, kAsinBoundB);
GMOR_DECLARE_GLOBAL(f64, kAsinOne);
GMOR_DECLARE_GLOBAL(char[8], kLogErrName);
GMOR_DECLARE_GLOBAL(f64, kLogOne);
GMOR_DECLARE_GLOBAL(f64, kLogLn2);
GMOR_DECLARE_GLOBAL(u8[256], gmor_ctype);

enum : s32 { kGmorEDom = 33, kGmorERange = 34 };
enum : u8 { kCtypeSpace = 1, kCtypeDigit = 8 };

f64 gmor_asin(f64 x);
f64 gmor_acos(f64 x);
f64 gmor_atan(f64 x);
f64 gmor_atan2(f64 y, f64 x);
f64 gmor_log(f64 x);
f64 gmor_exp(f64 x);
f64 gmor_pow(f64 x, f64 y);
// v = m 2^*e with |m| in [0.5, 1), sign kept; 0 gives 0 and *e = 0.
f64 gmor_frexp(f64 v, s32* e);
// *ip = v truncated toward zero; returns v - *ip (0 with *ip = v from 2^52
// up, for infinities and NaN).
f64 gmor_modf(f64 v, f64* ip);
// Decimal integer after white space and an optional sign (the sign must be
// followed by a digit); wraps on overflow like the console's 32-bit sum.
s32 gmor_atoi(const char* s);
// Next number of the game's linear congruential generator, 0 to 32767.
s32 gmor_rand(void);

// Names of the game's library that the C library also defines: kept, in the
// game's own namespace, so no game symbol replaces the host library's.
namespace game {

// Error kinds of __kernel_standard: 1 domain, 2 singularity, 3 overflow,
// 4 underflow (3 and 4 are range errors).
enum : s32 { kMathDomain = 1, kMathSing = 2, kMathOverflow = 3, kMathUnderflow = 4 };

struct exception {
    s32 type;
    const char* name;
    f64 arg1;
    f64 arg2;
    f64 retval;
};

void srand(u32 seed);
// The error hook: declines every report (returns 0).
s32 matherr(exception* e);
// Reports an error through matherr; when it declines, sets gmor_errno.
// Returns the (possibly replaced) result value.
f64 __kernel_standard(s32 type, const char* name, f64 arg1, f64 arg2, f64 retval);

// The fixed-point kernels (Q60: v stands for v x 2^-60).
void _atan_cordic(s64 x0, s64 y0, f64* out);
f64 _log_frac(f64 m);
f64 _exp_cordic(f64 t);

}  // namespace game
