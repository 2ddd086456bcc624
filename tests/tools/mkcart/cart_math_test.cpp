// The demo cart's mathematics constants, read by the game's own routines
// from the data segment as the boot leaves it: every result a person can
// check against the host's libm, so a table entry, a bound or a factor
// missing or wrong shows as a wrong angle, logarithm or parse.
#include "tools/mkcart/cart_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/race/geom.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/libc/gmor_math.h"
#include "src/libultra/gu.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/demo.h"

namespace {
class DemoCartMath : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        ASSERT_EQ(Cart_PutDemo(TestCartImage()), 0);
        PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    }
};

s32 ErrnoNow() { return s32(Port_Rd32(reinterpret_cast<void*>(uintptr_t(GameAddr::gmor_errno)))); }
}  // namespace

// The inverse trigonometry over its domain and each quadrant: without the
// tables acos is pi/2 everywhere, and every sound pans hard to one side.
TEST_F(DemoCartMath, InverseTrigonometryAgreesWithTheHostsAcrossItsDomain) {
    const double xs[] = {-1.0, -0.999, -0.7071, -0.5, -0.1, 0.0, 1e-9, 0.25, 0.5, 0.866, 0.999, 1.0};
    RunOnGameStack([&] {
        for (double x : xs) {
            EXPECT_NEAR(gmor_acos(x), std::acos(x), 1e-12) << "acos " << x;
            EXPECT_NEAR(gmor_asin(x), std::asin(x), 1e-12) << "asin " << x;
        }
        const double ts[] = {-1e6, -3.0, -1.0, -0.3, 2e-7, 0.3, 1.0, 3.0, 1e6};
        for (double t : ts) EXPECT_NEAR(gmor_atan(t), std::atan(t), 1e-12) << "atan " << t;
        const double q[][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {0.2, 5}, {-5, 0.2}};
        for (const auto& p : q) EXPECT_NEAR(gmor_atan2(p[0], p[1]), std::atan2(p[0], p[1]), 1e-12) << p[0] << "," << p[1];
    });
}

// The domain bounds are the cart's: just outside them an error, at them a
// result.
TEST_F(DemoCartMath, TheArcSinesDomainEndsAtPlusAndMinusOne) {
    struct Case {
        double x;
        s32 err;
    } cases[] = {{1.0, 0}, {-1.0, 0}, {1.0000001, 33}, {-1.0000001, 33}};
    for (const Case& c : cases) {
        Port_Wr32(reinterpret_cast<void*>(uintptr_t(GameAddr::gmor_errno)), 0);
        double got = -7;
        RunOnGameStack([&] { got = gmor_asin(c.x); });
        EXPECT_EQ(ErrnoNow(), c.err) << c.x;
        if (!c.err) EXPECT_NEAR(got, std::asin(c.x), 1e-12) << c.x;
        else EXPECT_EQ(got, 0.0) << c.x;
    }
}

TEST_F(DemoCartMath, LogarithmExponentialAndPowerAgreeWithTheHosts) {
    RunOnGameStack([] {
        const double xs[] = {1e-300, 1e-5, 0.5, 0.75, 1.0, 1.5, 2.0, 10.0, 12345.678, 1e300};
        for (double x : xs) EXPECT_NEAR(gmor_log(x), std::log(x), 1e-12 * std::max(1.0, std::fabs(std::log(x)))) << x;
        const double es[] = {-700.0, -3.5, -0.2, 0.0, 0.2, 1.0, 3.5, 700.0};
        for (double e : es) EXPECT_NEAR(gmor_exp(e) / std::exp(e), 1.0, 1e-12) << e;
        EXPECT_NEAR(gmor_pow(2.0, 10.0), 1024.0, 1e-9);
        EXPECT_NEAR(gmor_pow(9.0, 0.5), 3.0, 1e-12);
        EXPECT_NEAR(gmor_pow(-2.0, 3.0), -8.0, 1e-12);
        EXPECT_EQ(gmor_log(1.0), 0.0);  // the comparison value
    });
}

// The character classes: white space skipped, digits read, nothing else.
TEST_F(DemoCartMath, DecimalParsingReadsTheCartsCharacterClasses) {
    struct Case {
        const char* s;
        s32 want;
    } cases[] = {{" \t\n-12x", -12}, {"+x", 0}, {"0042", 42}, {"2147483647", 2147483647}, {"a1", 0}, {"\v\f\r7", 7}};
    for (const Case& c : cases) {
        s32 got = -1;
        RunOnGameStack([&] { got = gmor_atoi(c.s); });
        EXPECT_EQ(got, c.want) << c.s;
    }
}

// The system library's sine and rotation factors and the angle measure
// between vectors, which the computer drivers steer by.
TEST_F(DemoCartMath, SinesRotationsAndTheAngleBetweenVectors) {
    RunOnGameStack([] {
        for (s32 a = 0; a < 0x10000; a += 0x0999)
            EXPECT_NEAR(sins(u16(a)) / 32767.0, std::sin(a * M_PI / 32768), 2e-3) << a;
        EXPECT_NEAR(gmor_sinf(1.0f), std::sin(1.0f), 1e-6);
        f32 nan = gmor_sinf(NAN);
        EXPECT_TRUE(std::isnan(nan));
        // A quarter turn about z takes x to y; a missing factor turns nothing.
        MtxF m;
        guRotateF(m, 90.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(std::fabs(m[0][1]), 1.0f, 1e-6);
        EXPECT_NEAR(m[0][0], 0.0f, 1e-6);
        EXPECT_NEAR(Vec3f_AngleBetween({1, 0, 0}, {1, 1, 0}), 45.0f, 1e-4);
        EXPECT_NEAR(Vec3f_AngleBetween({1, 0, 0}, {-1, 0.0001f, 0}), 180.0f, 1e-2);
    });
}
