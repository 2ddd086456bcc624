// The lens flare against synthetic view-projection matrices: when it
// shows, its fading by the line of sight, its sprites and its wash.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/race.h"
#include "game/scene/flare.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tools/mkcart/cart_res.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/effects_kit.h"

namespace {
// Runs Gfx_DrawLensFlare on a hand-built flare, camera and view, and reads the outcome from the
// length of the display list, the per-view gLensFlareIntensity and the background struct the draw
// leaves filled in. Place sets up a clear line of sight with the sun at the centre of the picture;
// a test then changes an input such as the matrix, the viewport or the sun and calls Draw.
// Intensity carries over from one draw to the next, so the order of draws within a test matters.
// The last test runs the resource loader instead, on a flare written to the test cart.
class Flare : public Effects {
protected:
    LensFlare* flare = nullptr;
    Camera* cam = nullptr;
    View* view = nullptr;
    Gfx* frame = nullptr;
    void SetUp() override {
        Effects::SetUp();
        Place(Mesh_Wall());
    }
    void Place(const MeshDesc& mesh) {
        PlacedMesh m = PlaceMesh(mesh);
        ASSERT_EQ(m.checked, 0);
        Race* race = gGame->race;
        RunOnGameStack([&] {
            flare = static_cast<LensFlare*>(Mem_AllocAligned(sizeof(LensFlare), 63, 0));
            memset(flare, 0, sizeof(LensFlare));
            flare->bg.flags = 1;
            // 512 bytes hold a 16 by 16 image at two bytes a texel; the width and height below
            // count quarter texels, hence 16 * 4.
            flare->bg.sbg.imagePtr = GamePtr<void>::toAddr(Mem_Alloc(512));
            flare->bg.sbg.imageW = 16 * 4;
            flare->bg.sbg.imageH = 16 * 4;
            flare->bg.sbg.imageSiz = 2;
            cam = static_cast<Camera*>(Mem_Alloc(sizeof(Camera)));
            memset(cam, 0, sizeof(Camera));
            Camera_Init(cam, kCameraLookAt);
            cam->proj = static_cast<Mtx*>(Mem_Alloc(sizeof(Mtx)));
            view = static_cast<View*>(Mem_Alloc(sizeof(View)));
            memset(view, 0, sizeof(View));
            view->vp = static_cast<Vp*>(Mem_Alloc(sizeof(Vp)));
            frame = static_cast<Gfx*>(Mem_Alloc(400 * sizeof(Gfx)));
        });
        race->lensFlare = flare;
        SetVp(160, 120, 160, 120);
        Port_Wr8(At(GameAddr::gViewCount), 1);
        // All four views start at full brightness, so a first draw can show a step down without a
        // fade in before it.
        for (s32 v = 0; v < 4; v++) WrF32(GameAddr::gLensFlareIntensity + 4 * v, 1.0f);
        // The eye before the wall (x 32), the sun well above it: clear.
        SetEye({20, 2, 32});
        flare->sun = {20, 100, 32};
        Project(0, 0, 2);
    }
    // The sun projects to (nx, ny) at w: rows 0-2 zero, row 3 the answer.
    void Project(f32 nx, f32 ny, f32 w) {
        // With rows 0 to 2 zero the sun's own position drops out, so picture position and line of
        // sight can be set independently. Project(0.5, 0.25, 2) stores 1, 0.5 and 2, and the
        // divide by w gives back 0.5 and 0.25.
        MtxF m = {};
        m[3][0] = nx * w, m[3][1] = ny * w, m[3][3] = w;
        RunOnGameStack([&] { guMtxF2L(m, cam->proj); });
    }
    void SetVp(s32 hw, s32 hh, s32 cx, s32 cy) {
        // Vp counts in quarter pixels, hence the factor 4. A negative half width mirrors the
        // picture.
        Vp* vp = view->vp;
        vp->vscale[0] = s16(hw * 4), vp->vscale[1] = s16(hh * 4);
        vp->vtrans[0] = s16(cx * 4), vp->vtrans[1] = s16(cy * 4);
    }
    void SetEye(Vec3f e) { cam->look.eye.pos[0] = e.x, cam->look.eye.pos[1] = e.y, cam->look.eye.pos[2] = e.z; }
    Gfx* Draw(s32 v = 0) {
        Gfx* end = nullptr;
        // Each draw starts again at frame, so a returned end equal to frame means no command was
        // written.
        RunOnGameStack([&] { end = Gfx_DrawLensFlare(frame, cam, view, v); });
        return end;
    }
    f32 Intensity(s32 v = 0) { return gLensFlareIntensity[v]; }
    // The fill rectangle's corners (ulx, uly, lrx, lry), or none.
    std::vector<u32> Fill(Gfx* end) {
        for (Gfx* g = frame; g < end; g++)
            if (Port_Rd32(&g->w0) >> 24 == 0xF6) {
                // The shifts drop two fraction bits; the lower right corner sits in w0 and the
                // upper left in w1.
                u32 w0 = Port_Rd32(&g->w0), w1 = Port_Rd32(&g->w1);
                return {(w1 >> 14) & 0x3FF, (w1 >> 2) & 0x3FF, (w0 >> 14) & 0x3FF, (w0 >> 2) & 0x3FF};
            }
        return {};
    }
};

TEST_F(Flare, BehindTheCameraOrAtTheEdgeTheIntensityDropsToZero) {
    struct Row {
        const char* what;
        f32 nx, ny, w;
        bool drawn;
    };
    // The limit applies to |nx| + |ny|: 1 + 0.75 is inside, 1 + 0.875 is not. The negative ny
    // proves the sign is dropped, as a signed sum would be only 0.125.
    const Row rows[] = {
        {"w just below 1", 0, 0, 0.99f, false},
        {"w at 1", 0, 0, 1.0f, true},
        {"inside the limit (1.75)", 1.0f, 0.75f, 2, true},
        {"past the limit (1.875)", 1.0f, -0.875f, 2, false},
    };
    for (const Row& r : rows) {
        // Back to full for each row, so that a zero afterwards comes from this draw and not from
        // the row before.
        WrF32(GameAddr::gLensFlareIntensity, 1.0f);
        Project(r.nx, r.ny, r.w);
        Gfx* end = Draw();
        EXPECT_EQ(end != frame, r.drawn) << r.what;
        EXPECT_EQ(Intensity() > 0, r.drawn) << r.what;
    }
}

TEST_F(Flare, TheIntensityFollowsTheLineOfSight) {
    // From the eye at x 20, y 2 the line to this sun crosses x 32 at height 2.6.
    flare->sun = {60, 4, 32};  // behind the wall
    const f32 blocked[] = {0.75f, 0.5f, 0.25f};
    for (f32 want : blocked) {
        Draw();
        EXPECT_FLOAT_EQ(Intensity(), want);
    }
    EXPECT_EQ(Draw(), frame) << "faded out: nothing drawn";
    EXPECT_EQ(Intensity(), 0.0f);
    flare->sun = {20, 100, 32};  // clear again
    // One step of 0.25 a draw, as on the way down; the repeated 1.0 pins the upper clamp.
    const f32 clear[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (f32 want : clear) {
        EXPECT_NE(Draw(), frame);
        EXPECT_FLOAT_EQ(Intensity(), want);
    }
}

TEST_F(Flare, ThreeViewsDrawNothingAndKeepTheIntensities) {
    Port_Wr8(At(GameAddr::gViewCount), 3);
    WrF32(GameAddr::gLensFlareIntensity + 4, 0.5f);
    Project(0, 0, 0.5f);  // would reset it
    EXPECT_EQ(Draw(1), frame);
    EXPECT_EQ(Intensity(1), 0.5f);
    // The same matrix with two views does reset the intensity, so it was the view count that
    // protected it above.
    Port_Wr8(At(GameAddr::gViewCount), 2);
    EXPECT_EQ(Draw(1), frame);
    EXPECT_EQ(Intensity(1), 0.0f);
}

TEST_F(Flare, SpritesMirrorWithAMirroredViewAndTinyOnesStayTwoPixels) {
    Project(0.5f, 0.25f, 2);
    Draw();
    s16 x = flare->bg.sbg.frameX;  // the last sprite's, at 1.4 along the line
    SetVp(-160, 120, 160, 120);
    Draw();
    s16 mirrored = flare->bg.sbg.frameX;
    // frameW counts quarter pixels, so size / 8 below is half the width in pixels.
    u16 size = flare->bg.sbg.frameW;
    // frame x = (sx - half) x 4 + 4: the centres lie either side of cx.
    f32 c0 = (x - 4) / 4.0f + size / 8.0f, c1 = (mirrored - 4) / 4.0f + size / 8.0f;
    EXPECT_NEAR(c0 - 160, -(c1 - 160), 1.0f);
    EXPECT_NE(c0, c1);
    // A size of 0 truncates the half to 0: drawn 2 pixels wide.
    PlantBEFloat(GameAddr::kFlareSprites + 12 * 4 + 4, 0.0f);
    Draw();
    EXPECT_EQ(flare->bg.sbg.frameW, 8);
    EXPECT_EQ(flare->bg.sbg.scaleW, 8 * 1024 / 64);
}

TEST_F(Flare, TheWashCoversEachViewsOwnRectangleNearTheCentre) {
    Port_Wr8(At(GameAddr::gViewCount), 2);
    SetVp(160, 60, 160, 60);
    EXPECT_EQ(Fill(Draw(0)), (std::vector<u32>{0, 0, 320, 120}));
    SetVp(160, 60, 160, 180);
    EXPECT_EQ(Fill(Draw(1)), (std::vector<u32>{0, 120, 320, 240}));
    // Its alpha grows toward the centre; none from 0.8 out.
    Project(0.5f, 0.25f, 2);
    Gfx* end = Draw(1);
    ASSERT_EQ(Fill(end).size(), 4u);
    // 0.5 + 0.25 = 0.75 lies inside the 0.8 limit, 0.5 + 0.375 = 0.875 outside it.
    Project(0.5f, 0.375f, 2);
    EXPECT_TRUE(Fill(Draw(1)).empty());
}

TEST_F(Flare, AZeroImageWidthDoesNotTrap) {
    flare->bg.sbg.imageW = 0;
    Gfx* end = Draw();
    EXPECT_NE(end, frame);
    // The list still closes with a pipe sync, and the scale that would divide by the width
    // saturates at the top of its 16 bits.
    EXPECT_EQ(Port_Rd32(&(end - 1)->w0), 0xE7000000u);
    EXPECT_EQ(flare->bg.sbg.scaleW, 0xFFFF);
}

// The loader over the cart's flare, info and image resources.
class FlareLoad : public Effects {};

TEST_F(FlareLoad, TheLoaderHangsTheFlareOnTheRaceWithItsImage) {
    std::vector<CartResource> rows;
    CartFlare cf;
    ASSERT_EQ(Cart_PutFlare(TestCartImage(), 0x2000, cf, &rows), 0);
    ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
    PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
    PlantFromCart(GameAddr::gNumResTypes, 4);
    RunOnGameStack([] { Res_ComputeSizes(); });
    PlacedMesh m = PlaceMesh(Mesh_Wall());
    ASSERT_EQ(m.checked, 0);
    // Zeroed first, so the 1.0 found below can only come from the loader.
    for (s32 v = 0; v < 4; v++) WrF32(GameAddr::gLensFlareIntensity + 4 * v, 0.0f);
    // A non-null start value makes the null result meaningful: the loader hands nothing back and
    // leaves the flare on the race.
    void* got = reinterpret_cast<void*>(1);
    RunOnGameStack([&] { got = Res_Get(cf.flareId); });
    EXPECT_EQ(got, nullptr);
    auto* f = static_cast<LensFlare*>(gGame->race->lensFlare.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GamePtr<void>::toAddr(f) & 63, 0u);
    EXPECT_EQ(std::bit_cast<f32>(Port_Rd32(&f->sun.y)), 200.0f);  // still as the cart holds it
    EXPECT_EQ(f->bg.flags, 1);
    EXPECT_EQ(f->bg.sbg.imageW, 64);
    EXPECT_EQ(f->bg.sbg.imageH, 64);
    EXPECT_EQ(f->bg.sbg.imageSiz, 2);
    EXPECT_NE(f->bg.sbg.imagePtr, 0u);
    for (s32 v = 0; v < 4; v++) EXPECT_EQ(gLensFlareIntensity[v], 1.0f);
    RunOnGameStack([&] { EXPECT_EQ(LensFlare_Free(f), 0); });
}
}  // namespace
