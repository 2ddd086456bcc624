// Contact sounds (which player, impact and scrape ids, volume, the scrape
// record), one-shots by kind and the tunnel reverb toggle.
#include "tests/game/audio/world_fixture.h"

using namespace worldkit;

namespace {

class Contacts : public WorldTest {
protected:
    // The cars stand at different x positions (1, 7 and 9), so a request's position tells which
    // car it was taken from.
    void SetUp() override {
        WorldTest::SetUp();
        human = AddCar(0, {1, 2, 3}, {0, 0, 1}, 0, 0);
        MakeHuman(human, 0);
        cpu = AddCar(1, {7, 0, 0}, {0, 0, 1}, 1, 0);
        cpu2 = AddCar(2, {9, 0, 0}, {0, 0, 1}, 1, 0);
        StartScene();
        // Starting the scene may already add requests, so the tests count from here and must read
        // base again after each Restart.
        base = w->count;
    }
    // A null b stands for contact with the track. Mode 1 is an impact and mode 0 a scrape.
    void Play(Car* a, Car* b, s32 zoneA, s32 kind, f32 force, s32 mode) {
        ContactSound c{a, b, zoneA, kind, force, mode};
        RunOnGameStack([&] { Sound_PlayContact(w, &c); });
    }
    // Null when nothing was added since base, which is how the tests tell silence from sound.
    SndReq* Last() { return w->count > base ? w->reqs[w->count - 1].get() : nullptr; }
    Car *human = nullptr, *cpu = nullptr, *cpu2 = nullptr;
    s32 base = 0;
};

TEST_F(Contacts, ContactsBecomeImpactsOrScrapesOfTheirTableIdAndVolume) {
    // Force is added to the effect's volume, then cut to a whole number and capped at 256: half a
    // unit short of 256 gives 255, and one unit over still gives 256. Between two cars, 29 needs
    // both zoneA and kind to be 0; either one being 2 or 5 gives 12.
    struct Row {
        bool withB;
        s32 zoneA, kind;
        f32 force;
        s32 mode;
        s32 category, sound, volume;
    } rows[] = {
        {true, 0, 0, 0, 1, 6, 29, kCartEffectVolume},     // two fronts meet
        {true, 2, 0, 0, 1, 6, 12, kCartEffectVolume},
        {true, 0, 5, 0, 1, 6, 12, kCartEffectVolume},
        {false, 0, 3, 0, 1, 6, 14, kCartEffectVolume},    // the track, impact kind 3
        {false, 0, 10, 0, 1, 6, 27, kCartEffectVolume},
        {false, 0, 0, 500, 1, 6, 29, 256},                // capped
        {false, 0, 0, 256 - kCartEffectVolume - 0.5f, 1, 6, 29, 255},
        {false, 0, 0, 256 - kCartEffectVolume, 1, 6, 29, 256},
        {false, 0, 0, 257 - kCartEffectVolume, 1, 6, 29, 256},
        {true, 0, 0, 0, 0, 5, 19, kCartEffectVolume},     // a scrape along a car
        {false, 0, 2, 0, 0, 5, 20, kCartEffectVolume},    // along the track
        {false, 0, 3, 0, 0, 5, 21, kCartEffectVolume},
    };
    for (const Row& r : rows) {
        Restart();
        base = w->count;
        Play(human, r.withB ? cpu : nullptr, r.zoneA, r.kind, r.force, r.mode);
        SndReq* q = Last();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->category, r.category);
        EXPECT_EQ(q->soundId, r.sound) << r.zoneA << "/" << r.kind << "/" << r.mode;
        EXPECT_EQ(q->volume, r.volume) << r.force;
        EXPECT_EQ(q->pos[0], 1.0f) << "car A's position";
        EXPECT_EQ(q->range, f32(kCartEffectRange));
        EXPECT_EQ(q->priority, r.category == 6 ? 7 : 6);
        EXPECT_EQ(q->tempo, -1);
    }
}

TEST_F(Contacts, OnlyContactsWithAHumanCarThroughItsPadIndexSound) {
    // One human car is enough, on either side of the contact. Pad indices up to 3 sound, while 4
    // and 0xFF are refused, the first being just past the last valid index.
    struct Row {
        Car *a, *b;
        u8 pad;
        bool sounds;
    } rows[] = {{cpu, human, 0, true}, {cpu, cpu2, 0, false}, {cpu, nullptr, 0, false},
                {human, nullptr, 3, true}, {human, nullptr, 4, false}, {human, nullptr, 0xFF, false}};
    for (const Row& r : rows) {
        Restart();
        base = w->count;
        gPlayerSlots[0].padIndex = r.pad;
        Play(r.a, r.b, 0, 0, 0, 1);
        EXPECT_EQ(Last() != nullptr, r.sounds) << s32(r.pad);
        if (r.sounds) {
            // The sound sits at car A even when the human is car B, as in the first row, where it
            // is the computer car's x of 7.
            EXPECT_EQ(Last()->pos[0], r.a->rb.body.state.pos.x);
        }
    }
}

TEST_F(Contacts, AScrapeLivesWhileContactsRefreshItAndAChangeOfSurfaceReplacesIt) {
    Play(human, nullptr, 0, 2, 0, 0);
    // Kept to tell a moved request from a replaced one: the count stays at base + 1 in both cases,
    // but only a replacement brings a new id.
    s16 id = gScrapeSfx[0].id;
    ASSERT_EQ(w->count, base + 1);
    human->rb.body.state.pos = {5, 0, 0};
    Play(human, nullptr, 0, 2, 0, 0);
    EXPECT_EQ(w->count, base + 1) << "moved, not added";
    EXPECT_EQ(Last()->pos[0], 5.0f);
    Play(human, nullptr, 0, 4, 0, 0);
    EXPECT_EQ(w->count, base + 1);
    EXPECT_NE(gScrapeSfx[0].id, id);
    EXPECT_EQ(Last()->soundId, 22);
    RunOnGameStack([] { Sound_ExpireScrapes(); });  // refreshed: kept
    EXPECT_EQ(w->count, base + 1);
    RunOnGameStack([] { Sound_ExpireScrapes(); });  // not refreshed: goes
    EXPECT_EQ(w->count, base);
    EXPECT_EQ(gScrapeSfx[0].active, 0);
}

TEST_F(Contacts, OneShotKindsTakeTheirIdCategoryAndClock) {
    // The two clocks are set far apart, so the expiry shows which one was used: category 0 runs on
    // the game's total time and category 4 on the scene clock.
    gGameRoot.gameTime.total = 5000000000ull;
    sGameRecord.sceneClock.total = 1000000000ull;
    // Milliseconds to the clocks' nanoseconds.
    const u64 d = u64(kCartEffectMs) * 1000000ull;
    struct Row {
        s32 kind;
        s32 sound, category;
        bool master;
        f32 pitch;
    } rows[] = {{0, 24, 4, false, 4}, {1, 25, 4, false, 0}, {2, 26, 4, false, 0}, {3, 27, 4, false, 0},
                {4, 32, 4, false, 0}, {5, 38, 0, true, 0},  {6, 36, 0, true, 0},  {7, 37, 0, true, 0},
                {8, 35, 0, true, 0},  {9, 33, 4, false, 0}, {10, 34, 4, false, 0}};
    for (const Row& r : rows) {
        // The new request lands at the old count, so this doubles as its index.
        s32 before = w->count;
        u8 ok = 0;
        RunOnGameStack([&] { ok = Sound_PlayAt(w, 1, 2, 3, 4, 5, 6, r.kind); });
        ASSERT_EQ(ok, 1) << r.kind;
        SndReq* q = w->reqs[before];
        EXPECT_EQ(q->soundId, r.sound) << r.kind;
        EXPECT_EQ(q->category, r.category) << r.kind;
        EXPECT_EQ(q->pitch, r.pitch) << r.kind;
        // Engine sounds have no end, so a kind that maps to one expects the largest u64 instead of
        // clock plus duration.
        bool endless = r.sound == kCartEngineReverse0 || r.sound == kCartEngineStanding0 || r.sound == kCartEngineForward0 ||
                       r.sound == kCartEngineReverse1 || r.sound == kCartEngineStanding1 || r.sound == kCartEngineForward1;
        EXPECT_EQ(q->expiry, endless ? ~0ull : (r.master ? 5000000000ull : 1000000000ull) + d) << r.kind;
        EXPECT_EQ(q->vel[2], 6.0f);
    }
    // The kinds run from 0 to 10; these two lie just outside at either end and must return 0
    // without adding a request.
    for (s32 kind : {11, -1}) {
        s32 before = w->count;
        u8 ok = 1;
        RunOnGameStack([&] { ok = Sound_PlayAt(w, 0, 0, 0, 0, 0, 0, kind); });
        EXPECT_EQ(ok, 0) << kind;
        EXPECT_EQ(w->count, before) << kind;
    }
}

TEST_F(Contacts, ATunnelTriggerTogglesTheHumansSendAndLeavesComputerCarsAlone) {
    PlayerInput& in = gPlayerSlots[0].input;
    RunOnGameStack([this] { Sound_SetTriggerParam(w, human); });
    EXPECT_EQ(in.reverbWanted, kCartTunnelSend);
    // The toggle goes by the applied value, so without this step the second crossing would not
    // count as leaving the tunnel.
    in.reverbApplied = in.reverbWanted;  // the world applied it
    RunOnGameStack([this] { Sound_SetTriggerParam(w, human); });
    EXPECT_EQ(in.reverbWanted, 0) << "the second crossing restores the dry sound";
    // With 0 applied, a toggle would ask for the tunnel send again, so a wanted value of 0 after
    // the computer car's crossing proves that it was ignored.
    in.reverbApplied = 0;
    RunOnGameStack([this] { Sound_SetTriggerParam(w, cpu); });
    EXPECT_EQ(in.reverbWanted, 0);
}

}  // namespace
