// The particle object and the effect emitters: creation and its draw,
// the spawners' frames, rows along segments and car movements, the track's
// ambient emitters and the two car effects of the first viewport.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/scene/track_scene.h"
#include "game/core/gfxtask.h"
#include "game/core/view.h"
#include "game/race/track.h"
#include "game/vehicle/car.h"
#include "game/vehicle/trackmesh.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/particle_kit.h"

namespace {
// Exercises the particle object, the spawners and emitters that fill its three systems, and the
// handlers that draw and step them. ParticleFx creates a new object for each test and publishes it
// in gParticleObject, where emitters called without a system can reach it; a test then fires an
// emitter and reads the particles back from the lists. Wreck fire goes to system b, wreck smoke,
// wheel dust and ambient puffs to a, and the car's sparks to the trail. Lists run newest first, so
// head is the last particle spawned. Constants and tables the game reads must be planted in its
// memory before the call that uses them.
constexpr f64 kHeight = 0.5, kSmokeHeight = 2.0;

class ParticleFx : public ParticleScene {
protected:
    ParticleObject* obj = nullptr;
    void SetUp() override {
        ParticleScene::SetUp();
        PlantBEFloat(GameAddr::kWreckVelFire + 0, 0.0f);
        PlantBEFloat(GameAddr::kWreckVelFire + 4, 0.3f);
        PlantBEFloat(GameAddr::kWreckVelFire + 8, 0.0f);
        PlantBEFloat(GameAddr::kWreckVelSmoke + 0, 0.1f);
        PlantBEFloat(GameAddr::kWreckVelSmoke + 4, 0.6f);
        PlantBEFloat(GameAddr::kWreckVelSmoke + 8, 0.0f);
        // Both heights are doubles in game memory, unlike the float velocities above. Fire rises
        // from 0.5 and smoke from 0.5 + 2.0 = 2.5.
        PlantBEDouble(GameAddr::kWreckHeight, kHeight);
        PlantBEDouble(GameAddr::kWreckSmokeHeight, kSmokeHeight);
        RunOnGameStack([&] { obj = static_cast<ParticleObject*>(ParticleSys_Create()); });
        ASSERT_TRUE(obj);
        gParticleObject = obj;
    }
    Car* NewCar() {
        Car* car = static_cast<Car*>(Zeroed(sizeof(Car)));
        // Identity rotations for the previous and the current body: with zeroed matrices a rotated
        // offset would collapse to nothing and particles would lose their height.
        for (BodyState* s : {&car->rb.body.prev, &car->rb.body.state}) s->rot[0].x = s->rot[1].y = s->rot[2].z = 1;
        return car;
    }
    std::vector<f32> Xs(const ParticleList* list) {
        std::vector<f32> out;
        for (Particle* p : Walk(list)) out.push_back(p->pos.x);
        return out;
    }
};

TEST_F(ParticleFx, TheObjectOwnsThreeSystemsWithTheirStripsAndLimits) {
    EXPECT_EQ(obj->header.type, 1007);
    EXPECT_EQ(obj->header.self.get(), obj);
    // The trail is a type of its own with a system at its head, so Particles_Head lets the loop
    // treat all three alike.
    struct Case {
        ParticleSystem* sys;
        s32 max, counter, texelSize, frames;
        u32 image;
    } cases[] = {{&obj->a, 200, 0, 3, 3, 0x80084E10}, {&obj->b, 200, 100, 3, 6, 0x80088E18},
                 {Particles_Head(&obj->trail), 50, 0, 2, 1, 0x8008EE20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(c.sys->type, kParticleBillboard);
        EXPECT_EQ(c.sys->image, c.image);
        EXPECT_EQ(c.sys->format, 0);
        EXPECT_EQ(c.sys->texelSize, c.texelSize);
        EXPECT_EQ(c.sys->tileWidth, 32);
        EXPECT_EQ(c.sys->tileHeight, 32);
        EXPECT_EQ(c.sys->stripFrames, c.frames);
        EXPECT_EQ(c.sys->spawnCounter, c.counter);
    }
    EXPECT_EQ(obj->a.max, 200);
    EXPECT_EQ(obj->b.max, 200);
    EXPECT_EQ(obj->trail.max, 50);
}

TEST_F(ParticleFx, DestroyGivesBackEverythingAndForgetsTheRaceObject) {
    // The fixture's own object goes first, so the heap and pool figures below are taken with no
    // particle object alive.
    RunOnGameStack([&] { ParticleSys_Destroy(obj); });
    u32 before = gMainHeap.bytesFree;
    u32 pool = ParticlePoolFree();
    RunOnGameStack([&] { obj = static_cast<ParticleObject*>(ParticleSys_Create()); });
    gParticleObject = obj;
    // Particles still alive when the object is destroyed must go back to the shared pool, so two
    // systems get one each.
    Spawn(&obj->a.list, 0, 0);
    Spawn(&obj->trail.list, 0, 0);
    RunOnGameStack([&] { ParticleSys_Destroy(obj); });
    EXPECT_EQ(gMainHeap.bytesFree, before);
    EXPECT_EQ(ParticlePoolFree(), pool);
    EXPECT_FALSE(gParticleObject);
    obj = nullptr;
}

TEST_F(ParticleFx, WithoutHeapRoomNoObjectAndOneLine) {
    LogCapture log;
    void* got = obj;
    RunOnGameStack([&] {
        // Large blocks fill the heap quickly, then small ones use up the remainder, until not even
        // 64 bytes can be had.
        while (Mem_Alloc(4096)) {}
        while (Mem_Alloc(64)) {}
        got = ParticleSys_Create();
    });
    EXPECT_EQ(got, nullptr);
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "particles: no heap room"), 1u) << text;
}

TEST_F(ParticleFx, TheDrawCallsBThenAThenTheTrailUnderTheWorldScale) {
    Camera* cam = static_cast<Camera*>(Zeroed(sizeof(Camera)));
    void* m = Zeroed(64);
    RunOnGameStack([&] { guMtxIdent(static_cast<Mtx*>(m)); });
    cam->proj = static_cast<Mtx*>(m);
    Gfx* list = static_cast<Gfx*>(Zeroed(16 * 8));
    Gfx* end = nullptr;
    RunOnGameStack([&] { end = ParticleSys_Draw(obj, list, cam, nullptr); });
    // The first draw for view 0 moves cur to 1 and calls the lists of that buffer; buffers is
    // indexed by view, then by cur.
    s32 cur = 1;
    // The opening matrix command pushes the world scale, and the closing one pops 0x40 bytes, one
    // matrix, so the stack is level again for whatever is drawn next. The order b, a, trail is
    // part of the expectation.
    std::vector<Cmd> want = {{0xDA380000, 0x001304D8},
                             {0xDE000000, 0x8008F8C0},
                             {0xDE000000, GamePtr<Gfx>::toAddr(obj->b.buffers[0][cur])},
                             {0xDE000000, GamePtr<Gfx>::toAddr(obj->a.buffers[0][cur])},
                             {0xE3001201, 0x00000000},
                             {0xDE000000, GamePtr<Gfx>::toAddr(obj->trail.buffers[0][cur])},
                             {0xD8380002, 0x00000040}};
    EXPECT_EQ(Cmds(list, end), want);
    EXPECT_EQ(obj->trail.cur, 1);
    // A second view has no buffers with one human: no calls for it.
    gViewIndex = 1;
    RunOnGameStack([&] { end = ParticleSys_Draw(obj, list, cam, nullptr); });
    // Of the seven commands above the three buffer calls drop out; the matrix, the shared setup
    // list, the mode change and the pop remain.
    EXPECT_EQ(end - list, 4);
    EXPECT_EQ(obj->a.cur, 1) << "only view 0 flips";
}

TEST_F(ParticleFx, TheUpdateHandlerStepsAllThreeSystems) {
    // A life of 5 outlasts the single step, so the three pointers stay valid for the checks.
    Particle* pa = Spawn(&obj->a.list, 0, 0, 5);
    Particle* pb = Spawn(&obj->b.list, 0, 0, 5);
    Particle* pt = Spawn(&obj->trail.list, 0, 0, 5);
    RunOnGameStack([&] { ParticleSys_Update(obj); });
    EXPECT_EQ(pa->life, 4);
    EXPECT_EQ(pb->life, 4);
    EXPECT_EQ(pt->life, 4);
}

TEST_F(ParticleFx, SpawnersGiveTheirFramesAndStopAtTheLimit) {
    struct Case {
        const char* name;
        s32 kind;  // 0 mode 0, 1 mode 1, 2 mode 2, 3 ambient, 4 smoke, 5 wreck
        bool spawns;
        // The modes and the ambient spawner keep the alpha step of 30 handed to them. The wreck
        // spawner takes none and derives it from the life, 255 / 10 = 25, while smoke, which takes
        // none either, ends up with 50.
        u8 first, last, alphaStep;
    } cases[] = {{"mode 0", 0, true, 0, 0, 30},  {"mode 1", 1, true, 3, 3, 30},   {"mode 2", 2, false, 0, 0, 0},
                 {"ambient", 3, true, 2, 2, 30}, {"smoke", 4, true, 1, 1, 50},    {"wreck", 5, true, 0, 5, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem* sys = &obj->a;
        RunOnGameStack([&] {
            // Emptied for each case, so a count of 1 belongs to this spawner alone.
            ParticleList_Clear(sys);
            Vec3f pos = {1, 2, 3}, vel = {0, 1, 0};
            switch (c.kind) {
            case 0: case 1: case 2: Fx_SpawnParticlesMode(sys, &pos, &vel, 2, 0.5f, 10, 30, c.kind); break;
            case 3: Fx_SpawnAmbientParticle(sys, &pos, &vel, 2, 0.5f, 10, 30); break;
            case 4: Fx_SpawnWreckSmoke(sys, &pos, &vel, 2, 0.5f, 10); break;
            default: Fx_SpawnWreckParticle(sys, &pos, &vel, 2, 0.5f, 10); break;
            }
        });
        ASSERT_EQ(sys->list.count, c.spawns ? 1 : 0);
        if (!c.spawns) continue;
        Particle* p = sys->list.head;
        EXPECT_EQ(p->firstFrame, c.first);
        EXPECT_EQ(p->lastFrame, c.last);
        EXPECT_EQ(p->alphaStep, c.alphaStep);
        EXPECT_EQ(p->maxAlpha, 255);
        EXPECT_EQ(p->acc.y, 0.0f);
        EXPECT_EQ(p->vel.y, 1.0f);
        EXPECT_EQ(p->life, 10);
    }
    // The limit: one below it spawns, at it nothing.
    struct Limit {
        s32 max;
        s32 count;
    } limits[] = {{2, 2}, {3, 3}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.max);
        obj->a.max = l.max;
        RunOnGameStack([&] {
            ParticleList_Clear(&obj->a);
            Vec3f pos = {0, 0, 0};
            // Five attempts against a limit of 2 leave two particles: the first two land and the
            // other three are refused.
            for (s32 i = 0; i < 5; i++) Fx_SpawnParticlesMode(&obj->a, &pos, &pos, 1, 0, 10, 10, 0);
        });
        EXPECT_EQ(obj->a.list.count, l.count);
    }
}

TEST_F(ParticleFx, AWreckParticleWaitsForAPositiveCounterAndNeverDividesByZero) {
    ParticleSystem* sys = &obj->b;
    // From -2 two calls only count up, to -1 and then 0. The third spawns and leaves the counter
    // at 0, so the fourth spawns as well.
    sys->spawnCounter = -2;
    auto fire = [&](s32 life) {
        RunOnGameStack([&] {
            Vec3f pos = {0, 0, 0};
            Fx_SpawnWreckParticle(sys, &pos, &pos, 1, 0, life);
        });
    };
    fire(10);
    EXPECT_EQ(sys->list.count, 0);
    EXPECT_EQ(sys->spawnCounter, -1);
    fire(10);
    EXPECT_EQ(sys->list.count, 0);
    EXPECT_EQ(sys->spawnCounter, 0);
    fire(16);
    EXPECT_EQ(sys->list.count, 1);
    EXPECT_EQ(sys->spawnCounter, 0);
    EXPECT_EQ(sys->list.head->alphaStep, 15) << "255 / 16";
    // The alpha step is 255 divided by the life, so a life of 0 needs its own path; the particle
    // is still made.
    fire(0);
    EXPECT_EQ(sys->list.count, 2);
}

TEST_F(ParticleFx, ASegmentGetsAParticleEverySixUnits) {
    // Particles lie at 0, 6, 12 and so on while the distance is below the length. A length of 13
    // gives three, 12 gives two because the end itself is left out, and 0 gives none.
    struct Case {
        f32 length;
        std::vector<f32> xs;
    } cases[] = {{13, {12, 6, 0}}, {12, {6, 0}}, {0, {}}, {0.5f, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        RunOnGameStack([&] {
            ParticleList_Clear(&obj->a);
            Vec3f from = {0, 1, 0}, to = {c.length, 1, 0}, vel = {0, 0, 0};
            Particles_EmitAlongSegment(&obj->a, &from, &to, &vel, 3, 0.5f, 20, 20, 0);
        });
        EXPECT_EQ(Xs(&obj->a.list), c.xs) << "newest first";
    }
    RunOnGameStack([&] {
        ParticleList_Clear(&obj->a);
        Vec3f from = {0, 0, 0}, to = {13, 0, 0}, vel = {0, 0, 0};
        Particles_EmitAlongSegment(&obj->a, &from, &to, &vel, 3, 0.5f, 20, 20, 2);
    });
    EXPECT_EQ(obj->a.list.count, 0) << "mode 2 lays nothing";
}

TEST_F(ParticleFx, ATrailFollowsTheCarsMovementEveryTwoUnits) {
    Car* car = NewCar();
    struct Case {
        // A move of 5 from x 10 lays particles at 10, 12 and 14. Laying starts at the previous
        // position, so with room for a single particle it is the one at 10 that survives.
        f32 moved;
        s32 room;  // particles the trail may still take
        std::vector<f32> xs;
    } cases[] = {{5, 50, {14, 12, 10}}, {0, 50, {}}, {5, 1, {10}}, {5, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moved << " room " << c.room);
        car->rb.body.prev.pos = {10, 0, 0};
        car->rb.body.state.pos = {10 + c.moved, 0, 0};
        // Any value but 0 will do: the call must reset the counter even when it lays nothing.
        obj->trail.spawnCounter = 7;
        RunOnGameStack([&] {
            ParticleList_Clear(Particles_Head(&obj->trail));
            Vec3f zero = {0, 0, 0};
            // Fillers take up all but the wanted room of the 50. They carry first frame 1, which
            // lets the loop below tell them from the trail's own particles with frame 0.
            for (s32 i = 0; i < 50 - c.room; i++)
                Particle_Spawn(&obj->trail.list, &zero, &zero, &zero, 1, 0, 8, 45, 255, 0, 1, 1);
            Vec3f offset = {0, 1.5f, 0};
            Particles_EmitTrail(&obj->trail, &offset, car);
        });
        std::vector<f32> xs;
        for (Particle* p : Walk(&obj->trail.list))
            if (p->firstFrame == 0) xs.push_back(p->pos.x);
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(obj->trail.offset.y, 1.5f);
        EXPECT_EQ(obj->trail.spawnCounter, 0);
        if (!xs.empty()) {
            Particle* p = obj->trail.list.head;
            EXPECT_EQ(p->pos.y, 1.5f);
            EXPECT_EQ(p->life, 8);
            EXPECT_EQ(p->alphaStep, 45);
            EXPECT_EQ(p->size, 2.0f);
        }
    }
    // A null trail is accepted; the call only has to return.
    RunOnGameStack([&] {
        Vec3f offset = {0, 0, 0};
        Particles_EmitTrail(nullptr, &offset, car);
    });
}

// The sparks are drawn under the world's 1 / scale matrix, so the trail
// lies along the car's movement times the track scale: at scale 2 a move
// of 5 from x = 10 is a segment from 20 to 30, a particle every 2 units.
TEST_F(ParticleFx, AtTrackScaleTwoTheTrailLiesAlongTheScaledMovement) {
    u8* mesh = static_cast<u8*>(Zeroed(0x40));
    const f32 two = 2.0f;
    u32 bits;
    std::memcpy(&bits, &two, 4);
    // Written as a word in the game's byte order. The grid pointer starts 4 bytes into the block,
    // so the scale at 0x10 lies 12 bytes past it.
    Port_Wr32(mesh + 0x10, bits);  // the mesh's track scale
    gTrackMeshGrid = mesh + 4;
    Car* car = NewCar();
    car->rb.body.prev.pos = {10, 0, 0};
    car->rb.body.state.pos = {15, 0, 0};
    RunOnGameStack([&] {
        Vec3f offset = {0, 1.5f, 0};
        Particles_EmitTrail(&obj->trail, &offset, car);
    });
    std::vector<f32> xs, ys;
    for (Particle* p : Walk(&obj->trail.list)) xs.push_back(p->pos.x), ys.push_back(p->pos.y);
    // The scaled segment runs from 20 to 30 and leaves out its end, so five particles fit, newest
    // first.
    EXPECT_EQ(xs, (std::vector<f32>{28, 26, 24, 22, 20}));
    EXPECT_EQ(ys, std::vector<f32>(5, 3.0f)) << "the offset scales with the car";
    // Other tests here expect unscaled positions, so the pointer must not stay on this mesh.
    gTrackMeshGrid = nullptr;
}

class AmbientEmitters : public ParticleFx {
protected:
    struct Entry {
        s8 track, kind, size, period;
        u8 alphaStep;
        s8 counter;
        Vec3f pos, vel;
    };
    // An entry is 32 bytes: eight single bytes, then position and velocity as six floats from
    // offset 8. The byte order here must match the game's table, and Counter relies on the counter
    // being byte 5.
    void Plant(s32 i, const Entry& e) {
        u32 at = GameAddr::gAmbientEmitters + 32 * u32(i);
        const u8 b[8] = {u8(e.track), u8(e.kind), u8(e.size), u8(e.period), e.alphaStep, u8(e.counter), 0, 0};
        PlantBEBytes(at, b, 8);
        const f32 v[6] = {e.pos.x, e.pos.y, e.pos.z, e.vel.x, e.vel.y, e.vel.z};
        for (s32 k = 0; k < 6; k++) PlantBEFloat(at + 8 + 4 * u32(k), v[k]);
    }
    void SetUp() override {
        ParticleFx::SetUp();
        // Every entry belongs to track 11 unless a test says otherwise.
        for (s32 i = 0; i < kAmbientEmitterCount; i++) Plant(i, {11, 0, 1, 1, 10, 0, {0, 0, 0}, {0, 0, 0}});
        // With the render track at 5 and the whole table on track 11 nothing is emitted until a
        // test plants an entry for track 5.
        gRenderTrackId = 5;
    }
    s8 Counter(s32 i) { return s8(Port_Rd8(At(GameAddr::gAmbientEmitters + 32 * u32(i) + 5))); }
    void Frame() { RunOnGameStack([&] { Track_UpdateAmbientEmitters(nullptr, nullptr); }); }
};

TEST_F(AmbientEmitters, PeriodsCountFramesAndOnlyThisTracksEntriesRun) {
    Plant(0, {5, 0, 2, 1, 40, 0, {100, 5, 0}, {0, 1, 0}});   // every frame
    Plant(1, {5, 1, 3, 3, 40, 0, {200, 5, 0}, {1, 1, 0}});   // every third
    Plant(2, {5, 0, 2, 0, 40, 0, {300, 5, 0}, {0, 1, 0}});   // no period: skipped
    // A negative period is skipped just like 0, and its counter stays untouched.
    Plant(3, {5, 0, 2, -1, 40, 0, {300, 5, 0}, {0, 1, 0}});
    // Starting at 1 rather than 0 makes a counter left alone distinguishable from one that was
    // reset.
    Plant(4, {6, 0, 2, 2, 40, 1, {400, 5, 0}, {0, 1, 0}});   // another track
    std::vector<s32> spawnedAt200;
    for (s32 f = 0; f < 6; f++) {
        s32 before = obj->a.list.count;
        Frame();
        s32 n = obj->a.list.count - before;
        // An entry fires when its counter is 0, then counts on modulo its period. Period 3 goes 0,
        // 1, 2, 0 and so fires on frames 0 and 3, beside the entry that fires each frame.
        EXPECT_EQ(n, f % 3 == 0 ? 2 : 1) << "frame " << f;
        EXPECT_EQ(Counter(0), 0) << "period 1 keeps its counter at 0";
        EXPECT_EQ(Counter(1), (f + 1) % 3);
    }
    EXPECT_EQ(Counter(2), 0);
    EXPECT_EQ(Counter(3), 0);
    EXPECT_EQ(Counter(4), 1) << "other tracks keep their counters";
    for (Particle* p : Walk(&obj->a.list)) EXPECT_LT(p->pos.x, 250) << "nothing from the skipped entries";
}

TEST_F(AmbientEmitters, TheTwoKindsSpreadTheirPuffsApart) {
    Plant(0, {5, 0, 2, 1, 40, 0, {100, 5, 0}, {0, 1, 0}});
    Plant(1, {5, 1, 3, 1, 50, 0, {200, 6, 0}, {1, 1, 0}});
    // A fixed seed makes the random spread the same on every run.
    Wr32(GameAddr::gRandSeed, 1234);
    for (s32 f = 0; f < 20; f++) Frame();
    s32 seen[2] = {};
    for (Particle* p : Walk(&obj->a.list)) {
        SCOPED_TRACE(p->pos.x);
        // The starting life tells the kinds apart: 10 for kind 0 and 7 for kind 1.
        if (p->life0 == 10) {  // kind 0: mode 0, spread by half a unit each side
            seen[0]++;
            EXPECT_EQ(p->firstFrame, 0);
            EXPECT_EQ(p->alphaStep, 40);
            // Kind 0 spreads to both sides of its planted x velocity of 0; kind 1 only adds to its
            // planted 1, by up to 0.1.
            EXPECT_GE(p->vel.x, -0.5f);
            EXPECT_LE(p->vel.x, 0.5f);
            EXPECT_EQ(p->vel.y, 1.0f);
        } else {  // kind 1: frame 2, a tenth of a unit
            seen[1]++;
            EXPECT_EQ(p->life0, 7);
            EXPECT_EQ(p->firstFrame, 2);
            EXPECT_EQ(p->alphaStep, 50);
            EXPECT_GE(p->vel.x, 1.0f);
            EXPECT_LE(p->vel.x, 1.1f);
        }
        EXPECT_EQ(p->growth, 15.0f);
    }
    // Without these counts the loop would also pass on an empty list.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

TEST_F(AmbientEmitters, NothingWhilePausedOrOnOtherViews) {
    Plant(0, {5, 0, 2, 1, 40, 0, {100, 5, 0}, {0, 1, 0}});
    game->sceneClock.paused = 1;
    Frame();
    game->sceneClock.paused = 0;
    gViewIndex = 1;
    Frame();
    EXPECT_EQ(obj->a.list.count, 0);
    gViewIndex = 0;
    // The same entry fires as soon as the clock runs and view 0 is back, so the silence before
    // came from those two conditions.
    Frame();
    EXPECT_EQ(obj->a.list.count, 1);
}

TEST_F(ParticleFx, WreckFireDiesDownToSmokeOverTheCounter) {
    Car* car = NewCar();
    MtxF m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {50, 0, 60, 1}};
    Vec3f pos = {50, 0, 60};
    // The values around each change are pinned. Up to 19 the particle has fire's growth and rise,
    // from 20 on the smoke values. Size is still 34 at 20 and down to 4 by 109, and the counter
    // stops at 140.
    struct Case {
        s32 counter, after;
        f32 size;
        bool fire;
    } cases[] = {{0, 1, 34, true},   {19, 20, 34, true}, {20, 21, 34, false}, {109, 110, 4, false},
                 {110, 111, 4, false}, {139, 140, 4, false}, {140, 140, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        RunOnGameStack([&] {
            ParticleList_Clear(&obj->a);
            ParticleList_Clear(&obj->b);
        });
        car->wreckWord = c.counter;
        Wr32(GameAddr::gRandSeed, 77);
        // The emitter's three random numbers are drawn ahead of it, then the seed is set again so
        // that it draws the same ones. This ties the test to their order: across, along, then the
        // smoke choice.
        s32 r[3] = {};
        RunOnGameStack([&] {
            for (s32& v : r) v = gmor_rand();
        });
        Wr32(GameAddr::gRandSeed, 77);
        RunOnGameStack([&] { Car_EmitWreckParticles(car, &pos, &m); });
        EXPECT_EQ(car->wreckWord, c.after);
        // Smoke becomes likelier as the counter climbs. At 110 only a remainder of 0 gives smoke,
        // at 140 a remainder of 30 or less does; since the counter stops there, some particles
        // keep going to b.
        bool smoke = c.counter >= 110 && c.counter - 110 >= r[2] % 90;
        ASSERT_EQ(obj->a.list.count + obj->b.list.count, 1);
        Particle* p = smoke ? obj->a.list.head.get() : obj->b.list.head.get();
        ASSERT_TRUE(p) << (smoke ? "smoke in A" : "fire in B");
        EXPECT_EQ(p->size, c.size);
        EXPECT_EQ(p->growth, c.fire ? 1.2f : 0.5f);
        EXPECT_EQ(p->vel.y, c.fire ? 0.3f : 0.6f);
        EXPECT_EQ(p->firstFrame, smoke ? 1 : 0);
        // The shift is -12 to 11 across and -5 to 4 along for non-negative draws, and it is
        // subtracted from the wreck's position. With the identity rotation, across is x and along
        // is z.
        f32 across = f32(r[0] % 24 - 12), along = f32(r[1] % 10 - 5);
        EXPECT_EQ(p->pos.x, 50 - across);
        EXPECT_EQ(p->pos.z, 60 - along);
        EXPECT_EQ(p->pos.y, f32(kHeight + (smoke ? kSmokeHeight : 0)));
    }
}

TEST_F(ParticleFx, WreckParticlesLiveShorterWithMoreHumans) {
    Car* car = NewCar();
    MtxF m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Vec3f pos = {0, 0, 0};
    for (s32 humans : {1, 4}) {
        gGameRoot.humanCount = u8(humans);
        // Each emission advances the counter, so it goes back to 0 to compare both player counts
        // at the same stage of the fire.
        car->wreckWord = 0;
        RunOnGameStack([&] {
            ParticleList_Clear(&obj->b);
            Car_EmitWreckParticles(car, &pos, &m);
        });
        ASSERT_EQ(obj->b.list.count, 1);
        EXPECT_EQ(obj->b.list.head->life, humans == 1 ? 16 : 7);
    }
}

class WheelDust : public ParticleFx {
protected:
    Car* car = nullptr;
    SkidTrail* trails[4] = {};
    MtxF start = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // The car moves 13 units along x between the two matrices, enough for three particles at the
    // six-unit spacing.
    MtxF now = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {13, 0, 0, 1}};
    void SetUp() override {
        ParticleFx::SetUp();
        car = NewCar();
        for (s32 i = 0; i < 4; i++) {
            Wheel& w = car->rb.wheels[i];
            w.state.rot[0].x = w.state.rot[1].y = w.state.rot[2].z = 1;
            // Each wheel gets its own x, so a particle's position reveals which wheel raised it.
            w.state.pos = {f32(i), 0, 1};
            // Only the address matters here: the trace names a trail by it, and Skid rebuilds that
            // text.
            trails[i] = static_cast<SkidTrail*>(Zeroed(16));
            car->skids[i] = trails[i];
        }
    }
    void Run() {
        // Trace and dust list are emptied first, so what a test reads afterwards comes from this
        // one call.
        CallTrace_Clear();
        RunOnGameStack([&] {
            ParticleList_Clear(&obj->a);
            Car_EmitWheelDust(car, &start, &now);
        });
    }
    std::string Skid(const char* what, s32 i) {
        char t[40];
        snprintf(t, sizeof t, "Skid_%s:%08x", what, GamePtr<SkidTrail>::toAddr(trails[i]));
        return t;
    }
    bool Has(const std::string& s) { return std::string(CallTrace_Text()).find(s) != std::string::npos; }
};

TEST_F(WheelDust, TheSurfaceChoosesTheDustOfEachRearWheel) {
    // The expected frames are those of the spawner modes: 0 for mode 0, 3 for mode 1, and no
    // particle for mode 2. Skid kind 2 suppresses the dust even on surface 0, which otherwise
    // raises it.
    struct Case {
        s32 surface, kind;
        s32 frame;  // -1: no dust
    } cases[] = {{0, 0, 0}, {2, 1, 0}, {3, 0, 3}, {4, 0, 3}, {5, 0, 0}, {7, 0, 3},
                 {10, 0, 0}, {11, 0, -1}, {-1, 0, -1}, {0, 2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.surface << " kind " << c.kind);
        Wheel& w = car->rb.wheels[2];
        w.skid = 1, w.surface = c.surface, w.skidKind = c.kind;
        Run();
        ASSERT_EQ(obj->a.list.count, c.frame < 0 ? 0 : 3) << "13 units: three particles";
        if (c.frame >= 0) {
            Particle* p = obj->a.list.head;
            EXPECT_EQ(p->firstFrame, c.frame);
            // Wheel 2 lays its dust at x 2, 8 and 14.
            EXPECT_EQ(p->pos.x, 14.0f) << "wheel 2 at x 2, moved 13: the last at 12 along";
            EXPECT_EQ(p->life, 20);
            EXPECT_EQ(p->size, 3.0f);
        }
        // The skid trail starts in every case, with or without dust, while wheel 3, which does not
        // skid, has its trail stopped.
        EXPECT_TRUE(Has(Skid("Start", 2)));
        EXPECT_TRUE(Has(Skid("Stop", 3)));
    }
}

TEST_F(WheelDust, AirborneStopsEveryTrailAndRaisesNoDust) {
    // All four wheels are marked as skidding, so the stops below can only come from the time in
    // the air.
    for (Wheel& w : car->rb.wheels) w.skid = 1;
    car->rb.airborneTime = 0.1f;
    Run();
    EXPECT_EQ(obj->a.list.count, 0);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_TRUE(Has(Skid("Stop", i))) << i;
        EXPECT_FALSE(Has(Skid("Start", i))) << i;
    }
}

TEST_F(WheelDust, TeamComputerCarsSkidWithoutDust) {
    car->rb.wheels[3].skid = 1;
    car->computer = 1;
    // A computer car and game type 3 must come together to suppress the dust; the same car under
    // type 2 raises its three particles again.
    gRaceSetupGameType = 3;
    Run();
    EXPECT_EQ(obj->a.list.count, 0);
    EXPECT_TRUE(Has(Skid("Start", 3)));
    gRaceSetupGameType = 2;
    Run();
    EXPECT_EQ(obj->a.list.count, 3);
}

TEST_F(WheelDust, OnlyTheFirstViewAndNeverAWreck) {
    car->rb.wheels[3].skid = 1;
    gViewIndex = 1;
    Run();
    EXPECT_EQ(obj->a.list.count, 0);
    // An empty trace means the call returned before it started or stopped any skid trail, not
    // merely before the dust.
    EXPECT_EQ(std::string(CallTrace_Text()), "");
    // Back on view 0, so only the wrecked flag can account for the second silence.
    gViewIndex = 0;
    car->wrecked = 1;
    Run();
    EXPECT_EQ(obj->a.list.count, 0);
    EXPECT_EQ(std::string(CallTrace_Text()), "");
}
}  // namespace
