/*
 * Computes the math libraries' tables with the host's own libm and plants them big-endian at their
 * game addresses. The kernel tables are 64-bit fixed point with 60 fraction bits; the other
 * constants are plain floats, doubles, strings or bytes.
 */
#include "tests/libc/math_tables.h"

#include <cmath>
#include <cstring>

#include "game_addr.h"
#include "tests/kit/game_memory.h"
#include "tests/libc/cart_plant.h"

// Samples the middle of each step, so the ends are not 0 and a repeated peak: entry 0 is 25 and
// entry 1023 rounds to 32767, which still fits an s16.
s16 SineTableEntry(int i) {
    return s16(std::lround(32767.0 * std::sin((i + 0.5) / 1024.0 * (M_PI / 2))));
}

void PlantMathTables(void) {
    const f32 dtor = f32(M_PI / 180.0);
    PlantBEFloat(GameAddr::kGuRotateDtor, dtor);
    PlantBEFloat(GameAddr::kGuRotateRPYDtor, dtor);
    PlantBEFloat(GameAddr::kGuPositionDtor, dtor);
    for (int i = 0; i < 1024; i++) PlantBE16(GameAddr::kSinsTable + 2 * i, u16(SineTableEntry(i)));
    PlantBE32(GameAddr::kSinfNaN, kTestNaNBits);
    PlantBEDouble(GameAddr::kVecNormalizeEps, kTestNormalizeEps);

    // The largest entry, atan(1) = 0.785, becomes about 9.06e17, well within a signed 64-bit
    // integer.
    const long double q60 = std::ldexp(1.0L, 60);
    for (int i = 0; i < 52; i++)
        PlantBE64(GameAddr::kAtanCordicTable + 8 * i, u64(std::llroundl(std::atan(std::ldexp(1.0L, -i)) * q60)));
    // Starts at i = 1 (ln 1.5) and leaves slot 0 unwritten. log1p keeps the digits that forming 1
    // + 2^-i first would lose for large i.
    for (int i = 1; i <= 53; i++)
        PlantBE64(GameAddr::kLogCordicTable + 8 * i, u64(std::llroundl(std::log1p(std::ldexp(1.0L, -i)) * q60)));
    PlantBEDouble(GameAddr::kAtanCordicDivisor, std::ldexp(1.0, 60));
    PlantBEString(GameAddr::kAsinErrName, "asin");
    PlantBEDouble(GameAddr::kAsinBoundB, -1.0);
    PlantBEDouble(GameAddr::kAsinBoundA, 1.0);
    PlantBEDouble(GameAddr::kAsinOne, 1.0);
    PlantBEString(GameAddr::kLogErrName, "log");
    PlantBEDouble(GameAddr::kLogOne, 1.0);
    PlantBEDouble(GameAddr::kLogLn2, M_LN2);

    u8 ctype[256] = {};
    // Flags are ORed in: bit 1 for white space, bit 8 for digits. Other characters, letters
    // included, stay 0.
    for (const char* s = " \t\n\v\f\r"; *s; s++) ctype[u8(*s)] |= 1;
    for (char c = '0'; c <= '9'; c++) ctype[u8(c)] |= 8;
    PlantBEBytes(GameAddr::gmor_ctype, ctype, sizeof ctype);  // bytes: no order to convert
}
