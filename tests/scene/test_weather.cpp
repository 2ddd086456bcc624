// The rain (drops, wrapping, pause, views) and the lightning (flash table,
// thunder delay, countdown), seeded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/scene/weather.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/effects_kit.h"

// The thunder's requests: kind and position.
struct ThunderCall {
    s32 kind;
    f32 x, y, z;
};
static std::vector<ThunderCall> sThunder;
// The linker's wrap option sends calls to Sound_PlayAt here, so no sound is played and the request
// is kept. The name holds the mangled parameter types, six floats and an int; if the real
// signature changes, this name must change with it.
extern "C" u8 __wrap__Z12Sound_PlayAtP10SoundWorldffffffi(SoundWorld*, f32 x, f32 y, f32 z, f32, f32, f32, s32 kind) {
    sThunder.push_back({kind, x, y, z});
    return 1;
}

namespace {
// Runs the rain in a planted race scene of mode 28, the mode in which suppression counts. The seed
// is set before Start, since Weather_Init draws the drops from it, and Draw writes from the start
// of the same frame buffer each time.
class Rain : public Effects {
protected:
    Game* game = nullptr;
    Camera* cam = nullptr;
    Gfx* frame = nullptr;
    void SetUp() override {
        Effects::SetUp();
        game = PlantRaceScene(28);
        RunOnGameStack([&] {
            cam = static_cast<Camera*>(Mem_Alloc(sizeof(Camera)));
            memset(cam, 0, sizeof(Camera));
            Camera_Init(cam, kCameraLookAt);
            Mtx* m = static_cast<Mtx*>(Mem_Alloc(sizeof(Mtx)));
            guMtxIdent(m);
            cam->proj = m;
            frame = static_cast<Gfx*>(Mem_Alloc(64 * sizeof(Gfx)));
        });
        Port_Wr8(At(GameAddr::gViewIndex), 0);
        Port_Wr8(At(GameAddr::gWeatherSuppressed), 0);
        Port_Wr8(At(GameAddr::gWeatherOff), 0);
        Port_WrBytes(&gWeather, std::vector<u8>(sizeof(Weather), 0).data(), sizeof(Weather));
        Port_Wr32(At(GameAddr::gRandSeed), 1234);
    }
    void Start(s32 track = 10) {
        Port_Wr32(At(GameAddr::gRaceSetupTrack), u32(track));
        RunOnGameStack([] { Weather_Init(); });
    }
    Gfx* Draw() {
        Gfx* end = nullptr;
        RunOnGameStack([&] { end = Weather_Draw(cam, frame); });
        return end;
    }
    void LookAt(Vec3f eye, Vec3f at) {
        cam->look.eye.pos[0] = eye.x, cam->look.eye.pos[1] = eye.y, cam->look.eye.pos[2] = eye.z;
        cam->look.at = at;
    }
    // One still drop at p (type 0: no gusts).
    Particle* OneDrop(Vec3f p) {
        // Start has filled the list with drops, so it is emptied first. The two zero vectors give
        // the new drop no movement of its own, which leaves the camera as the only thing that
        // shifts it.
        RunOnGameStack([&] { ParticleList_Clear(reinterpret_cast<ParticleSystem*>(&gWeather)); });
        Particle* d = nullptr;
        Vec3f z = {0, 0, 0};
        RunOnGameStack([&] { d = Particle_Spawn(&gWeather.list, &p, &z, &z, 6, 0, 255, 1, 160, 0, 0, 1); });
        gWeather.weatherType = 0;
        return d;
    }
};

TEST_F(Rain, OnlyTrack10StartsTheRain) {
    Start(4);
    EXPECT_EQ(gWeather.list.count, 0);
    EXPECT_EQ(Draw(), frame) << "no buffers: nothing drawn";
    Start(10);
    EXPECT_EQ(Port_Rd8(At(GameAddr::gWeatherOff)), 0);
    EXPECT_EQ(gWeather.list.count, kRainDrops);
    EXPECT_NE(gWeather.buffers[0].get(), nullptr);
    EXPECT_EQ(HeapBlock_Size(&gWeather.blocks[1]), u32(kRainBufferBytes));
    EXPECT_EQ(gWeather.image, 0x8008F720u);
    EXPECT_EQ(gWeather.texelSize, 3);
    EXPECT_EQ(Port_Rd8(At(GameAddr::kWeatherTypes + 0x14)), 90);
    RunOnGameStack([] { Weather_Free(); });
    EXPECT_EQ(Port_Rd8(At(GameAddr::gWeatherOff)), 1);
    EXPECT_EQ(gWeather.list.count, 0);
    EXPECT_EQ(Draw(), frame);
}

TEST_F(Rain, DropsStartFromTheSeedUniformlyInTheBox) {
    Start();
    // The same four numbers per drop, drawn again from the seed.
    Port_Wr32(At(GameAddr::gRandSeed), 1234);
    // The game takes four numbers per drop, the first three for x, y and z, so drop i starts at
    // r[4 * i]. The factor maps 0-32767 onto 0-1400: 32767 * 0.042725913 is 1400, and less 700
    // that is the edge of the box.
    std::vector<s32> r(4 * kRainDrops);
    RunOnGameStack([&] {
        for (s32& v : r) v = gmor_rand();
    });
    std::vector<Vec3f> want;
    for (s32 i = 0; i < kRainDrops; i++)
        want.push_back({f32(r[4 * i]) * 0.042725913f - 700, f32(r[4 * i + 1]) * 0.042725913f - 700,
                        f32(r[4 * i + 2]) * 0.042725913f - 700});
    s32 k = kRainDrops - 1;  // all share a frame key, so the newest leads
    for (Particle* p = gWeather.list.head; p; p = p->next, k--) {
        // Guards the reads of want below: a list longer than kRainDrops would take k under 0.
        ASSERT_GE(k, 0);
        EXPECT_EQ(p->pos.x, want[k].x);
        EXPECT_EQ(p->pos.z, want[k].z);
        EXPECT_GE(p->pos.y, -700.0f);
        EXPECT_LE(p->pos.y, 700.0f);
        EXPECT_LT(p->vel.y, -9.9f) << "falling: (-1 - up to 0.8) x 10";
        EXPECT_EQ(p->life, 255);
        EXPECT_EQ(p->maxAlpha, 160);
    }
}

// A move of the camera's target by 1 shifts a drop 100 units the other way, and a drop beyond 700
// comes back 1400 units away on the other side. From y -690 a move of 0.2 gives -710, which
// becomes 690; from 695 a move of -0.1 gives 705, which becomes -695. Leaving through the bottom
// also draws a new x and z.
TEST_F(Rain, DropsLeavingTheBoxWrapAround) {
    Start();
    struct Case {
        const char* what;
        Vec3f pos, move;  // the drop, the camera target's move
        Vec3f want;       // NAN: random inside the box
    };
    const f32 R = NAN;
    const Case cases[] = {
        {"below: back at the top", {0, -690, 0}, {0, 0.2f, 0}, {R, 690, R}},
        {"above: to the bottom", {0, 695, 0}, {0, -0.1f, 0}, {0, -695, 0}},
        {"past +x: to -x", {695, 0, 0}, {-0.1f, 0, 0}, {-695, 0, 0}},
        {"past -x: to +x", {-695, 0, 0}, {0.1f, 0, 0}, {695, 0, 0}},
        {"past +z: to -z", {0, 0, 695}, {0, 0, -0.1f}, {0, 0, -695}},
        {"past -z: to +z", {0, 0, -695}, {0, 0, 0.1f}, {0, 0, 695}},
        {"inside: moved only", {100, 0, 0}, {0.5f, 0, 0}, {50, 0, 0}},
    };
    for (const Case& c : cases) {
        Particle* d = OneDrop(c.pos);
        LookAt({0, 0, 0}, {0, 0, 10});
        Draw();  // saves the camera
        // The first draw may already have shifted the drop, since the camera saved by the case
        // before is a different one, so its place is set again.
        d->pos = c.pos;
        LookAt({0, 0, 0}, {c.move.x, c.move.y, 10 + c.move.z});
        Draw();
        const f32* w = &c.want.x;
        const f32* got = &d->pos.x;
        for (s32 i = 0; i < 3; i++) {
            if (std::isnan(w[i])) {
                EXPECT_GE(got[i], -700.0f) << c.what;
                EXPECT_LE(got[i], 700.0f) << c.what;
            } else {
                EXPECT_NEAR(got[i], w[i], 1e-2f) << c.what << " " << i;
            }
        }
    }
}

TEST_F(Rain, PausedDropsStayButAreDrawnAndTheCameraIsKept) {
    Start();
    Particle* d = OneDrop({10, 20, 30});
    LookAt({0, 0, 0}, {0, 0, 10});
    Draw();
    game->sceneClock.paused = 1;
    // A move of 5 would shift the drop 500 units. The paused draw must not do so, and because it
    // still saves the camera, the next draw sees no move either; otherwise the rain would jump on
    // resuming.
    LookAt({5, 0, 0}, {5, 0, 10});
    Gfx* end = Draw();
    EXPECT_EQ(end, frame + 12);
    EXPECT_EQ(d->pos.x, 10.0f);
    EXPECT_EQ(gRainCamera.look.at.x, 5.0f) << "the paused camera is saved";
    game->sceneClock.paused = 0;
    Draw();
    EXPECT_EQ(d->pos.x, 10.0f) << "resuming does not shift the drops";
}

TEST_F(Rain, OneViewDrawsFourCopiesAndFlipsOnceAFrame) {
    Start();
    LookAt({0, 0, 0}, {0, 0, 10});
    u8 before = gWeather.frame;
    Gfx* end = Draw();
    ASSERT_EQ(end, frame + 12);
    u8 f = gWeather.frame;
    EXPECT_NE(f, before);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(Port_Rd32(&frame[3 * i].w0), 0xDA380000u);
        // Each copy owns two 64-byte matrices, one per buffer index, hence 128 bytes a copy: copy
        // 2 with f 1 uses offset 256 + 64 = 320. The four copies call one shared list, and
        // alternating f leaves the last frame's data alone while it may still be drawn.
        EXPECT_EQ(Port_Rd32(&frame[3 * i].w1), u32(GameAddr::gRainMtx) + 128 * i + 64 * f);
        EXPECT_EQ(Port_Rd32(&frame[3 * i + 1].w1), GamePtr<Gfx>::toAddr(gWeather.buffers[f].get()));
        EXPECT_EQ(Port_Rd32(&frame[3 * i + 2].w0), 0xD8380002u);
    }
    EXPECT_EQ(ReadList(gWeather.buffers[f]).back().w0, 0xDF000000u);
    // The second view of the frame draws nothing and flips nothing.
    Port_Wr8(At(GameAddr::gViewIndex), 1);
    EXPECT_EQ(Draw(), frame);
    EXPECT_EQ(gWeather.frame, f);
    // Suppressed only counts in the race mode.
    Port_Wr8(At(GameAddr::gViewIndex), 0);
    RunOnGameStack([] { Weather_Suppress(); });
    EXPECT_EQ(Draw(), frame);
    // The suppression is still on here; leaving mode 28 is enough for the rain to be drawn.
    game->mode = 27;
    EXPECT_EQ(Draw(), frame + 12);
    game->mode = 28;
    RunOnGameStack([] { Weather_Unsuppress(); });
    EXPECT_EQ(Draw(), frame + 12);
}

// ---- lightning ----
class Lightning : public Rain {
protected:
    u8* sky = nullptr;
    Gfx* colour = nullptr;
    void SetUp() override {
        Rain::SetUp();
        sThunder.clear();
        // The sky resource's instance: its root record, the colour command at +0x20.
        RunOnGameStack([&] {
            // The 64 bytes hold the base colour at 4, 6 and 8, the flash flag at 0x0C and, at
            // 0x10, the address of the colour command. 30, 60, 90 and a last byte of 0 make its
            // second word 0x1E3C5A00.
            sky = static_cast<u8*>(Mem_AllocAligned(64, 7, 0));
            memset(sky, 0, 64);
            *reinterpret_cast<s16*>(sky + 4) = 30;
            *reinterpret_cast<s16*>(sky + 6) = 60;
            *reinterpret_cast<s16*>(sky + 8) = 90;
            sky[0x0C] = 1;
            colour = reinterpret_cast<Gfx*>(sky + 0x20);
            colour->w0 = 0xFA000000;
            colour->w1 = 0x1E3C5A00;
            *reinterpret_cast<u32*>(sky + 0x10) = GamePtr<Gfx>::toAddr(colour);
        });
        // The resource table's first row holds the sky's instance.
        ResType* r = &gResTypes[0];
        // The row gives the instance its size of 64, by which the address of a command can be told
        // to lie inside the sky or not; the lightning writes only inside.
        Port_Wr32(&r->id, 5000);
        Port_Wr32(&r->offset, 0);
        Port_Wr32(&r->root, 0);
        Port_Wr32(&r->list, 0);
        Port_Wr32(&r->size, 64);
        Port_Wr32(At(GameAddr::gNumResTypes), 1);
        RunOnGameStack([&] { List_Push(&r->list, GamePtr<u8>::toAddr(sky)); });
        Port_Wr32(At(GameAddr::gSkyData), GamePtr<u8>::toAddr(sky));
        Port_Wr16(At(GameAddr::gLightningCountdown), 0);
        Port_Wr8(At(GameAddr::gLightningStep), 0);
        Port_Wr16(At(GameAddr::gThunderDelay), 0);
        LookAt({1, 2, 3}, {1, 2, 13});
    }
    void Step() {
        RunOnGameStack([&] { Weather_UpdateLightning(cam); });
    }
    u32 Colour() { return Port_Rd32(&colour->w1); }
    // A seed whose first number makes the thunder delay small (0 or 1) or not.
    s32 SeedFor(bool small) {
        // The factor maps 0-32767 onto a delay of 0-30. Small means 0 or 1; otherwise at least 3
        // is asked for, and 2 fits neither. Trying a seed uses up its first number, so the caller
        // writes the found seed again before the step that draws from it.
        for (s32 seed = 1;; seed++) {
            Port_Wr32(At(GameAddr::gRandSeed), u32(seed));
            s32 r = 0;
            RunOnGameStack([&] { r = gmor_rand(); });
            if ((s32(f32(r) * 0.0009155553f) <= 1) == small && (small || s32(f32(r) * 0.0009155553f) >= 3)) return seed;
        }
    }
};

TEST_F(Lightning, TheFlashFadesFromWhiteToTheBaseInTenFrames) {
    // Base (30, 60, 90): steps 37, 32, 27 per weight.
    const u8 weights[10] = {0, 0, 0, 1, 1, 2, 3, 4, 5, 6};
    for (s32 k = 0; k < 10; k++) {
        Step();
        // Each step is a sixth of the way from 255 to the base, cut to a whole number: 225 / 6,
        // 195 / 6 and 165 / 6 give 37, 32 and 27. At weight 3 the colour is 144, 159, 174. At
        // weight 6 red is 33 and not 30, so the exact base comes only with the restore in the step
        // after.
        u32 r = 255 - 37 * weights[k], g = 255 - 32 * weights[k], b = 255 - 27 * weights[k];
        EXPECT_EQ(Colour(), r << 24 | g << 16 | b << 8) << k;
        EXPECT_EQ(Port_Rd32(&colour->w0), 0xFA000000u);
    }
    EXPECT_EQ(Port_Rd8(At(GameAddr::gFlashColours + 24 * 9 + 4)), 255 - 37 * 6) << "copied to bytes 4-6";
    EXPECT_TRUE(sThunder.empty());
}

TEST_F(Lightning, ASmallDelaySoundsTheThunderWithTheRestore) {
    for (s32 k = 0; k < 10; k++) Step();
    // Seeded after the ten flash steps and just before the eleventh, which restores the colour and
    // takes the thunder's delay as its first number.
    Port_Wr32(At(GameAddr::gRandSeed), u32(SeedFor(true)));
    Step();
    EXPECT_EQ(Colour(), 0x1E3C5A00u) << "the base colour back";
    ASSERT_EQ(sThunder.size(), 1u);
    EXPECT_EQ(sThunder[0].kind, 9);
    EXPECT_EQ(sThunder[0].x, 1.0f);
    EXPECT_EQ(sThunder[0].z, 3.0f);
    s16 countdown = s16(Port_Rd16(At(GameAddr::gLightningCountdown)));
    EXPECT_GE(countdown, 60);
    EXPECT_LE(countdown, 360);
    EXPECT_EQ(Port_Rd8(At(GameAddr::gLightningStep)), 0);
    // The countdown runs before the next flash.
    for (s32 i = 0; i < countdown; i++) Step();
    EXPECT_EQ(Colour(), 0x1E3C5A00u);
    Step();
    EXPECT_EQ(Colour(), 0xFFFFFF00u);
}

TEST_F(Lightning, ALongerDelaySoundsTheThunderLater) {
    for (s32 k = 0; k < 10; k++) Step();
    Port_Wr32(At(GameAddr::gRandSeed), u32(SeedFor(false)));
    Step();
    EXPECT_EQ(Colour(), 0x1E3C5A00u);
    EXPECT_TRUE(sThunder.empty());
    // The restoring step already counts as frame 1. The limit of 40 ends the loop if no thunder
    // comes, and then the size check fails; with delays of 3 to 30 it must come by frame 31.
    s32 frames = 1;
    while (sThunder.empty() && frames < 40) Step(), frames++;
    EXPECT_EQ(sThunder.size(), 1u);
    EXPECT_GE(frames, 3);
    EXPECT_LE(frames, 31);
}

TEST_F(Lightning, NoFlashWithoutTheSkysFlagOrItsOwnColourCommand) {
    sky[0x0C] = 0;
    for (s32 k = 0; k < 20; k++) Step();
    EXPECT_EQ(Colour(), 0x1E3C5A00u);
    sky[0x0C] = 1;
    // A command outside the sky's instance is not written.
    Gfx* other = nullptr;
    RunOnGameStack([&] {
        // A separate allocation, so its address falls outside the 64 bytes the resource row
        // describes. Five steps are within the ten of a flash, so a write to it would still show.
        other = static_cast<Gfx*>(Mem_AllocAligned(8, 7, 0));
    });
    Port_Wr32(&other->w0, 0xFA000000);
    Port_Wr32(&other->w1, 0);
    ASSERT_EQ(Port_Rd32(&other->w1), 0u);
    Port_Wr32(sky + 0x10, GamePtr<Gfx>::toAddr(other));
    for (s32 k = 0; k < 5; k++) Step();
    EXPECT_EQ(Port_Rd32(&other->w1), 0u);
    // Nor one that is no colour command.
    Port_Wr32(sky + 0x10, GamePtr<Gfx>::toAddr(colour));
    Port_Wr32(&colour->w0, 0xE7000000);
    for (s32 k = 0; k < 5; k++) Step();
    EXPECT_EQ(Colour(), 0x1E3C5A00u);
}
}  // namespace
