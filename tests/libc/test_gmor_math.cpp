/*
 * Tests the game's math library against exact expected values, against the host's libm and against
 * a random sequence worked out by hand. Each test plants the tables through the fixture, runs the
 * game functions on the game stack and then looks at the results and at the error number or seed
 * left in game memory. Tests that depend on the error number or the seed write a known value first
 * where an old one could mislead.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "src/libc/gmor_math.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"

namespace {
class GameMath : public GameMemory {
protected:
    // The base set-up must come first, because the tables are planted into the memory it prepares.
    void SetUp() override {
        GameMemory::SetUp();
        PlantMathTables();
    }
};

// The library's error number lives in game memory, apart from the host's errno.
s32 errnoNow() { return s32(Rd32(GameAddr::gmor_errno)); }
}  // namespace

TEST_F(GameMath, ErrorsAndTheirNumbers) {
    const f64 inf = INFINITY;
    // 33 marks an argument outside the domain and 34 a result out of range, as in log(0) and
    // exp(710), since a double overflows just above exp(709.78). Some results differ from IEEE
    // libm: pow(0, -1) gives 0 rather than infinity, and atan2(0, 0) counts as an error. The
    // one-argument functions ignore b.
    struct Case { const char* what; f64 (*fn)(f64, f64); f64 a, b, want; s32 err; } cases[] = {
        {"acos(1.5)", [](f64 a, f64) { return gmor_acos(a); }, 1.5, 0, 0.0, 33},
        {"asin(-1.01)", [](f64 a, f64) { return gmor_asin(a); }, -1.01, 0, 0.0, 33},
        {"log(0)", [](f64 a, f64) { return gmor_log(a); }, 0.0, 0, -inf, 34},
        {"log(-1)", [](f64 a, f64) { return gmor_log(a); }, -1.0, 0, 0.0, 33},
        {"exp(710)", [](f64 a, f64) { return gmor_exp(a); }, 710.0, 0, inf, 34},
        {"pow(-2, 0.5)", gmor_pow, -2.0, 0.5, 0.0, 33},
        {"pow(0, -1)", gmor_pow, 0.0, -1.0, 0.0, 33},
        {"atan2(0, 0)", gmor_atan2, 0.0, 0.0, 0.0, 33},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a number left by the one before cannot pass for this
        // one's.
        Wr32(GameAddr::gmor_errno, 0);
        f64 got = -1;
        RunOnGameStack([&] { got = c.fn(c.a, c.b); });
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(errnoNow(), c.err) << c.what;
    }
}

TEST_F(GameMath, ResultsThatLeaveTheErrorNumberAlone) {
    Wr32(GameAddr::gmor_errno, 0);
    RunOnGameStack([] {
        EXPECT_TRUE(std::isfinite(gmor_exp(709.0)));
        EXPECT_NEAR(gmor_exp(709.0) / std::exp(709.0), 1.0, 1e-13);
        // The true value, about 4.9e-309, is still a subnormal double; the library returns 0 here
        // and reports no error.
        EXPECT_EQ(gmor_exp(-709.9), 0.0);
        EXPECT_EQ(gmor_exp(-800.0), 0.0);
        // A negative base is accepted with a whole exponent: an odd one keeps the sign, an even
        // one drops it.
        EXPECT_NEAR(gmor_pow(-2.0, 3.0), -8.0, 1e-13);
        EXPECT_NEAR(gmor_pow(-2.0, 2.0), 4.0, 1e-13);
        EXPECT_EQ(gmor_pow(0.0, 2.0), 0.0);
        EXPECT_EQ(gmor_pow(7.5, 1.0), 7.5);
        EXPECT_EQ(gmor_atan2(0.0, -1.0), M_PI);
        EXPECT_EQ(gmor_atan2(-0.0, -1.0), M_PI);  // a zero y counts as 0
        EXPECT_EQ(gmor_atan2(2.0, 0.0), M_PI / 2);
        EXPECT_EQ(gmor_atan2(-2.0, 0.0), -M_PI / 2);
        EXPECT_EQ(gmor_log(1.0), 0.0);
        EXPECT_EQ(gmor_exp(0.0), 1.0);
        // The next term of the series, x^3 / 3 = 3.3e-25, is less than half a unit in the last
        // place of 1e-8, so the result is x itself.
        EXPECT_EQ(gmor_atan(1e-8), 1e-8);
    });
    EXPECT_EQ(errnoNow(), 0);
}

TEST_F(GameMath, ErrorHookDeclinesAndKindsMapToNumbers) {
    struct Case { s32 type; s32 err; } cases[] = {{1, 33}, {2, 33}, {3, 34}, {4, 34}, {5, 33}};
    for (const Case& c : cases) {
        f64 r = 0;
        // The last argument is the value the caller would return; 42 coming back shows that the
        // hook did not replace it.
        RunOnGameStack([&] { r = game::__kernel_standard(c.type, "t", 1.0, 2.0, 42.0); });
        EXPECT_EQ(r, 42.0);
        EXPECT_EQ(errnoNow(), c.err) << c.type;
    }
}

// The shift-and-add kernels carry 53 steps in Q60: results agree with libm
// to a few units in the last place of a double (exp loses a little more to
// the rounding of x log2 e for large |x|). A wrong table entry or kernel step
// costs many orders of magnitude.
TEST_F(GameMath, KernelsAgreeWithLibm) {
    RunOnGameStack([] {
        // Each holds the largest error over the sweep and is checked once after the loop, instead
        // of at every point.
        f64 worstAtan = 0, worstLog = 0, worstExp = 0, worstPow = 0, worstAsin = 0;
        for (int k = 1; k < 2000; k++) {
            f64 x = k * 0.0123 - 12.3;
            worstAtan = std::max(worstAtan, std::fabs(gmor_atan(x) - std::atan(x)));
            f64 p = k * 0.0371;
            worstLog = std::max(worstLog, std::fabs(gmor_log(p) - std::log(p)));
            f64 e = k * 0.3 - 300;
            // Relative error, because the results run from about e^-300 to e^300 and an absolute
            // bound would mean nothing across that range.
            worstExp = std::max(worstExp, std::fabs(gmor_exp(e) / std::exp(e) - 1));
            f64 q = gmor_pow(p, 1.7), r = std::pow(p, 1.7);
            worstPow = std::max(worstPow, std::fabs(q / r - 1));
            // Runs from -0.998 to 0.998, so asin and acos stay inside their domain.
            f64 s = k * 0.000999 - 0.999;
            worstAsin = std::max(worstAsin, std::fabs(gmor_asin(s) - std::asin(s)));
            EXPECT_NEAR(gmor_acos(s), std::acos(s), 1e-14);
        }
        EXPECT_LE(worstAtan, 1e-15);  // absolute: the angle sum is fixed point
        EXPECT_LE(worstLog, 2e-15);
        EXPECT_LE(worstExp, 5e-14);
        EXPECT_LE(worstPow, 5e-15);
        EXPECT_LE(worstAsin, 2e-15);
    });
}

TEST_F(GameMath, SplitFunctions) {
    // 2^53 has no room for a fraction, while at 2^51 doubles are 0.5 apart, so the .5 there is the
    // last fraction bit. The signs of zeros are not tested, since EXPECT_EQ takes -0.0 and 0.0 as
    // equal.
    struct Modf { f64 v, ip, frac; } modfs[] = {
        {-2.75, -2.0, -0.75}, {0.5, 0.0, 0.5}, {-0.25, 0.0, -0.25}, {3.0, 3.0, 0.0},
        {9007199254740992.0, 9007199254740992.0, 0.0}, {2251799813685248.5, 2251799813685248.0, 0.5},
    };
    // v = m x 2^e with |m| from 0.5 up to but not including 1: 8 = 0.5 x 2^4. 2^-1070 is
    // subnormal, so its exponent field alone does not give the answer. Zero yields 0 and 0.
    struct Frexp { f64 v, m; s32 e; } frexps[] = {
        {8.0, 0.5, 4}, {-3.0, -0.75, 2}, {0.0, 0.0, 0}, {0.3, 0.6, -1}, {0x1p-1070, 0.5, -1069},
    };
    RunOnGameStack([&] {
        for (const Modf& c : modfs) {
            f64 ip = 99;
            EXPECT_EQ(gmor_modf(c.v, &ip), c.frac) << c.v;
            EXPECT_EQ(ip, c.ip) << c.v;
        }
        f64 ip;
        // An infinity is all integer part, and its fraction is 0, not NaN.
        EXPECT_EQ(gmor_modf(INFINITY, &ip), 0.0);
        EXPECT_EQ(ip, INFINITY);
        for (const Frexp& c : frexps) {
            s32 e = 99;
            EXPECT_EQ(gmor_frexp(c.v, &e), c.m) << c.v;
            EXPECT_EQ(e, c.e) << c.v;
        }
    });
}

TEST_F(GameMath, DecimalParsing) {
    // Leading white space and one sign are accepted, and parsing stops at the first other
    // character. Text without digits gives 0. 4294967297 is 2^32 + 1, which leaves 1.
    struct Case { const char* s; s32 want; } cases[] = {
        {"  -12x", -12}, {"+x", 0}, {"+7", 7}, {"\t\n42", 42}, {"x1", 0}, {"-", 0},
        {"", 0}, {"2147483647", 2147483647}, {"4294967297", 1},  // wraps as the console's sum
    };
    constexpr u32 kText = 0x80200000;
    for (const Case& c : cases) {
        PlantBEString(kText, c.s);
        s32 got = -99;
        RunOnGameStack([&] { got = gmor_atoi(static_cast<const char*>(At(kText))); });
        EXPECT_EQ(got, c.want) << '"' << c.s << '"';
    }
}

TEST_F(GameMath, RandomSequenceFromSeedZero) {
    Wr32(GameAddr::gRandSeed, 0);
    s32 first = -1, second = -1, third = -1;
    RunOnGameStack([&] {
        // The seed becomes 0 x 1103515245 + 12345 = 12345; 2 (12345 + 1) = 24692 has no bit at 17
        // or above, so the first number is 0.
        first = gmor_rand();
        EXPECT_EQ(Rd32(GameAddr::gRandSeed), 12345u);
        second = gmor_rand();
        // Seeding with 0 again restarts the sequence, so the third number equals the first and the
        // seed ends at 12345.
        game::srand(0);
        third = gmor_rand();
    });
    EXPECT_EQ(first, 0);
    // seed 12345 x 1103515245 + 12345 = 0xD3DC167E (mod 2^32); 2 (seed + 1) = 0xA7B82CFE,
    // whose bits 17-31 are 21468.
    EXPECT_EQ(Rd32(GameAddr::gRandSeed), 12345u);
    EXPECT_EQ(second, 21468);
    EXPECT_EQ(third, 0);
}

TEST_F(GameMath, RandomStaysInRange) {
    Wr32(GameAddr::gRandSeed, 0x7FFFFFFF);
    RunOnGameStack([] {
        // Start values beyond both ends of the range, so the first number drawn replaces both.
        s32 lo = 1 << 30, hi = -1;
        for (int i = 0; i < 5000; i++) {
            s32 r = gmor_rand();
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        EXPECT_GE(lo, 0);
        EXPECT_LE(hi, 32767);
        // Guards against a generator stuck at low values, which the two range checks would let
        // through.
        EXPECT_GT(hi, 30000);
    });
}
