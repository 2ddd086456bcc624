#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "src/libultra/gu.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"

namespace {
class Gu : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        PlantMathTables();
    }
};

u32 ulpDistance(f32 a, f32 b) {
    s32 ia = std::bit_cast<s32>(a), ib = std::bit_cast<s32>(b);
    if (ia < 0) ia = INT32_MIN - ia;
    if (ib < 0) ib = INT32_MIN - ib;
    return u32(ia > ib ? ia - ib : ib - ia);
}

// The image of (x, y, z) under the linear part of mf (row vector on the left).
void apply(MtxF mf, f32 x, f32 y, f32 z, f32 out[3]) {
    for (int j = 0; j < 3; j++) out[j] = x * mf[0][j] + y * mf[1][j] + z * mf[2][j];
}

void expectOrthonormal(MtxF mf) {
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) {
            f32 dot = mf[i][0] * mf[k][0] + mf[i][1] * mf[k][1] + mf[i][2] * mf[k][2];
            EXPECT_NEAR(dot, i == k ? 1.0f : 0.0f, 1e-5f) << "rows " << i << "," << k;
        }
}
}  // namespace

TEST_F(Gu, FloatToFixedSplitsIntegerAndFractionHalves) {
    RunOnGameStack([] {
        MtxF mf;
        guMtxIdentF(mf);
        mf[0][0] = 1.5f;
        mf[0][1] = -1.5f;
        mf[3][2] = 40000.0f;  // beyond s15.16: the x86 conversion's 0x80000000
        mf[3][3] = -0.25f;
        Mtx m;
        guMtxF2L(mf, &m);
        EXPECT_EQ(u32(m.m[0]), 0x0001FFFEu);  // integer halves of 1.5 and -1.5
        EXPECT_EQ(u32(m.m[8]), 0x80008000u);  // their fraction halves
        EXPECT_EQ(u32(m.m[2]), 0x00000001u);  // identity row 1: 0, 1
        EXPECT_EQ(u32(m.m[7]), 0x8000FFFFu);  // 40000 overflowed; -0.25 = 0xFFFFC000
        EXPECT_EQ(u32(m.m[15]), 0x0000C000u);

        MtxF back;
        guMtxL2F(back, &m);
        EXPECT_EQ(back[0][0], 1.5f);
        EXPECT_EQ(back[0][1], -1.5f);
        EXPECT_EQ(back[3][3], -0.25f);
        EXPECT_EQ(back[3][2], -32768.0f);
    });
}

TEST_F(Gu, PerspectiveNormaliser) {
    struct Case { f32 near, far; u16 norm; } cases[] = {
        {10.0f, 10000.0f, 13},      // 131072 / 10010, truncated
        {1.0f, 1.0f, 65535},        // near + far at most 2
        {0.5f, 1.0f, 65535},
        {100.0f, 200000.0f, 1},     // 131072 / 200100 truncates to 0: 1
        {1.0f, 3.0f, 32768},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            MtxF mf;
            u16 norm = 0;
            guPerspectiveF(mf, &norm, 60.0f, 4.0f / 3.0f, c.near, c.far, 1.0f);
            EXPECT_EQ(norm, c.norm) << c.near << ".." << c.far;
        }
    });
}

TEST_F(Gu, PerspectiveMatrixOfRightAngleView) {
    RunOnGameStack([] {
        MtxF mf;
        guPerspectiveF(mf, nullptr, 90.0f, 2.0f, 1.0f, 3.0f, 2.0f);
        EXPECT_NEAR(mf[1][1], 2.0f, 1e-5f);  // cot 45 degrees, times scale
        EXPECT_NEAR(mf[0][0], 1.0f, 1e-5f);  // over aspect 2
        EXPECT_FLOAT_EQ(mf[2][2], -4.0f);    // (1 + 3) / (1 - 3) x 2
        EXPECT_FLOAT_EQ(mf[3][2], -6.0f);    // 2 x 1 x 3 / (1 - 3) x 2
        EXPECT_EQ(mf[2][3], -2.0f);
        EXPECT_EQ(mf[3][3], 0.0f);
        EXPECT_EQ(mf[0][1], 0.0f);
    });
}

TEST_F(Gu, SineAndCosineEdgeValues) {
    RunOnGameStack([] {
        f32 pi = f32(M_PI);
        EXPECT_LE(ulpDistance(gmor_sinf(pi), f32(std::sin(double(pi)))), 4u);
        EXPECT_EQ(gmor_cosf(0.0f), 1.0f);
        EXPECT_EQ(gmor_sinf(1e-5f), 1e-5f);  // below 2^-12: x itself
        EXPECT_EQ(gmor_sinf(-0.0f), -0.0f);
        EXPECT_EQ(gmor_sinf(3e8f), 0.0f);     // 2^28 and beyond: 0
        EXPECT_EQ(gmor_cosf(-3e8f), 0.0f);
        EXPECT_EQ(gmor_sinf(INFINITY), 0.0f);
        f32 nan = std::bit_cast<f32>(0x7FC00001u);
        EXPECT_EQ(std::bit_cast<u32>(gmor_sinf(nan)), kTestNaNBits);  // the cart's NaN
        EXPECT_EQ(std::bit_cast<u32>(gmor_cosf(nan)), kTestNaNBits);
    });
}

// Over a few hundred radians the routine stays within one unit of the last
// place of the correctly rounded value (within 2e-7 near its zeros); a wrong
// coefficient or reduction constant shows as hundreds of units.
TEST_F(Gu, SineAndCosineAgreeWithLibm) {
    RunOnGameStack([] {
        u32 worstSin = 0, worstCos = 0;
        for (f32 x = -300.0f; x <= 300.0f; x += 0.0137f) {
            f32 s = gmor_sinf(x), c = gmor_cosf(x);
            f64 rs = std::sin(double(x)), rc = std::cos(double(x));
            // Near zeros the absolute error is what the routine bounds.
            if (std::fabs(rs) > 1e-3) worstSin = std::max(worstSin, ulpDistance(s, f32(rs)));
            else EXPECT_NEAR(s, rs, 2e-7) << x;
            if (std::fabs(rc) > 1e-3) worstCos = std::max(worstCos, ulpDistance(c, f32(rc)));
            else EXPECT_NEAR(c, rc, 2e-7) << x;
        }
        EXPECT_LE(worstSin, 1u);
        EXPECT_LE(worstCos, 1u);
    });
}

TEST_F(Gu, TableSineIndexesTheQuarterWave) {
    RunOnGameStack([] {
        s16 first = SineTableEntry(0), last = SineTableEntry(1023);
        EXPECT_EQ(sins(0x0000), first);
        EXPECT_EQ(sins(0x4000), last);    // mirrored index 1023
        EXPECT_EQ(sins(0x8000), -first);  // second half negated
        EXPECT_EQ(sins(0xC000), -last);
        EXPECT_EQ(sins(0x2000), SineTableEntry(512));
        EXPECT_EQ(sins(0x6000), SineTableEntry(1023 - 512));
        EXPECT_EQ(sins(0x000F), first);   // the low four bits are below the table's step
        EXPECT_EQ(coss(0x0000), last);
        EXPECT_EQ(coss(0x4000), -first);
        EXPECT_EQ(coss(0xC000), first);
    });
}

TEST_F(Gu, QuarterTurnsAboutEachAxis) {
    struct Case { f32 ax, ay, az; f32 in[3]; f32 out[3]; } cases[] = {
        {1, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {0, 1, 0, {0, 0, 1}, {1, 0, 0}},
        {0, 0, 1, {1, 0, 0}, {0, 1, 0}},
        {0, 0, 5, {1, 0, 0}, {0, 1, 0}},  // the axis is normalised first
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            MtxF mf;
            guRotateF(mf, 90.0f, c.ax, c.ay, c.az);
            f32 got[3];
            apply(mf, c.in[0], c.in[1], c.in[2], got);
            for (int j = 0; j < 3; j++) EXPECT_NEAR(got[j], c.out[j], 1e-6f) << c.ax << c.ay << c.az;
            EXPECT_EQ(mf[3][0], 0.0f);
            EXPECT_EQ(mf[3][3], 1.0f);
        }
    });
}

TEST_F(Gu, RotationAboutSkewAxisKeepsAxisAndIsOrthonormal) {
    RunOnGameStack([] {
        MtxF mf;
        guRotateF(mf, 37.0f, 1.0f, 2.0f, -2.0f);
        expectOrthonormal(mf);
        f32 got[3];
        apply(mf, 1.0f / 3, 2.0f / 3, -2.0f / 3, got);
        EXPECT_NEAR(got[0], 1.0f / 3, 1e-6f);
        EXPECT_NEAR(got[1], 2.0f / 3, 1e-6f);
        EXPECT_NEAR(got[2], -2.0f / 3, 1e-6f);
        // A vector across the axis turns by the angle.
        apply(mf, 2.0f / 3, 1.0f / 3, 2.0f / 3, got);
        f32 cosTurn = got[0] * 2 / 3 + got[1] / 3 + got[2] * 2 / 3;
        EXPECT_NEAR(cosTurn, std::cos(37.0 * M_PI / 180), 1e-6);
    });
}

TEST_F(Gu, RollPitchHeadingApplyRollFirst) {
    RunOnGameStack([] {
        MtxF mf;
        f32 got[3];
        guRotateRPYF(mf, 90.0f, 0.0f, 0.0f);  // roll alone: about x
        apply(mf, 0, 1, 0, got);
        EXPECT_NEAR(got[2], 1.0f, 1e-6f);
        guRotateRPYF(mf, 0.0f, 90.0f, 0.0f);  // pitch alone: about y
        apply(mf, 0, 0, 1, got);
        EXPECT_NEAR(got[0], 1.0f, 1e-6f);
        guRotateRPYF(mf, 0.0f, 0.0f, 90.0f);  // heading alone: about z
        apply(mf, 1, 0, 0, got);
        EXPECT_NEAR(got[1], 1.0f, 1e-6f);
        // Roll then heading: y goes to z by the roll, and z stays under the heading.
        guRotateRPYF(mf, 90.0f, 0.0f, 90.0f);
        apply(mf, 0, 1, 0, got);
        EXPECT_NEAR(got[0], 0.0f, 1e-6f);
        EXPECT_NEAR(got[1], 0.0f, 1e-6f);
        EXPECT_NEAR(got[2], 1.0f, 1e-6f);
        guRotateRPYF(mf, 23.0f, -51.0f, 140.0f);
        expectOrthonormal(mf);
    });
}

TEST_F(Gu, PositionScalesRotatesAndTranslatesAPoint) {
    RunOnGameStack([] {
        MtxF mf;
        guPositionF(mf, 0.0f, 0.0f, 90.0f, 2.0f, 10.0f, 20.0f, 30.0f);
        f32 x, y, z;
        guMtxXFMF(mf, 1.0f, 0.0f, 0.0f, &x, &y, &z);
        EXPECT_NEAR(x, 10.0f, 1e-5f);
        EXPECT_NEAR(y, 22.0f, 1e-5f);
        EXPECT_NEAR(z, 30.0f, 1e-5f);
        Mtx m;
        guPosition(&m, 0.0f, 0.0f, 0.0f, 1.0f, 1.5f, 0.0f, 0.0f);
        EXPECT_EQ(u32(m.m[6]), 0x00010000u);   // row 3: 1 | 0 integer halves
        EXPECT_EQ(u32(m.m[14]), 0x80000000u);  // and their fractions
    });
}

TEST_F(Gu, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
    RunOnGameStack([] {
        MtxF mf;
        guLookAtF(mf, 3.0f, 4.0f, 10.0f, 3.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        f32 x, y, z;
        guMtxXFMF(mf, 3.0f, 4.0f, 10.0f, &x, &y, &z);
        EXPECT_NEAR(x, 0.0f, 1e-5f);
        EXPECT_NEAR(y, 0.0f, 1e-5f);
        EXPECT_NEAR(z, 0.0f, 1e-5f);
        guMtxXFMF(mf, 3.0f, 4.0f, 0.0f, &x, &y, &z);
        EXPECT_NEAR(z, -10.0f, 1e-5f);
        guMtxXFMF(mf, 4.0f, 4.0f, 10.0f, &x, &y, &z);  // one unit to the right
        EXPECT_NEAR(x, 1.0f, 1e-5f);
        guMtxXFMF(mf, 3.0f, 5.0f, 10.0f, &x, &y, &z);  // one unit up
        EXPECT_NEAR(y, 1.0f, 1e-5f);
    });
}

TEST_F(Gu, ProductMayOverwriteEitherFactor) {
    RunOnGameStack([] {
        MtxF a, b, ab, t;
        guRotateF(a, 30.0f, 0.0f, 0.0f, 1.0f);
        guTranslateF(b, 1.0f, 2.0f, 3.0f);
        guMtxCatF(a, b, ab);
        // Rotate then translate: (1, 0, 0) goes to (cos 30 + 1, sin 30 + 2, 3).
        f32 x, y, z;
        guMtxXFMF(ab, 1.0f, 0.0f, 0.0f, &x, &y, &z);
        EXPECT_NEAR(x, std::cos(M_PI / 6) + 1, 1e-5);
        EXPECT_NEAR(y, 2.5f, 1e-5f);
        EXPECT_NEAR(z, 3.0f, 1e-5f);
        memcpy(t, a, sizeof t);
        guMtxCatF(t, b, t);
        EXPECT_EQ(memcmp(t, ab, sizeof t), 0);
        memcpy(t, b, sizeof t);
        guMtxCatF(a, t, t);
        EXPECT_EQ(memcmp(t, ab, sizeof t), 0);
        guScaleF(b, 2.0f, 3.0f, 4.0f);
        guMtxXFMF(b, 1.0f, 1.0f, 1.0f, &x, &y, &z);
        EXPECT_EQ(x + y + z, 9.0f);
    });
}

TEST_F(Gu, BackgroundLoadParameters) {
    struct Case { u16 load; u8 fmt, siz; u16 imageW, frameW; u16 w, h, loadSH, loadTH, sizeW, size; } cases[] = {
        // 64-texel 16-bit image loaded as a block: 16 words a line, 128 lines of TMEM.
        {G_BGLT_LOADBLOCK, 0, 2, 64 << 2, 64 << 2, 16, 128, 2047, 128, 32, 4096},
        // Colour-indexed 8-bit: half of TMEM (base 256), shift 5.
        {G_BGLT_LOADBLOCK, 2, 1, 128 << 2, 128 << 2, 16, 64, 1023, 128, 32, 2048},
        // Tile loading of a 320-wide frame: (1280 >> 4) + 3 = 83 words; 512 / 83 x 4 = 24 lines.
        {G_BGLT_LOADTILE, 0, 2, 64 << 2, 320 << 2, 83, 24, 768, 23, 32, 0},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            uObjBg bg = {};
            bg.imageLoad = c.load;
            bg.imageFmt = c.fmt;
            bg.imageSiz = c.siz;
            bg.imageW = c.imageW;
            bg.frameW = c.frameW;
            guS2DInitBg(&bg);
            EXPECT_EQ(bg.tmemW, c.w);
            EXPECT_EQ(bg.tmemH, c.h);
            EXPECT_EQ(bg.tmemLoadSH, c.loadSH);
            EXPECT_EQ(bg.tmemLoadTH, c.loadTH);
            EXPECT_EQ(bg.tmemSizeW, c.sizeW);
            EXPECT_EQ(bg.tmemSize, c.size);
        }
    });
}
