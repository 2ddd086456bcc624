/*
 * Checks the vector and angle routines against values small enough to work out by hand. The
 * fixture plants the math tables in game memory before a test body runs, so a body can plant its
 * own constant there and have the routines read it. The calls under test run inside
 * RunOnGameStack, mostly with their expectations beside them. Two themes recur: calls whose output
 * is also an input, and inputs at a boundary, such as zero length or x = 0.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "src/libc/vec3f.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"

namespace {
class Vec : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        PlantMathTables();
    }
};
}  // namespace

TEST_F(Vec, CrossIntoItsFirstInputSeesTheComponentsAlreadyWritten) {
    RunOnGameStack([] {
        Vec3f a = {1, 2, 3}, b = {4, 5, 6}, out;
        Vec3f_Cross(&out, &a, &b);
        EXPECT_EQ(out.x, -3.0f);
        EXPECT_EQ(out.y, 6.0f);
        EXPECT_EQ(out.z, -3.0f);
        // With the output equal to a, y is computed from the new x, and z from the new x and y: y
        // = 3 x 4 - (-3) x 6 = 30, z = -3 x 5 - 30 x 4 = -135. A cross product that worked through
        // temporaries would fail here.
        Vec3f_Cross(&a, &a, &b);
        EXPECT_EQ(a.x, -3.0f);
        EXPECT_EQ(a.y, 30.0f);
        EXPECT_EQ(a.z, -135.0f);
    });
}

TEST_F(Vec, RotationInPlaceUsesTheRotatedX) {
    RunOnGameStack([] {
        Vec3f v = {1, 0, 0}, out;
        f32 quarter = f32(M_PI / 2);
        Vec3f_RotateZ(&out, &v, quarter);
        EXPECT_NEAR(out.x, 0.0f, 1e-6f);
        EXPECT_NEAR(out.y, 1.0f, 1e-6f);
        // In place, y' = sin t x' + cos t y with x' already near 0.
        Vec3f_RotateZ2(&v, &v, quarter);
        EXPECT_NEAR(v.x, 0.0f, 1e-6f);
        EXPECT_NEAR(v.y, 0.0f, 1e-6f);
        Vec3f w = {0, 1, 0};
        Vec3f_RotateX(&out, &w, quarter);
        EXPECT_NEAR(out.z, 1.0f, 1e-6f);
        Vec3f_RotateY(&out, &w, quarter);
        // The component along the rotation axis passes through unchanged, hence the exact
        // comparison.
        EXPECT_EQ(out.y, 1.0f);
        Vec3f u = {0, 0, 1};
        Vec3f_RotateY(&out, &u, quarter);
        EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    });
}

TEST_F(Vec, LengthsAndNormalisation) {
    RunOnGameStack([] {
        Vec3f v = {3, 4, 12}, zero = {0, 0, 0}, out = {7, 7, 7};
        f32 len;
        Vec3f_Length(&len, &v);
        EXPECT_EQ(len, 13.0f);
        Vec3f_Length(&len, &zero);
        EXPECT_EQ(len, 0.0f);
        Vec3f_Normalize(&out, &v);
        EXPECT_FLOAT_EQ(out.z, 12.0f / 13.0f);
        Vec3f_SetLength(&out, &v, 26.0f);
        EXPECT_FLOAT_EQ(out.x, 6.0f);
        out = {7, 7, 7};
        Vec3f_SetLength(&out, &zero, 5.0f);  // nothing to scale: untouched
        EXPECT_EQ(out.x, 7.0f);
        f32 c;
        Vec3f a = {1, 0, 0}, b = {1, 1, 0};
        Vec3f_CosAngle(&c, &a, &b);
        EXPECT_FLOAT_EQ(c, f32(M_SQRT1_2));
        EXPECT_EQ(Vec3f_DistSq(&v, &zero), 169.0f);
    });
}

TEST_F(Vec, NormaliseAtTheThresholdGivesZero) {
    PlantBEDouble(GameAddr::kVecNormalizeEps, 2.0);
    RunOnGameStack([] {
        // The threshold is held against the squared length: 1 + 1 + 0 = 2 is not above 2.0 and
        // gives zero, while 1 + 1 + 0.25 = 2.25 is above it and gets divided by 1.5. Unlike
        // Vec3f_SetLength on a zero vector, this overwrites the output.
        Vec3f atThreshold = {1, 1, 0}, above = {1, 1, 0.5f}, out = {9, 9, 9};
        Vec3f_Normalize(&out, &atThreshold);
        EXPECT_EQ(out.x, 0.0f);
        EXPECT_EQ(out.y, 0.0f);
        EXPECT_EQ(out.z, 0.0f);
        Vec3f_Normalize(&out, &above);
        EXPECT_FLOAT_EQ(out.z, 0.5f / 1.5f);
    });
}

TEST_F(Vec, AngleVectors) {
    RunOnGameStack([] {
        Vec3f out, v = {0, 2, 0};
        f32 quarter = f32(M_PI / 2);
        Vec3f_FromAngleXZ(&out, quarter);
        EXPECT_NEAR(out.x, 0.0f, 1e-6f);
        EXPECT_NEAR(out.z, -1.0f, 1e-6f);
        // Takes the length of v in the XY plane, 2, and points it along the given angle; the
        // direction of v is dropped.
        Vec3f_FromAngleXYScaled(&out, &v, 0.0f);
        EXPECT_EQ(out.x, 2.0f);
        EXPECT_EQ(out.y, 0.0f);
        f32 a;
        Vec3f_AngleXY(&a, &v);
        EXPECT_EQ(a, 1.57079637f);
    });
}

TEST_F(Vec, Atan2EdgeCases) {
    const f64 s = kAtanStep;
    struct Case { f32 y, x, want; } cases[] = {
        {0, 0, -1.57079637f},  // x = 0 and y not above 0
        {1, 0, 1.57079637f},
        {0, -1, 3.14159274f},
        {0, 5, 0.0f},
        {1, 1, f32(1.570796325 - 1023 * s)},  // no entry reaches 1: the last index
        {-1, -1, f32(-1.570796325 - 1023 * s)},
    };
    RunOnGameStack([&] {
        // Compared as bits, so there is no rounding slack and -0 does not pass for 0. For (1, 1)
        // the index stops at 1023, which gives about 0.78616, one step above the true 0.78540.
        for (const Case& c : cases)
            EXPECT_EQ(std::bit_cast<u32>(Math_Atan2(c.y, c.x)), std::bit_cast<u32>(c.want)) << c.y << "," << c.x;
    });
    EXPECT_NEAR(f32(1.570796325 - 1023 * s), 0.78616f, 1e-5f);
    EXPECT_EQ(Rd32(GameAddr::gAtanTableReady), 1u);
    EXPECT_EQ(RdF32(GameAddr::gAtanTable), 0.0f);
    // Entries are four-byte floats, and entry i holds tan(i x step).
    EXPECT_NEAR(RdF32(GameAddr::gAtanTable + 4 * 512), std::tan(512 * s), 1e-6);
}

// The result is an index of the tangent table times the step: it lies
// within one step of the true angle in every octant.
TEST_F(Vec, Atan2WithinOneStepOfLibm) {
    RunOnGameStack([] {
        f64 worst = 0;
        for (int k = -1800; k <= 1800; k++) {
            f64 t = k * (M_PI / 1800) * 0.9999;
            f32 y = f32(std::sin(t) * 7), x = f32(std::cos(t) * 7);
            f64 err = std::fabs(Math_Atan2(y, x) - std::atan2(f64(y), f64(x)));
            // Two close angles on either side of the cut at pi differ by nearly 2 pi; this takes
            // the short way round.
            if (err > M_PI) err = 2 * M_PI - err;
            worst = std::max(worst, err);
        }
        EXPECT_LE(worst, kAtanStep * 1.001);
        EXPECT_GE(worst, kAtanStep * 0.5);  // a table-driven result, not libm's
    });
}

TEST_F(Vec, HeadingAngleForStereo) {
    struct Case { Vec3f c; s32 want; } cases[] = {
        {{10, 5, 0}, 128},    // straight ahead (height ignored)
        {{-10, 0, 0}, 128},   // straight behind
        {{0, 0, -10}, 0},     // fully to one side
        {{0, 0, 10}, 255},    // fully to the other: 180 degrees comes out a hair short
        {{0.1f, 0, 0.1f}, 128},  // within 0.2 of the listener
    };
    RunOnGameStack([&] {
        Vec3f a = {0, 0, 0}, heading = {1, 3, 0};
        // The result measures side to side only, which is why ahead and behind both give 128.
        for (const Case& k : cases) EXPECT_EQ(Vec3f_HeadingAngleXZ(&a, &heading, &k.c), k.want);
        Vec3f diag = {10, 0, -10};
        s32 v = Vec3f_HeadingAngleXZ(&a, &heading, &diag);  // 45 degrees off: (90 - 45) x 256 / 180
        EXPECT_GE(v, 63);
        EXPECT_LE(v, 64);
    });
}
