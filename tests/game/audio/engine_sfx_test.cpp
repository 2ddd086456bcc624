// Engine loops of three scripted cars (standing, forward, reverse, fades,
// pitch by rpm, explosion, refusal) and the human car's wheel-surface sound.
#include "tests/game/audio/world_fixture.h"
#include "tests/kit/log_capture.h"

using namespace worldkit;

namespace {

// Places one human and two computer cars in a sound world, changes the car fields the sound code
// reads, steps frames and checks which requests are live. The records gFieldEngineSfx and
// gSurfaceSfx hold request ids, and Find turns an id into its request, or null once it is
// withdrawn. StartScene starts the standing loops, so car settings that choose a loop must be made
// before it. Later changes show after the next Frame. Surfaces builds on the same cars and adds
// skidding wheels.
class Engines : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        human = AddCar(0, {0, 0, 0}, {0, 0, 1}, 0, 0);
        MakeHuman(human, 0);
        // Car 1 uses engine sound 1 and the other two use 0, so a mix-up between cars shows in the
        // sound id.
        cpuA = AddCar(1, {10, 0, 0}, {0, 0, 1}, 1, 1);
        cpuB = AddCar(2, {-10, 0, 0}, {0, 0, 1}, 1, 0);
    }
    SndReq* Find(s32 id) {
        SndReq* r = nullptr;
        RunOnGameStack([&] { r = World_FindObject(w, s16(id)); });
        return r;
    }
    // Sets the previous body state's velocity only. The cars face +z, so a positive vz is forward
    // and a negative one reverse. The value stays until the next call, however many frames run.
    static void Drive(Car* c, f32 vz) { c->rb.body.prev.vel = {0, 0, vz}; }
    Car *human = nullptr, *cpuA = nullptr, *cpuB = nullptr;
};

TEST_F(Engines, EveryCarStartsItsStandingLoopAtTheRaceStart) {
    StartScene();
    struct Row {
        Car* car;
        // The human's loop has category 2 and carries the car's address as its owner. Computer
        // cars have category 3 and owner 0.
        s32 sound, category;
        u32 owner;
    } rows[] = {{human, kCartEngineStanding0, 2, GamePtr<Car>::toAddr(human)},
                {cpuA, kCartEngineStanding1, 3, 0},
                {cpuB, kCartEngineStanding0, 3, 0}};
    for (s32 i = 0; i < 3; i++) {
        SndReq* r = Find(gFieldEngineSfx[i].current);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->soundId, rows[i].sound) << i;
        EXPECT_EQ(r->category, rows[i].category) << i;
        EXPECT_EQ(r->volume, kCartEngineVolume) << i;
        EXPECT_EQ(r->owner, rows[i].owner) << i;
        EXPECT_EQ(r->expiry, ~0ull) << "endless";
        EXPECT_EQ(gFieldEngineSfx[i].direction, 0);
    }
    Frame();
    EXPECT_EQ(Find(gFieldEngineSfx[0].current)->pitch, 0.0f) << "standing: pitch 0";
}

TEST_F(Engines, DrivingOffCrossFadesToTheForwardLoopWhosePitchFollowsTheRpm) {
    StartScene();
    s32 standing = gFieldEngineSfx[0].current;
    Drive(human, 5);
    human->soundRpm = 4000;
    Frame();
    FieldEngineSfx& e = gFieldEngineSfx[0];
    EXPECT_EQ(e.direction, 1);
    EXPECT_EQ(e.fading, standing);
    SndReq* fwd = Find(e.current);
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(fwd->soundId, kCartEngineForward0);
    // The table volume over 0.5 s a frame at 60 frames a second, whole.
    const s32 step = kCartEngineVolume * 2 / 60;
    // A step below 1 is raised to 1, so a step of exactly 1 could not be told from that floor. A
    // volume of 100, for example, would give 200 / 60 = 3.
    ASSERT_GT(step, 1);
    EXPECT_EQ(fwd->volume, step);
    EXPECT_EQ(Find(standing)->volume, kCartEngineVolume - step);
    // 4000 rpm lies 3000 above the 1000 where the pitch starts to rise, half of the 6000 up to the
    // maximum, so the pitch is -5 + 6 = 1.
    EXPECT_FLOAT_EQ(fwd->pitch, -5 + 12.0f * 3000 / 6000);
    // Reversing while the old loop still fades is ignored.
    Drive(human, -5);
    Frame();
    EXPECT_EQ(e.direction, 1);
    // Two frames have already run since the car drove off. The limit of 200 ends the loop should
    // the fade never finish.
    s32 frames = 2;
    while (Find(standing) && frames < 200) {
        Frame();
        frames++;
    }
    EXPECT_EQ(Find(standing), nullptr);
    EXPECT_EQ(e.fading, 0);
    // Rounds the division up, as the last step may be a partial one: volume 100 at step 3 takes
    // 102 / 3 = 34 frames.
    EXPECT_NEAR(frames, (kCartEngineVolume + step - 1) / step, 2) << "the fade ends after about half a second";
    EXPECT_EQ(Find(e.current)->volume, kCartEngineVolume);
    // The velocity is still -5 from the ignored attempt, so no new Drive is needed.
    Frame();  // now the reverse takes
    EXPECT_EQ(e.direction, -1);
    EXPECT_EQ(Find(e.current)->soundId, kCartEngineReverse0);
}

TEST_F(Engines, PitchRunsFromTheLowestAt1000RpmToTheHighestAtTheMaximum) {
    // The last two rows have a maximum at or below 1000 rpm, where the range is zero or negative.
    // The pitch then stays at the lowest, -5, instead of coming from a division by that range.
    struct Row {
        f32 rpm;
        s32 maxRpm;
        f32 pitch;
    } rows[] = {{1000, 7000, -5}, {7000, 7000, 7}, {4000, 7000, 1}, {3000, 1000, -5}, {3000, 900, -5}};
    for (const Row& r : rows) {
        // Each row needs a car that is standing again, so that one frame both starts the forward
        // loop and sets its pitch.
        Restart();
        Drive(human, 5);
        human->soundRpm = r.rpm;
        human->engine.maxRpm = r.maxRpm;
        Frame();
        EXPECT_FLOAT_EQ(Find(gFieldEngineSfx[0].current)->pitch, r.pitch) << r.rpm << "/" << r.maxRpm;
    }
}

TEST_F(Engines, AFadeStepBelowOneStillEndsTheFadeAndAPausedClockHoldsIt) {
    PlantBEFloat(GameAddr::kEngineFadeTime, 100.0f);  // under 1 a second: under 1 a frame
    StartScene();
    s32 standing = gFieldEngineSfx[0].current;
    Drive(human, 5);
    Frame();
    // One whole unit is taken although the computed step is a fraction. Rounded down to 0 it would
    // leave the old loop playing forever.
    EXPECT_EQ(Find(standing)->volume, kCartEngineVolume - 1);
    sGameRecord.sceneClock.paused = 1;
    Frame();
    EXPECT_EQ(Find(standing)->volume, kCartEngineVolume - 1) << "no step while the scene clock stands";
    sGameRecord.sceneClock.paused = 0;
    // At one unit a frame the fade needs about as many frames as the volume. The 5 is slack.
    for (s32 i = 0; i < kCartEngineVolume + 5 && Find(standing); i++) Frame();
    EXPECT_EQ(Find(standing), nullptr);
}

TEST_F(Engines, AnInactiveCarStopsTheWalkForTheCarsAfterIt) {
    StartScene();
    cpuA->inPlay = 0;
    Drive(cpuB, 5);
    Frame();
    EXPECT_EQ(gFieldEngineSfx[2].direction, 0) << "car 2 not updated";
    cpuA->inPlay = 1;
    // Car 2 kept its velocity, so it changes direction as soon as the walk gets past car 1 again.
    Frame();
    EXPECT_EQ(gFieldEngineSfx[2].direction, 1);
}

TEST_F(Engines, AnExplodedCarFallsSilentForTheRestOfTheRace) {
    StartScene();
    s32 loop = gFieldEngineSfx[1].current;
    cpuA->wreckPending = 1;
    Frame();
    // Direction 2 marks the exploded state, apart from -1, 0 and 1 for reverse, standing and
    // forward.
    EXPECT_EQ(gFieldEngineSfx[1].direction, 2);
    EXPECT_EQ(gFieldEngineSfx[1].current, 0);
    EXPECT_EQ(Find(loop), nullptr);
    // With the flag cleared and the car moving, a forward loop would normally start, so the
    // silence must outlast the flag.
    cpuA->wreckPending = 0;
    Drive(cpuA, 5);
    Frame();
    Frame();
    EXPECT_EQ(gFieldEngineSfx[1].current, 0) << "stays silent";
}

// The console's own eight records: a car's pair of loops withdrawn and both
// ids cleared, its direction and pending kept; a car outside 0-7 touches
// nothing.
TEST_F(Engines, TheConsolesRecordsStopACarsPairAndNothingOutsideEightCars) {
    StartScene();
    struct Row {
        s32 car;
        bool stops;
    } rows[] = {{-1, false}, {0, true}, {7, true}, {8, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.car);
        // The first record (or the last one) holds the live standing loops of
        // cars 0 and 1 as its current and fading ids.
        const s32 at = r.car == 7 ? 7 : 0;
        const s32 current = gFieldEngineSfx[0].current, fading = gFieldEngineSfx[1].current;
        ASSERT_NE(Find(current), nullptr);
        ASSERT_NE(Find(fading), nullptr);
        for (FieldEngineSfx& e : gEngineSfxConsole) e = FieldEngineSfx{};
        // Direction and pending are set to 1, not 0, so that clearing them by mistake would show.
        gEngineSfxConsole[at] = FieldEngineSfx{current, fading, 1, 1, {}};
        const s32 count = w->count;
        RunOnGameStack([&] { Sfx_StopPair(w, r.car); });
        EXPECT_EQ(Find(current) == nullptr, r.stops);
        EXPECT_EQ(Find(fading) == nullptr, r.stops);
        // Exactly two requests fewer, so the third car's loop survives.
        EXPECT_EQ(w->count, count - (r.stops ? 2 : 0));
        EXPECT_EQ(gEngineSfxConsole[at].current, r.stops ? 0 : current);
        EXPECT_EQ(gEngineSfxConsole[at].fading, r.stops ? 0 : fading);
        EXPECT_EQ(gEngineSfxConsole[at].direction, 1);
        EXPECT_EQ(gEngineSfxConsole[at].pending, 1);
        // The ids in gFieldEngineSfx now name withdrawn requests, and the next row's asserts need
        // live ones.
        if (r.stops) StartScene();  // the loops again for the next row
    }
}

TEST_F(Engines, ARefusedNewLoopIsRetriedEachFrame) {
    StartScene();
    while (w->count < 60) Push(Req(s16(2000 + w->count), 4, 3, {0, 0, 500}));
    // With 60 requests the world is full, so the forward loop is refused. The standing loop then
    // stays current and the change is kept as pending.
    s32 standing = gFieldEngineSfx[0].current;
    Drive(human, 5);
    Frame();
    EXPECT_EQ(gFieldEngineSfx[0].pending, 1);
    EXPECT_EQ(gFieldEngineSfx[0].current, standing);
    // Makes room for one request. The car is still moving, so the next frame can carry out the
    // pending change.
    RunOnGameStack([this] { List_RemoveById(w, w->reqs[w->count - 1]->id); });
    Frame();
    EXPECT_EQ(gFieldEngineSfx[0].pending, 0);
    EXPECT_NE(gFieldEngineSfx[0].current, standing);
    EXPECT_EQ(gFieldEngineSfx[0].fading, standing);
}

TEST_F(Engines, AnEngineIndexOutsideTheTableGivesNoLoopAndOneLinePerCarAndRace) {
    // The table holds engine sounds 0 and 1, so 2 and -1 are the nearest indices outside it at
    // either end.
    cpuB->engine.soundIndex = 2;
    human->engine.soundIndex = -1;
    LogCapture log;
    StartScene();
    // More frames follow the start to show that the line is not repeated on each of them.
    Frame();
    Frame();
    std::string t = log.text();
    EXPECT_EQ(gFieldEngineSfx[2].current, 0);
    EXPECT_EQ(gFieldEngineSfx[0].current, 0);
    EXPECT_NE(gFieldEngineSfx[1].current, 0) << "index 1 is in the table";
    EXPECT_EQ(CountOf(t, "audio: car 2 has engine sound 2"), 1u) << t;
    EXPECT_EQ(CountOf(t, "audio: car 0 has engine sound -1"), 1u) << t;
    LogCapture again;
    Restart();
    EXPECT_EQ(CountOf(again.text(), "audio: car 2 has engine sound 2"), 1u) << "once more for the next race";
}

// ---- wheel surfaces ----

class Surfaces : public Engines {
protected:
    void SetUp() override {
        Engines::SetUp();
        human->skids[0] = reinterpret_cast<SkidTrail*>(uintptr_t(0x80470000u));
        StartScene();
    }
    // Inside the class this method hides the type of the same name, which is why the body writes
    // ::Wheel.
    void Wheel(s32 k, u8 skid, s32 kind, f32 intensity, s32 type = 0) {
        ::Wheel& wh = human->rb.wheels[k];
        wh.skid = skid;
        wh.surface = kind;
        wh.skidIntensity = intensity;
        wh.skidKind = type;
    }
    // Id 0 means that no surface sound plays, so it is not looked up.
    SndReq* Surface() { return gSurfaceSfx[0].id ? Find(gSurfaceSfx[0].id) : nullptr; }
};

TEST_F(Surfaces, TheWinningWheelChoosesTheSoundTwoAgainstTwoGoesToTheFirstUnlessLouder) {
    // Wheels vote for their surface. With two against two the first wheel's surface wins even at
    // 0.5 against 0.9, giving sound 4. Loudness decides when all four differ: surface 5 at 0.9
    // gives sound 22.
    struct Row {
        s32 k[4];
        f32 in[4];
        s32 sound;
    } rows[] = {
        {{1, 1, 2, 2}, {0.5f, 0.5f, 0.5f, 0.5f}, 4},   // surface 1: sound 4
        {{1, 2, 1, 2}, {0.5f, 0.9f, 0.5f, 0.9f}, 4},   // two on each: the first's
        {{1, 2, 2, 2}, {0.5f, 0.5f, 0.5f, 0.5f}, 9},   // three on surface 2
        {{3, 4, 5, 6}, {0.2f, 0.3f, 0.9f, 0.1f}, 22},  // one vote each: the loudest
        {{11, 11, 11, 11}, {1, 1, 1, 1}, 28},          // an unknown surface
    };
    for (const Row& r : rows) {
        for (s32 k = 0; k < 4; k++) Wheel(k, 1, r.k[k], r.in[k]);
        Frame();
        ASSERT_NE(Surface(), nullptr);
        EXPECT_EQ(Surface()->soundId, r.sound) << r.k[0] << r.k[1] << r.k[2] << r.k[3];
        EXPECT_EQ(Surface()->category, 7);
        // Ends the sound between rows, so each row chooses its sound from nothing.
        for (s32 k = 0; k < 4; k++) Wheel(k, 0, 0, 0);
        Frame();
        EXPECT_EQ(gSurfaceSfx[0].id, 0) << "no skid: withdrawn";
    }
}

TEST_F(Surfaces, TheSameSurfaceMovesTheSoundAndAnotherReplacesItAtOnce) {
    Wheel(0, 1, 1, 0.5f, 2);
    Frame();
    s32 first = gSurfaceSfx[0].id;
    ASSERT_NE(first, 0);
    EXPECT_EQ(Surface()->category, 8) << "surface type 2";
    // The intensity scales the volume and the fraction is cut off: a volume of 101 at 0.5 would
    // give 50.
    EXPECT_EQ(Surface()->volume, s32(f32(kCartEffectVolume) * 0.5f));
    human->rb.body.state.pos = {3, 0, 4};
    Wheel(0, 1, 1, 1.0f, 2);
    Frame();
    EXPECT_EQ(gSurfaceSfx[0].id, first);
    EXPECT_EQ(Surface()->pos[0], 3.0f);
    EXPECT_EQ(Surface()->volume, kCartEffectVolume);
    // Surface 3 with the default type 0. The old request is gone within the same frame, with no
    // cross-fade such as the engine loops have.
    Wheel(0, 1, 3, 1.0f);
    Frame();
    EXPECT_NE(gSurfaceSfx[0].id, first);
    EXPECT_EQ(Find(first), nullptr);
    EXPECT_EQ(Surface()->soundId, 6);
}

}  // namespace
