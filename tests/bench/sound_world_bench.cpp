// The sound world's frame: 24 cars driving round a circle with their engine
// loops, the humans' wheel-surface sounds and 8 one-shots, heard by 1 or 4
// listeners. Each iteration moves the cars, then runs the frame's two world
// calls (expiry, order and the race sounds; entries, culling and voices) on
// the real driver with zero-filled voices and no audio thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "tests/game/audio/sound_kit.h"
#include "tests/libc/math_tables.h"
#include "tools/mkcart/cart_soundworld.h"

using namespace soundkit;

namespace {
constexpr u32 kRace = 0x80480000u;
constexpr u32 kCarsAt = 0x80500000u;
constexpr s32 kCars = 24;
constexpr f32 kRadius = 120;

// Cars lie 0x1000 bytes apart at fixed game addresses, so car 23 starts at 0x80517000. A Car
// larger than that step would run into its neighbour.
Car* carAt(s32 i) { return reinterpret_cast<Car*>(uintptr_t(kCarsAt + 0x1000u * u32(i))); }

// Puts car i at its share of the circle plus the turn t, 15 degrees from the next. The heading f
// is the circle's tangent: at t = 0 car 0 stands at (120, 0, 0), faces (0, 0, 1) and moves at 30
// along z.
void place(s32 i, f32 t) {
    Car* c = carAt(i);
    f32 a = 2 * f32(M_PI) * f32(i) / kCars + t;
    Vec3f p = {kRadius * std::cos(a), 0, kRadius * std::sin(a)};
    Vec3f f = {-std::sin(a), 0, std::cos(a)};
    c->rb.body.state.pos = p;
    c->rb.body.prev.pos = p;
    c->rb.body.prev.rot[0] = f;
    c->rb.body.prev.vel = {f.x * 30, 0, f.z * 30};
    // Runs from 3000 for car 0 to 5300 for car 23, under the 7000 limit that setUp gives each
    // engine.
    c->soundRpm = 3000 + 100 * f32(i);
}

void setUp(s32 listeners) {
    // The static initializer writes the sound world into the cart image once per process, though
    // setUp runs again for each benchmark run. The comma drops the call's result and leaves true.
    static bool put = (Cart_PutSoundWorld(TestCartImage()), true);
    (void)put;
    GameMemoryReset();
    GameHeapReset();
    PlantSound();
    PlantMathTables();
    PlantVoices();
    RelocatedBankA();
    Wr32(GameAddr::gSoundStreamTable, GameAddr::gSoundStreams);
    Wr32(GameAddr::gSoundPriorityTable, GameAddr::gSoundPriorities);
    // Slots beyond the listener count stay zero, so with one listener only slot 0 leads to a car.
    static const u8 zeros[sizeof gPlayerSlots] = {};
    Port_WrBytes(&gPlayerSlots, zeros, sizeof gPlayerSlots);
    Port_WrBytes(&gRaceSetupTrack, zeros, 4);
    Race* race = reinterpret_cast<Race*>(uintptr_t(kRace));
    gGame = &sGameRecord;
    sGameRecord.kind = kSceneRace;
    sGameRecord.mode = kModeRace;
    sGameRecord.race = race;
    sGameRecord.objList.numSounds = 0;
    gGameRoot.humanCount = u8(listeners);
    for (s32 i = 0; i < kCars; i++) {
        Car* c = carAt(i);
        memset(c, 0, sizeof *c);
        c->inPlay = 1;
        // The first cars, as many as there are listeners, are the humans; only they get a slot, a
        // pad and wheel surfaces below.
        c->computer = i >= listeners;
        c->engine.soundIndex = i & 1;
        c->engine.maxRpm = 7000;
        race->cars[i] = c;
        place(i, 0);
        if (i < listeners) {
            c->slot = &gPlayerSlots[i];
            gPlayerSlots[i].car = c;
            gPlayerSlots[i].padIndex = u8(i);
            // A fixed game address that setUp does not fill in: the trail pointer is merely not
            // null.
            c->skids[0] = reinterpret_cast<SkidTrail*>(uintptr_t(0x80470000u));
            for (s32 k = 0; k < 4; k++) {
                c->rb.wheels[k].skid = k < 2;
                c->rb.wheels[k].surface = 1 + k;
                c->rb.wheels[k].skidIntensity = 0.5f;
            }
        }
    }
    race->carCount = kCars;
    gSoundWorld = reinterpret_cast<SoundWorld*>(uintptr_t(GameAddr::sSoundWorldObj));
    SoundWorld* w = gSoundWorld;
    // The world must be initialised and reset before the one-shots go in. They stand 0.8 radians
    // apart on a circle of radius 60, inside the cars' 120, alternating sounds 9 and 10.
    RunOnGameStack([w] {
        World_Init(w);
        World_ResetObjects(w);
        for (s32 k = 0; k < 8; k++) {
            f32 a = f32(k) * 0.8f;
            Sound_PlayAt(w, 60 * std::cos(a), 0, 60 * std::sin(a), 0, 0, 0, 9 + (k & 1));
        }
    });
}

void BM_SoundWorldFrame(benchmark::State& state) {
    s32 listeners = s32(state.range(0));
    setUp(listeners);
    SoundWorld* w = gSoundWorld;
    f32 t = 0;
    RunOnGameStack([&] {
        for (auto _ : state) {
            state.PauseTiming();
            t += 0.01f;
            for (s32 i = 0; i < kCars; i++) place(i, t);
            // 16666667 billionths of a second is the 1/60 s of deltaSeconds, so the totals and the
            // delta advance together.
            gGameRoot.gameTime.total += 16666667;
            sGameRecord.sceneClock.total += 16666667;
            sGameRecord.sceneClock.deltaSeconds = 1.0f / 60;
            state.ResumeTiming();
            ElemList_ExpireAndSortById(w);
            World_UpdateSounds(w);
        }
    });
    // Both counters are read after the loop, so they show the last frame's state, not an average.
    state.counters["requests"] = w->count;
    s32 entries = 0;
    for (s32 j = 0; j < 4; j++) entries += w->listCounts[j];
    state.counters["entries"] = entries;
}
BENCHMARK(BM_SoundWorldFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
