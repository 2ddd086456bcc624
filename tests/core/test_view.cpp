// Camera projection, viewports and scissors, the split-screen layouts and
// the camera entry points.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/core/model_kit.h"
#include "tests/kit/game_thread.h"

namespace {
// Fixed addresses in game memory for the camera object, the display list under test, the task and
// its screen configuration. They lie apart, so what one call writes can be read back without
// touching the others.
constexpr u32 kCamObj = 0x80310000u, kOut = 0x80312000u, kTask = 0x80314000u, kConfig = 0x80315000u;
// The camera sits inside the camera object, so cam() and the object's own entry points see the
// same memory.
constexpr u32 kCam = kCamObj + kCamObjCamera;

Camera* cam() { return static_cast<Camera*>(At(kCam)); }
Gfx* out() { return static_cast<Gfx*>(At(kOut)); }
Renderer* renderer() { return static_cast<Renderer*>(At(GameAddr::sRendererObj)); }
// Takes the 32 bits that Port_Rd32 returns and reads them as a float, with no numeric conversion:
// 0x3F800000 gives 1.0.
f32 RdF(const void* p) { return std::bit_cast<f32>(Port_Rd32(p)); }
u32 Free() {
    u32 bytes = 0, count = 0;
    RunOnGameStack([&] { Pool_GetFree(&gParticlePool, &bytes, &count); });
    return count;
}

using Projection = ModelMemory;

// Runs the projection builder and returns the number of commands it wrote, found from the end
// pointer it returns. A command is two words, so n commands give 2 * n words; when nothing is
// written, the vector comes back empty.
u32 build(std::vector<u32>* words) {
    u32 n = 0;
    RunOnGameStack([&] { n = u32(Camera_BuildProjection(out(), cam()) - out()); });
    *words = Words(kOut, 2 * n);
    return n;
}

TEST_F(Projection, InitialisesBothKinds) {
    RunOnGameStack([] { Camera_Init(cam(), kCameraLookAt); });
    EXPECT_EQ(Port_Rd32(&cam()->kind), 2u);
    EXPECT_EQ(RdF(&cam()->nearPlane), 8.0f);
    EXPECT_EQ(RdF(&cam()->farPlane), 4096.0f);
    EXPECT_EQ(RdF(&cam()->fovy), 50.0f);
    // These are the bits of the float nearest to 4 / 3; comparing bits leaves no room for
    // rounding.
    EXPECT_EQ(Port_Rd32(&cam()->aspect), 0x3FAAAAABu);
    EXPECT_EQ(RdF(&cam()->scale), 1.0f);
    EXPECT_EQ(Port_Rd8(&cam()->look.eye.flags), 1);
    EXPECT_EQ(Port_Rd8(&cam()->look.eye.alpha), 255);
    EXPECT_EQ(RdF(&cam()->look.eye.scale), 1.0f);
    EXPECT_EQ(RdF(&cam()->look.up.y), 1.0f);
    EXPECT_EQ(RdF(&cam()->look.up.x), 0.0f);
    RunOnGameStack([] { Camera_Init(cam(), kCameraFixed); });
    // The fixed kind starts with an identity view matrix, so a test has to change only the entries
    // it needs.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(RdF(&cam()->view[i][j]), i == j ? 1.0f : 0.0f);
}

TEST_F(Projection, SevenCommandsForBothKinds) {
    // Kind 1 with a view matrix that moves the world 100 away, kind 2 with the
    // eye 100 in front of the point it looks at: the same projection.
    for (s32 kind : {kCameraFixed, kCameraLookAt}) {
        RunOnGameStack([&] {
            Camera_Init(cam(), kind);
            // Row 3 is the translation row, because points are multiplied as row vectors. A z of
            // -100 puts the origin 100 in front of an eye that looks down the negative z axis.
            if (kind == kCameraFixed) cam()->view[3][2] = -100.0f;
            else cam()->look.eye.pos[2] = 100.0f;
        });
        std::vector<u32> w;
        ASSERT_EQ(build(&w), 7u);
        u32 proj = w[1], mv = w[3];
        // In order: load the projection matrix, load the model-view matrix, set the perspective
        // normaliser, then four clip-ratio words of 2 and -2 (0xFFFE as 16 bits). The normaliser
        // follows from the planes: 131072 / (8 + 4096) is 31.9, cut to 31.
        EXPECT_EQ(w, (std::vector<u32>{0xDA380007, proj, 0xDA380003, mv, 0xDB0E0000, 31, 0xDB040004, 2,
                                       0xDB04000C, 2, 0xDB040014, 0xFFFE, 0xDB04001C, 0xFFFE}))
            << "kind " << kind;
        EXPECT_EQ(Port_Rd32(&cam()->proj), proj);
        EXPECT_EQ(Port_Rd32(&cam()->modelView), mv);
        EXPECT_EQ(Queued(), (std::vector<u32>{proj, mv})) << "both are freed after the frame";
        // The origin lands 100 in front of the eye, a point 10 to the side at
        // the field of view's slope (cot 25 degrees / aspect).
        const float origin[3] = {0, 0, 0}, side[3] = {10, 0, 0};
        float a[4], b[4];
        MtxRead p = ReadMtx(proj);
        // Both points go through the projection matrix alone, which works because the view
        // transform is already multiplied into it. The fourth component is then the distance in
        // front of the eye.
        MtxApply(p, origin, a);
        MtxApply(p, side, b);
        EXPECT_NEAR(a[3], 100.0f, 0.01f) << "kind " << kind;
        EXPECT_NEAR(a[0], 0.0f, 0.001f);
        // With the numbers put in: cot 25 degrees is 2.1445, times 10 / 100 gives 0.2145, and
        // divided by 4 / 3 gives about 0.1608.
        EXPECT_NEAR(b[0] / b[3], 10.0f / 100.0f / std::tan(25.0 * M_PI / 180) / (4.0 / 3.0), 1e-4);
        // The view is part of the projection, so the model-view matrix must be identity; otherwise
        // the camera would be applied twice.
        MtxRead m = ReadMtx(mv);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
        // Dropping the queue's head lets the next kind's check expect exactly its own two
        // matrices.
        RunOnGameStack([] { gFreeAfterFrame = nullptr; });
    }
}

// An axis counts as equal when eye and target differ by less than about 0.01. The eye is then set
// to target + 0.01, not moved by 0.01: 5.005 and 4.995 both become 5.01, while 5.011 stays. Each
// axis is judged alone, and the result is written back into the camera.
TEST_F(Projection, EyeOnItsTargetIsNudgedOnEveryEqualAxis) {
    struct {
        f32 eye[3], at[3], want[3];
    } cases[] = {
        {{5, 5, 5}, {5, 5, 5}, {5.01f, 5.01f, 5.01f}},
        {{5, 7, 5.005f}, {5, 5, 5}, {5.01f, 7, 5.01f}},
        {{5, 4.995f, -3}, {5, 5, 5}, {5.01f, 5.01f, -3}},
        {{5.011f, 5.0f, 0}, {5, 5, 5}, {5.011f, 5.01f, 0}},
    };
    for (auto& c : cases) {
        RunOnGameStack([&] {
            Camera_Init(cam(), kCameraLookAt);
            for (int i = 0; i < 3; i++) cam()->look.eye.pos[i] = c.eye[i];
            cam()->look.at = Vec3f{c.at[0], c.at[1], c.at[2]};
        });
        std::vector<u32> w;
        EXPECT_EQ(build(&w), 7u);
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(RdF(&cam()->look.eye.pos[i]), c.want[i]) << "axis " << i << " of " << c.eye[0] << ","
                                                                       << c.eye[1] << "," << c.eye[2];
        // A zero-length line of sight, or one parallel to the up vector, would divide by zero when
        // normalised. The second case looks straight down but for the nudge on x and z, so it
        // covers the parallel one.
        MtxRead p = ReadMtx(w[1]);
        for (auto& row : p.m)
            for (float v : row) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(Projection, EmptyPoolWritesNothing) {
    RunOnGameStack([] { Camera_Init(cam(), kCameraFixed); });
    // Holding every item makes the pool's state exact, so the free count below shows whether the
    // single returned item came back.
    std::vector<void*> taken = DrainPool();
    // One item left: the projection takes it, finds no second and gives it back.
    RunOnGameStack([&] { Pool_Free(&gParticlePool, taken.back()); });
    std::vector<u32> w;
    EXPECT_EQ(build(&w), 0u);
    EXPECT_EQ(Free(), 1u);
    // A zero here means the camera keeps no pointer to the matrix that went back to the pool.
    EXPECT_EQ(Port_Rd32(&cam()->proj), 0u);
    View v{};
    // Starts at a value the call should not return, so the 0 checked below must come from the
    // call.
    u32 n = 9;
    RunOnGameStack([&] {
        // Takes the last free item, so that the viewport call finds the pool empty.
        Pool_Alloc(&gParticlePool);
        View_Init(&v, 0, 0, 320, 240, 320, 240);
        n = u32(Gfx_SetViewportNoClip(out(), &v) - out());
    });
    EXPECT_EQ(n, 0u);
}

struct Rect {
    s32 x, y, w, h;
};

class Views : public ModelMemory {
protected:
    // Sets the screen size in the renderer's configuration, from which the split-screen set-up
    // works out its rectangles.
    void screen(s32 w, s32 h) {
        Port_Wr32(&renderer()->config.width, u32(w));
        Port_Wr32(&renderer()->config.height, u32(h));
    }
    // Fills all four views and split rows with 0x5A bytes, so an entry the set-up skips still
    // reads 0x5A5A5A5A and one it writes can be told apart.
    static void fill() {
        std::vector<u8> junk(sizeof(View) * 4, 0x5A);
        Port_WrBytes(&renderer()->views[0], junk.data(), u32(junk.size()));
        std::vector<u8> rows(sizeof(SplitView) * 4, 0x5A);
        Port_WrBytes(At(GameAddr::gSplitViews), rows.data(), u32(rows.size()));
    }
    static Rect rect(s32 i) {
        View* v = &renderer()->views[i];
        return {s32(Port_Rd32(&v->x)), s32(Port_Rd32(&v->y)), s32(Port_Rd32(&v->width)), s32(Port_Rd32(&v->height))};
    }
};

TEST_F(Views, SplitLayoutsForOneToFourViews) {
    for (s32 W : {320, 640}) {
        const s32 H = W * 3 / 4, W2 = W / 2, H2 = H / 2;
        // Two views are stacked at full width; three use the same quarters as four and leave the
        // lower right one empty. On a 320 x 240 screen the fourth of four views is {160, 120, 160,
        // 120}.
        const std::vector<Rect> layouts[4] = {
            {{0, 0, W, H}},
            {{0, 0, W, H2}, {0, H2, W, H2}},
            {{0, 0, W2, H2}, {W2, 0, W2, H2}, {0, H2, W2, H2}},
            {{0, 0, W2, H2}, {W2, 0, W2, H2}, {0, H2, W2, H2}, {W2, H2, W2, H2}},
        };
        for (s32 n = 1; n <= 4; n++)
            for (u8 mirror : {0, 1}) {
                screen(W, H);
                fill();
                RunOnGameStack([&] { View_SetupSplitScreen(renderer(), n, mirror); });
                for (s32 i = 0; i < 4; i++) {
                    View* v = &renderer()->views[i];
                    if (i >= n) {
                        EXPECT_EQ(Port_Rd32(&v->x), 0x5A5A5A5Au) << "view " << i << " of " << n << " untouched";
                        continue;
                    }
                    Rect r = rect(i), want = layouts[n - 1][size_t(i)];
                    EXPECT_EQ(r.x, want.x) << W << " n " << n << " view " << i;
                    EXPECT_EQ(r.y, want.y) << W << " n " << n << " view " << i;
                    EXPECT_EQ(r.w, want.w) << W << " n " << n << " view " << i;
                    EXPECT_EQ(r.h, want.h) << W << " n " << n << " view " << i;
                    // The scale is that of the whole screen for every layout, not of the view's
                    // own rectangle. Mirroring changes just the sign of x.
                    EXPECT_EQ(s32(Port_Rd32(&v->xScale)), mirror ? -W : W);
                    EXPECT_EQ(s32(Port_Rd32(&v->yScale)), H);
                    EXPECT_EQ(Port_Rd32(&gSplitViews[i].zero[1]), 0u);
                    EXPECT_EQ(Port_Rds16(&gSplitViews[i].width), want.w);
                    // Its viewport: the whole screen's scale about the view's centre;
                    // its scissor: the view's rectangle.
                    RunOnGameStack([&] { Gfx_SetViewportNoClip(out(), v); });
                    // The second word of the first command is the address of the viewport record.
                    u32 vp = Rd32(kOut + 4);
                    // Viewport numbers are in quarter pixels and the scale is half the size, hence
                    // 2 * W. For W = 320 that is 640, or 0x0280; mirrored it is -640, stored in 16
                    // bits as 0xFD80.
                    u32 sx = u32(u16(s16(2 * (mirror ? -W : W))));
                    EXPECT_EQ(Words(vp, 4), (std::vector<u32>{sx << 16 | u32(2 * H), 0x03FF0000,
                                                              u32(4 * want.x + 2 * want.w) << 16 | u32(4 * want.y + 2 * want.h), 0}))
                        << W << " n " << n << " view " << i << " mirror " << int(mirror);
                    // Scissor corners are also in quarter pixels, packed as 12 bits of x above 12
                    // bits of y. The largest here, 640 * 4 = 2560, still fits.
                    EXPECT_EQ(Rd32(kOut + 8), 0xED000000 | u32(4 * want.x) << 12 | u32(4 * want.y));
                    EXPECT_EQ(Rd32(kOut + 12), u32(4 * (want.x + want.w)) << 12 | u32(4 * (want.y + want.h)));
                }
            }
    }
}

TEST_F(Views, OtherViewCountsChangeNothing) {
    screen(640, 480);
    // One count just below the valid range, one just above it and one negative. Mirroring is on,
    // so a stray write of the scale would show too.
    for (s32 n : {0, 5, -1}) {
        fill();
        RunOnGameStack([&] { View_SetupSplitScreen(renderer(), n, 1); });
        for (u32 i = 0; i < sizeof(View) * 4; i += 4)
            EXPECT_EQ(Rd32(GamePtr<View>::toAddr(&renderer()->views[0]) + i), 0x5A5A5A5Au) << n;
        for (u32 i = 0; i < sizeof(SplitView) * 4; i += 4) EXPECT_EQ(Rd32(GameAddr::gSplitViews + i), 0x5A5A5A5Au) << n;
    }
}

TEST_F(Views, ViewportAndScissorWords) {
    struct {
        View v;
        std::vector<u32> vp;  // scale x, y, z, 0 and translation x, y, 0, 0 as s16 pairs
        u32 sc0, sc1;
    } cases[] = {
        // The whole 320 x 240 screen.
        {{{}, 0, 0, 320, 240, 320, 240}, {0x028001E0, 0x03FF0000, 0x028001E0, 0}, 0xED000000, 0x005003C0},
        // The lower right quarter of 640 x 480, mirrored.
        {{{}, 320, 240, 320, 240, -640, 480}, {0xFB0003C0, 0x03FF0000, 0x078005A0, 0}, 0xED5003C0, 0x00A00780},
        // The lower half of 640 x 480.
        {{{}, 0, 240, 640, 240, 640, 480}, {0x050003C0, 0x03FF0000, 0x050005A0, 0}, 0xED0003C0, 0x00A00780},
    };
    for (auto& c : cases) {
        u32 n = 0;
        // The view is placed in game memory because the call stores the viewport's address in it,
        // which is read back below.
        View* v = reinterpret_cast<View*>(At(0x80316000u));
        RunOnGameStack([&] {
            *v = c.v;
            n = u32(Gfx_SetViewportNoClip(out(), v) - out());
        });
        ASSERT_EQ(n, 2u);
        std::vector<u32> w = Words(kOut, 4);
        u32 vp = Port_Rd32(&v->vp);
        EXPECT_EQ(w, (std::vector<u32>{0xDC080008, vp, c.sc0, c.sc1})) << c.v.x << "," << c.v.y;
        EXPECT_EQ(Words(vp, 4), c.vp) << c.v.x << "," << c.v.y;
        // The viewport record must outlive the call, since the display list points at it; it is
        // queued for release after the frame.
        EXPECT_EQ(Queued().back(), vp);
    }
}

// With a task, both corners are clamped to 0..319 and 0..239, so even a full-screen view ends at
// 319, 239, and a rectangle fully outside collapses to a single point. Without one, the edges go
// out as they are.
TEST_F(Views, ScissorClampsToTheTasksScreen) {
    Port_Wr32(At(kTask + offsetof(Task, config)), kConfig);
    Port_Wr32(At(kConfig + offsetof(ViConfig, width)), 320);
    Port_Wr32(At(kConfig + offsetof(ViConfig, height)), 240);
    // Takes unsigned pixels, so the rows with negative edges spell out their 12-bit fields
    // instead: -8 * 4 = -32 becomes 0xFE0, and -50 * 4 = -200 becomes 0xF38.
    auto sc = [](u32 x0, u32 y0, u32 x1, u32 y1) { return std::pair<u32, u32>{0xED000000 | x0 * 4 << 12 | y0 * 4, x1 * 4 << 12 | y1 * 4}; };
    struct {
        Rect r;
        std::pair<u32, u32> task, free;
    } cases[] = {
        {{0, 0, 320, 240}, sc(0, 0, 319, 239), sc(0, 0, 320, 240)},
        {{0, 0, 319, 239}, sc(0, 0, 319, 239), sc(0, 0, 319, 239)},
        {{-8, -4, 100, 50}, sc(0, 0, 92, 46), {0xED000000 | 0xFE0 << 12 | 0xFF0, 92 * 4 << 12 | 46 * 4}},
        {{319, 239, 1, 1}, sc(319, 239, 319, 239), sc(319, 239, 320, 240)},
        {{320, 240, 10, 10}, sc(319, 239, 319, 239), sc(320, 240, 330, 250)},
        {{-50, -50, 20, 20}, sc(0, 0, 0, 0), {0xED000000 | 0xF38 << 12 | 0xF38, 0xF88 << 12 | 0xF88}},
    };
    for (auto& c : cases)
        for (bool withTask : {true, false}) {
            View* v = reinterpret_cast<View*>(At(0x80316000u));
            RunOnGameStack([&] {
                View_Init(v, c.r.x, c.r.y, c.r.w, c.r.h, 320, 240);
                Gfx_SetViewportScissor(out(), v, withTask ? static_cast<Task*>(At(kTask)) : nullptr);
            });
            auto want = withTask ? c.task : c.free;
            EXPECT_EQ(Rd32(kOut + 8), want.first) << c.r.x << "," << c.r.y << " task " << withTask;
            EXPECT_EQ(Rd32(kOut + 12), want.second) << c.r.x << "," << c.r.y << " task " << withTask;
        }
}

TEST_F(Views, RaceSetupOneViewMirroredAndTheWorldScale) {
    screen(640, 480);
    Port_Wr8(At(GameAddr::gRaceSetupMirror), 1);
    // The frame index and view count start at values other than the expected 0 and 1, so the
    // checks below pass only if the set-up writes them.
    Port_Wr32(&renderer()->frameIndex, 1);
    Port_Wr8(At(GameAddr::gViewCount), 3);
    RunOnGameStack([] { View_SetupRace(renderer()); });
    // Outside a race the track drawing's set-up leaves everything alone.
    EXPECT_EQ(Port_Rd8(At(GameAddr::gTrackRenderReady)), 0);
    EXPECT_EQ(Port_Rd8(At(GameAddr::gViewCount)), 1);
    EXPECT_EQ(Port_Rd32(&renderer()->frameIndex), 0u);
    Rect r = rect(0);
    EXPECT_EQ(r.w, 640);
    EXPECT_EQ(r.h, 480);
    EXPECT_EQ(s32(Port_Rd32(&renderer()->views[0].xScale)), -640);
    MtxRead m = ReadMtx(GameAddr::gWorldScaleMtx);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
    RunOnGameStack([] { View_FreeRace(); });
    EXPECT_EQ(Port_Rd8(At(GameAddr::gTrackRenderReady)), 0);
}

TEST_F(Views, CameraEntryPointsReachTheCameraObjects) {
    u32 made = 0, type = 0, views = 0;
    RunOnGameStack([&] {
        void* o = At(kCamObj);
        CameraObject_SetEyeTarget(o, 1, 2, 3, 4, 5, 6);
        // A camera without a player slot: made, placed and cycled without
        // moving, listed by no slot, then freed.
        void* c = Camera_CreateObject(nullptr);
        // The address and type are kept before the object is freed, for the checks after the run.
        made = GamePtr<void>::toAddr(c);
        // Returning early leaves made at 0, which the ASSERT_NE below reports.
        if (!c) return;
        type = Port_Rd16(c);
        Camera_StepChase(c);
        Camera_NextView(c);
        ObjList* list = static_cast<ObjList*>(Mem_Alloc(sizeof(ObjList)));
        // The list is cleared by hand so that numViews starts at 0 and any count found afterwards
        // comes from Camera_AddAllObjects.
        for (u32 i = 0; i < sizeof(ObjList); i += 4) Port_Wr32(reinterpret_cast<u8*>(list) + i, 0);
        Camera_AddAllObjects(list);
        views = u32(Port_Rd16(&list->numViews));
        Camera_FreeObject(c);
    });
    ASSERT_NE(made, 0u);
    EXPECT_EQ(type, 9u);
    EXPECT_EQ(views, 0u);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(RdF(At(kCamObj + kCamObjEye + 4 * i)), f32(1 + i));
        EXPECT_EQ(RdF(At(kCamObj + kCamObjAt + 4 * i)), f32(4 + i));
    }
    EXPECT_EQ(RdF(&cam()->look.eye.pos[0]), 1.0f) << "the eye is the camera's look-at eye";
}

}  // namespace
