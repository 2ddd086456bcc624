// Models and their instances: the words an instance draws with, the lazy
// matrix and what happens to the matrices it gives up.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/gfxtask.h"
#include "game/core/model.h"
#include "src/pool/pool.h"
#include "tests/core/model_kit.h"
#include "tests/kit/game_thread.h"

namespace {
constexpr u32 kInst = 0x80300000u, kModel = 0x80300100u, kDl = 0x80302000u, kOut = 0x80304000u;

ModelInst* inst() { return static_cast<ModelInst*>(At(kInst)); }
Model* model() { return static_cast<Model*>(At(kModel)); }
Gfx* out() { return static_cast<Gfx*>(At(kOut)); }

// The three results differ from one another, so the init test can tell which model field each one
// was stored in.
u16 infoFive(u32, u32* a, u32* b) {
    *a = 0x11, *b = 0x22;
    return 5;
}

class Models : public ModelMemory {
protected:
    void SetUp() override {
        ModelMemory::SetUp();
        // Two drawing commands, a call of a list with one more, and the end.
        PlantBE32(kDl, 0xE7000000), PlantBE32(kDl + 4, 0);
        PlantBE32(kDl + 8, 0xDE000000), PlantBE32(kDl + 12, kDl + 0x100);
        PlantBE32(kDl + 16, 0xFA000000), PlantBE32(kDl + 20, 0xFF0000FF);
        PlantBE32(kDl + 24, 0xDF000000), PlantBE32(kDl + 28, 0);
        PlantBE32(kDl + 0x100, 0xFB000000), PlantBE32(kDl + 0x104, 0);
        PlantBE32(kDl + 0x108, 0xDF000000), PlantBE32(kDl + 0x10C, 0);
    }
    // The instance of a model with the list (or none), created as the game does.
    void create(bool withList, f32 scale = 1.0f) {
        RunOnGameStack([&] {
            ModelInst* mi = nullptr;
            ModelInst_Create(&mi, model(), inst(), withList ? static_cast<Gfx*>(At(kDl)) : nullptr,
                             CodeAddr<ModelInfoFn>::fromHost(infoFive), nullptr, scale);
            // A failed ASSERT leaves only this lambda, not the test that called create, so the
            // test's later checks still run.
            ASSERT_EQ(mi, inst());
        });
    }
    // Returns the number of commands written; words receives two entries for each of them.
    u32 drawWords(std::vector<u32>* words) {
        u32 n = 0;
        RunOnGameStack([&] { n = u32(Model_Draw(inst(), out()) - out()); });
        *words = Words(kOut, 2 * n);
        return n;
    }
};

TEST_F(Models, InitCountsCommandsAndAsksTheInfoCallback) {
    // The three counted commands are 0xE7 and 0xFA in the main list and 0xFB in the called one, so
    // the count follows calls.
    create(true, 2.0f);
    EXPECT_EQ(Port_Rd16(&model()->info), 5);
    EXPECT_EQ(Port_Rd16(&model()->numCommands), 3) << "the call and the ends are not counted";
    EXPECT_EQ(Port_Rd32(&model()->infoOut1), 0x11u);
    EXPECT_EQ(Port_Rd32(&model()->infoOut2), 0x22u);
    EXPECT_EQ(Port_Rd32(&inst()->model), kModel);
    EXPECT_EQ(Port_Rd32(&inst()->matrix), 0u);
    EXPECT_EQ(Port_Rd8(&inst()->flags), kInstDirty);
    EXPECT_EQ(Port_Rd8(&inst()->alpha), 255);
    EXPECT_EQ(Port_Rd8(&inst()->shade), 0);
    u32 scale = Port_Rd32(&inst()->scale);
    EXPECT_EQ(scale, 0x40000000u);
    // Starts at 1 so that the expected 0 can only come from the call with a null model.
    u16 nullModel = 1;
    RunOnGameStack([&] { nullModel = ModelInst_Init(inst(), nullptr); });
    EXPECT_EQ(nullModel, 0);
}

// The 0xFB word repeats the shade in its three upper bytes and puts alpha in the lowest: shade
// 0x12 with alpha 0x40 gives 0x12121240. A translucent instance writes two more commands, so it
// takes six where an opaque one takes four. The matrix load and the closing pop stand around them
// as a pair.
TEST_F(Models, DrawWritesTheInstanceWordsOpaqueAndTranslucent) {
    struct {
        bool xlu;
        u8 alpha, shade;
        std::vector<u32> middle;  // between the matrix and the call
    } cases[] = {
        {false, 255, 0, {0xFB000000, 0x000000FF}},
        {false, 0x40, 0x12, {0xFB000000, 0x12121240}},
        {true, 0x80, 0x00, {0xFB000000, 0x00000080, 0xE200001C, 0x0050007B, 0xE2001E01, 3}},
    };
    for (auto& c : cases) {
        // Creating the instance anew for each case puts flags, alpha and shade back to their
        // defaults, so no case inherits the one before.
        create(true);
        RunOnGameStack([&] {
            if (c.xlu) ModelInst_SetXlu(inst());
            ModelInst_SetAlpha(inst(), c.alpha);
            ModelInst_SetShade(inst(), c.shade);
        });
        std::vector<u32> w;
        u32 n = drawWords(&w);
        // The matrix is built during the draw, so its address can be read only afterwards.
        u32 m = Port_Rd32(&inst()->matrix);
        ASSERT_NE(m, 0u);
        std::vector<u32> want = {0xDA380000, m};
        want.insert(want.end(), c.middle.begin(), c.middle.end());
        want.insert(want.end(), {0xDE000000, kDl, 0xD8380002, 0x40});
        EXPECT_EQ(n, want.size() / 2);
        EXPECT_EQ(w, want) << "xlu " << c.xlu;
        EXPECT_EQ(Port_Rd8(&inst()->flags) & kInstDirty, 0);
    }
}

TEST_F(Models, NoDisplayListWritesNothing) {
    create(false);
    std::vector<u32> w;
    EXPECT_EQ(drawWords(&w), 0u);
    EXPECT_EQ(Port_Rd32(&inst()->matrix), 0u) << "no matrix is built for nothing";
    RunOnGameStack([&] { ModelInst_Init(inst(), nullptr); });
    EXPECT_EQ(drawWords(&w), 0u);
}

TEST_F(Models, UnchangedInstanceReusesItsMatrixAChangeQueuesTheOld) {
    create(true);
    std::vector<u32> a, b, c;
    drawWords(&a);
    drawWords(&b);
    EXPECT_EQ(a, b) << "two draws of an unchanged instance use one matrix";
    EXPECT_TRUE(Queued().empty());
    // The earlier draws' commands still hold the old matrix's address, so it is queued and not
    // freed at once; reusing its memory now would change what those commands load.
    RunOnGameStack([&] { ModelInst_SetPos(inst(), 1.0f, 2.0f, 3.0f); });
    drawWords(&c);
    EXPECT_NE(c[1], a[1]);
    EXPECT_EQ(Queued(), std::vector<u32>{a[1]}) << "the old matrix waits for the frame's task";
    // Free queues the current matrix once and forgets both pointers.
    RunOnGameStack([&] {
        // The second call finds both pointers already zero, so it must not queue the matrix again;
        // a double entry would release it twice.
        ModelInst_Free(inst());
        ModelInst_Free(inst());
    });
    EXPECT_EQ(Queued(), (std::vector<u32>{a[1], c[1]}));
    EXPECT_EQ(Port_Rd32(&inst()->matrix), 0u);
    EXPECT_EQ(Port_Rd32(&inst()->model), 0u);
}

TEST_F(Models, SetMatrixQueuesTheOldOneAndClearsTheFlag) {
    create(true);
    std::vector<u32> a;
    drawWords(&a);
    RunOnGameStack([&] {
        MtxF mf;
        guMtxIdentF(mf);
        mf[3][0] = 7.0f;
        // The scale makes the instance out of date without queuing anything. Setting a matrix must
        // then clear the flag, or the next draw would replace the given matrix with one built from
        // scale 3.
        ModelInst_SetScale(inst(), 3.0f);
        ModelInst_SetMatrix(inst(), mf);
    });
    u32 m = Port_Rd32(&inst()->matrix);
    EXPECT_NE(m, a[1]);
    EXPECT_EQ(Port_Rd8(&inst()->flags) & kInstDirty, 0);
    EXPECT_EQ(Queued(), std::vector<u32>{a[1]});
    EXPECT_FLOAT_EQ(ReadMtx(m).m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(ReadMtx(m).m[0][0], 1.0f) << "the given matrix, not one from the scale";
}

TEST_F(Models, BuildMatrixScalesTurnsRollsYawsThenTranslates) {
    // The quarter turns test one axis at a time, where a wrong sign or axis shows clearly. The
    // last case mixes all the parts, because only then does the order of the rotations matter.
    struct {
        float s, rx, ry, rz, tx, ty, tz;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 0},
        {2.5f, 0, 0, 0, 10, -4, 3},
        {1, 0, float(M_PI / 2), 0, 0, 0, 0},
        {1, float(M_PI / 2), 0, 0, 0, 0, 0},
        {1, 0, 0, float(M_PI / 2), 0, 0, 0},
        {0.75f, 0.3f, -1.1f, 2.0f, 100, 50, -25},
    };
    const float p[3] = {1.5f, -2.0f, 0.5f};
    for (auto& c : cases) {
        create(true);
        RunOnGameStack([&] {
            ModelInst_SetScale(inst(), c.s);
            ModelInst_SetRot(inst(), c.rx, c.ry, c.rz);
            ModelInst_SetPos(inst(), c.tx, c.ty, c.tz);
            ModelInst_UpdateMatrix(inst());
        });
        // The point as a float computation moves it: scale, y turn, roll
        // about x, yaw about z, then the translation.
        double x = p[0] * c.s, y = p[1] * c.s, z = p[2] * c.s, t;
        // t holds the new x until z has been worked out from the old one. For the quarter turn
        // about y, the point (1.5, -2, 0.5) becomes (0.5, -2, -1.5).
        t = x * cos(c.ry) + z * sin(c.ry), z = -x * sin(c.ry) + z * cos(c.ry), x = t;
        t = y * cos(c.rx) - z * sin(c.rx), z = y * sin(c.rx) + z * cos(c.rx), y = t;
        t = x * cos(c.rz) - y * sin(c.rz), y = x * sin(c.rz) + y * cos(c.rz), x = t;
        // Translation comes last and is not scaled: in the second case x is 1.5 * 2.5 + 10 =
        // 13.75.
        x += c.tx, y += c.ty, z += c.tz;
        float got[4];
        MtxApply(ReadMtx(Port_Rd32(&inst()->matrix)), p, got);
        // The allowance grows with the scale, since larger elements and results carry more
        // rounding: 16/65536 at scale 1 and 34/65536 at 2.5.
        double tol = 4.0 / 65536 * (1 + c.s * 3);  // 16.16 elements
        EXPECT_NEAR(got[0], x, tol) << c.s << " " << c.rx << " " << c.ry << " " << c.rz;
        EXPECT_NEAR(got[1], y, tol);
        EXPECT_NEAR(got[2], z, tol);
        EXPECT_NEAR(got[3], 1.0, 1.0 / 65536);
        EXPECT_EQ(Port_Rd8(&inst()->flags) & kInstDirty, 0);
    }
}

TEST_F(Models, EmptyPoolKeepsTheOldMatrixAndRetries) {
    create(true);
    std::vector<u32> a, b, none;
    drawWords(&a);
    RunOnGameStack([&] { ModelInst_SetPos(inst(), 5.0f, 0.0f, 0.0f); });
    // The pool is drained only after the first draw, which needs an item for its matrix. The
    // update that the new position calls for then finds none left.
    std::vector<void*> taken = DrainPool();
    drawWords(&b);
    EXPECT_EQ(b, a) << "drawn with the matrix it has";
    EXPECT_NE(Port_Rd8(&inst()->flags) & kInstDirty, 0) << "still out of date";
    EXPECT_TRUE(Queued().empty()) << "nothing given up";
    // Without any matrix nothing is drawn at all.
    create(true);
    // The new instance starts with no matrix, so unlike the draw above it has nothing to fall back
    // on.
    EXPECT_EQ(drawWords(&none), 0u);
    RunOnGameStack([&] {
        Pool_Free(&gParticlePool, taken.back());
        taken.pop_back();
    });
    EXPECT_EQ(drawWords(&none), 4u) << "the next draw builds it";
}

TEST_F(Models, ParticleDrawCopiesTheModelsCommandsOfAKind) {
    create(true);
    s32 count = 10;
    u32 n = 0;
    // Kind 6 picks the 0xFA command, which is copied into the output in place of a call to the
    // list. Only that copy is charged, so count goes from 10 to 9; the matrix load, the 0xFB
    // colour and the pop are free. A caller must leave room for these three beyond the count.
    RunOnGameStack([&] { n = u32(Particle_Draw(inst(), out(), 6, &count) - out()); });
    u32 m = Port_Rd32(&inst()->matrix);
    EXPECT_EQ(Words(kOut, 2 * n), (std::vector<u32>{0xDA380000, m, 0xFB000000, 0xFF, 0xFA000000, 0xFF0000FF,
                                                     0xD8380002, 0x40}));
    EXPECT_EQ(count, 9);
}

}  // namespace
