// The sound world: the request pool, expiry and order, the per-listener
// entries, attenuation, pan, Doppler, the voice budget and the scene's sound
// start and end.
#include <cmath>

#include "tests/game/audio/world_fixture.h"
#include "game/vehicle/physics.h"
#include "src/heap/heap.h"
#include "src/mem/mem.h"
#include "tests/kit/log_capture.h"

using namespace worldkit;

namespace {

// Gives each test one human listener at the origin facing +Z, with the scene already started, so
// that a pushed request is merged into list 0 by the next Frame. The car and its player slot are
// set up before StartScene, which prepares the lists for the humans present.
class World : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        listener = AddCar(0, {0, 0, 0}, {0, 0, 1}, 0, 5);  // engine index 5: no loop
        MakeHuman(listener, 0);
        StartScene();
    }
    Car* listener = nullptr;
};

// The world keeps the cart's two tables by track where the game data
// holds them: the ambient emitters and the music of each track.
TEST_F(World, TheWorldKeepsTheCartsEmitterAndMusicTables) {
    // The two addresses lie 0x30 bytes apart, which is room for twelve 4-byte entries, one for
    // each of tracks 0 to 11.
    EXPECT_EQ(GamePtr<s32>::toAddr(Sound_GetEmitterTable()), 0x8007EE60u);
    EXPECT_EQ(GamePtr<s32>::toAddr(Sound_GetMusicTable()), 0x8007EE90u);
    EXPECT_EQ(w->emitterTable.get(), Sound_GetEmitterTable());
    EXPECT_EQ(w->musicTable.get(), Sound_GetMusicTable());
}

TEST_F(World, PushTakesEffectAndAnnouncerIdsAndRefusesEveryOtherIdAndAFullPool) {
    // The rows sit on both sides of each edge of the two accepted ranges, 1 to 38 and 101 to 247.
    struct Row {
        s32 id;
        u8 taken;
    } rows[] = {{0, 0}, {1, 1}, {38, 1}, {39, 0}, {100, 0}, {101, 1}, {247, 1}, {248, 0}};
    for (const Row& r : rows) {
        s32 before = w->count;
        // Request ids start at 500 so that each row posts under an id of its own. The taken
        // requests stay in the pool, which is why the count is read anew for each row.
        EXPECT_EQ(Push(Req(s16(500 + r.id), 4, r.id)), r.taken) << r.id;
        EXPECT_EQ(w->count, before + r.taken) << r.id;
    }
    while (w->count < 60) ASSERT_EQ(Push(Req(s16(900 + w->count), 4, 3)), 1);
    // A copy of the last slot shows that a refused push leaves the contents alone as well as the
    // count.
    SndReq before = *w->reqs[59];
    EXPECT_EQ(Push(Req(999, 4, 3)), 0) << "60 requests are live";
    EXPECT_EQ(w->count, 60);
    EXPECT_EQ(memcmp(&before, w->reqs[59].get(), sizeof before), 0);
}

TEST_F(World, WithoutARequestBufferEveryPushIsRefusedWithOneLine) {
    w->slots = nullptr;  // as when the start-up's allocation failed
    StartScene();
    LogCapture log;
    // Two pushes are made against one expected line, so the message has to be given once and not
    // per refusal.
    EXPECT_EQ(Push(Req(1, 4, 3)), 0);
    EXPECT_EQ(Push(Req(2, 0, 3)), 0);
    EXPECT_EQ(CountOf(log.text(), "audio: the sound world has no request buffer"), 1u);
    EXPECT_EQ(w->count, 0);
}

TEST_F(World, WithdrawMovesTheLastIntoTheGapAndAnIdNotLiveChangesNothing) {
    for (s16 id = 10; id < 14; id++) Push(Req(id, 4, 3));
    // The copy covers the world record, that is the count and the slot pointers, but not the
    // requests those pointers name.
    SoundWorld copy = *w;
    RunOnGameStack([this] { List_RemoveById(w, 77); });
    EXPECT_EQ(memcmp(&copy, w, sizeof copy), 0);
    RunOnGameStack([this] { List_RemoveById(w, 11); });
    ASSERT_EQ(w->count, 3);
    // Ids 10, 11, 12, 13 become 10, 13, 12. The pool is out of id order after a withdrawal until
    // the next sort.
    EXPECT_EQ(w->reqs[1]->id, 13);
    EXPECT_EQ(w->reqs[3]->active, 0) << "the last slot is freed";
    SndReq* found = nullptr;
    RunOnGameStack([&] { found = World_FindObject(w, 11); });
    EXPECT_EQ(found, nullptr);
}

TEST_F(World, ExpiryComparesGlobalRequestsWithTheMasterClockAndOthersWithTheSceneClock) {
    // The clocks are set far apart so that a request compared with the wrong one gives the wrong
    // result: expiry 1000 is due for category 0 but not for category 4, and expiry 900 in category
    // 1 is due by the master clock alone.
    gGameRoot.gameTime.total = 1000;
    sGameRecord.sceneClock.total = 100;
    // Expiry is inclusive: at master time 1000 a request for 1000 goes and one for 1001 stays. The
    // paused row is overdue, 50 against 100, and stays because of its flag.
    struct Row {
        s32 cat;
        u64 expiry;
        u8 paused;
        bool goes;
    } rows[] = {
        {0, 1000, 0, true},  {0, 1001, 0, false}, {1, 900, 0, true},   {4, 100, 0, true},
        {4, 101, 0, false},  {4, 1000, 0, false}, {4, 50, 1, false},   {4, ~0ull, 0, false},
    };
    s16 id = 100;
    for (const Row& r : rows) {
        SndReq q = Req(id++, r.cat, r.cat == 1 ? 150 : 3);
        q.expiry = r.expiry;
        q.paused = r.paused;
        Push(q);
    }
    // The pass is called directly because Frame would first add about 16.7 million ns to both
    // clocks, and the small expiry values here would then all be past.
    RunOnGameStack([this] { ElemList_ExpireAndSortById(w); });
    std::vector<s16> left;
    for (s32 i = 0; i < w->count; i++) left.push_back(w->reqs[i]->id);
    std::vector<s16> want;
    // Ids rise in push order, so the sorted survivors can be compared in row order: 101, 104, 105,
    // 106, 107.
    for (size_t i = 0; i < std::size(rows); i++)
        if (!rows[i].goes) want.push_back(s16(100 + i));
    EXPECT_EQ(left, want);
}

TEST_F(World, TwoAdjacentExpiredRequestsBothGo) {
    sGameRecord.sceneClock.total = 500;
    // A removal during the scan changes what lies at the later indexes, so two neighbours, 2 and
    // 3, are made to expire: a scan that moves on too early would leave one of them behind.
    for (s16 id : {1, 2, 3, 4}) {
        SndReq q = Req(id, 4, 3);
        q.expiry = (id == 2 || id == 3) ? 10 : ~0ull;
        Push(q);
    }
    RunOnGameStack([this] { ElemList_ExpireAndSortById(w); });
    ASSERT_EQ(w->count, 2);
    EXPECT_EQ(w->reqs[0]->id, 1);
    EXPECT_EQ(w->reqs[1]->id, 4);
}

TEST_F(World, ASortMovesContentsByIdAndKeepsTheSlotPointers) {
    const s16 ids[] = {9, 3, 7, 1, 8, 2};
    for (s16 id : ids) Push(Req(id, 4, 3));
    // The pointers are recorded before the sort because the sort must exchange the records and not
    // the pointers. The scene's sound array holds copies of these same pointers from the scene
    // start on.
    GamePtr<SndReq> ptrs[6];
    for (s32 i = 0; i < 6; i++) ptrs[i] = w->reqs[i];
    RunOnGameStack([this] { ElemList_ExpireAndSortById(w); });
    const s16 sorted[] = {1, 2, 3, 7, 8, 9};
    for (s32 i = 0; i < 6; i++) {
        EXPECT_EQ(w->reqs[i]->id, sorted[i]) << i;
        EXPECT_EQ(w->reqs[i].addr, ptrs[i].addr) << i;
    }
}

TEST_F(World, RefreshedEntriesKeepTheirVoiceAndMissingOnesFadeAndGoThatFrame) {
    Push(Req(20, 4, 3, {0, 0, 10}));
    Push(Req(21, 4, 4, {0, 0, 20}));
    Frame();
    ASSERT_EQ(w->listCounts[0], 2);
    s32 v20 = Entry(0, 0)->voice, v21 = Entry(0, 1)->voice;
    ASSERT_NE(v20, 0);
    ASSERT_NE(v21, 0);
    RunOnGameStack([this] { List_RemoveById(w, 21); });
    // The voice is looked up before the frame that cuts it, since its handle may no longer find it
    // afterwards. The record itself stays readable through the pointer.
    Voice* gone = VoiceOf(v21);
    Frame();
    ASSERT_EQ(w->listCounts[0], 1);
    EXPECT_EQ(Entry(0, 0)->id, 20);
    EXPECT_EQ(Entry(0, 0)->voice, v20) << "refreshed, not restarted";
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->fadeLeft, 0) << "cut at once";
}

TEST_F(World, AFullListRefusesOnlyTheNewcomerWhichIsWithdrawn) {
    // The global list holds 8: with 8 requests all join; a ninth (the
    // highest id, merged last) is withdrawn and the others stay.
    for (s32 n : {8, 9}) {
        Restart();
        for (s16 id = 1; id <= n; id++) Push(Req(id, 0, 3));
        Frame();
        EXPECT_EQ(w->globalCount, 8) << n;
        EXPECT_EQ(w->count, 8) << n;
        // With 8 requests id 9 was never posted, so this check has force in the second round,
        // where 9 must have left the pool as well as the list.
        SndReq* found = nullptr;
        RunOnGameStack([&] { found = World_FindObject(w, 9); });
        EXPECT_EQ(found, nullptr) << n;
        for (s16 id = 1; id <= 8; id++) {
            RunOnGameStack([&] { found = World_FindObject(w, id); });
            EXPECT_NE(found, nullptr) << n << ": " << id << " stays";
        }
    }
}

TEST_F(World, AttenuationIsFullAtTheListenerOrForATinyRangeAndLinearOtherwise) {
    // Volume is 200 * (1 - distance / range): 50 of 100 gives 100 and 75 of 100 gives 50. The
    // second row is also at half its range, but a range of 0.1 counts as tiny and keeps the full
    // 200.
    struct Row {
        Vec3f pos;
        f32 range;
        s32 volume;  // the voice's volume
    } rows[] = {
        {{0, 0, 0}, 100, 200}, {{0, 0, 0.05f}, 0.1f, 200}, {{0, 0, 50}, 100, 100},
        {{0, 0, 75}, 100, 50}, {{0, 0, 100}, 100, 0},
    };
    s16 id = 30;
    for (const Row& r : rows) {
        // Restarting drops the previous row's entry, so that entry 0 is this row's sound.
        Restart();
        SndReq q = Req(id++, 4, 3, r.pos, r.range, 200);
        Push(q);
        Frame();
        ASSERT_EQ(w->listCounts[0], 1) << r.pos.z;
        Voice* v = VoiceOf(Entry(0, 0)->voice);
        // A voice is expected even in the last row, where the sound is at the edge of its range
        // and plays at volume 0.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->volume, r.volume) << r.pos.z << " range " << r.range;
    }
}

TEST_F(World, PanIsCentredAheadAndBehindBelowTheCentreTowardPlusXAndCentredWithoutStereo) {
    struct Row {
        Vec3f pos;
        u8 stereo;
        s32 pan;  // -1: below 128, +1: above
    } rows[] = {{{0, 0, 50}, 1, 128}, {{0, 0, -50}, 1, 128}, {{50, 0, 0}, 1, -1},
                {{-50, 0, 0}, 1, 1},  {{50, 0, 0}, 0, 128}};
    s16 id = 40;
    for (const Row& r : rows) {
        Restart();
        w->panOn = r.stereo;
        Push(Req(id++, 4, 3, r.pos, 1000));
        Frame();
        Voice* v = VoiceOf(Entry(0, 0)->voice);
        ASSERT_NE(v, nullptr);
        // Centred rows are checked exactly. For the others the side matters and not the amount.
        if (r.pan == 128)
            EXPECT_EQ(v->panScale, 128) << r.pos.x << "," << r.pos.z;
        else if (r.pan < 0)
            EXPECT_LT(v->panScale, 128) << r.pos.x;
        else
            EXPECT_GT(v->panScale, 128) << r.pos.x;
    }
}

TEST_F(World, DopplerShiftsUpByTwelveApproachingAndDownByTwentyFourReceding) {
    Vec3f l = {0, 0, 0}, lv = {0, 0, 0}, s = {0, 0, 100};
    // The sound is at z = 100, so a negative z velocity approaches the listener. At 31 the ratio
    // is 331 / 300, about 1.24 up; receding it is 331 / 362, about 2.05 down. With the denominator
    // taken as 1 the result is 330 * 12 = 3960, so this function does not bound the pitch itself.
    struct Row {
        Vec3f sv;
        f32 want;
    } rows[] = {
        {{0, 0, -31}, (331.0f / 300 - 1) * 12},   // approaching at 31
        {{0, 0, 31}, (331.0f / 362 - 1) * 24},    // receding at 31
        {{0, 0, 0}, 0},
        {{0, 0, -331}, (331.0f - 1) * 12},        // denominator 0: taken as 1
        {{0, 0, -336}, (331.0f - 1) * 12},        // denominator -5: taken as 1
    };
    for (const Row& r : rows) {
        f32 got = 0;
        RunOnGameStack([&] { got = Snd_DopplerPitch(&l, &lv, &s, &r.sv); });
        EXPECT_NEAR(got, r.want, 1e-3f) << r.sv.z;
        EXPECT_TRUE(std::isfinite(got));
    }
}

TEST_F(World, PitchStaysWithinTheCartBoundsAndANaNVelocityGivesPitchZero) {
    // Unbounded, an approach at 200 would give (331 / 131 - 1) * 12, about 18.3, and receding at
    // 300 would give (331 / 631 - 1) * 24, about -11.4. The steered voice gets 7 and -5 instead.
    struct Row {
        Vec3f vel;
        f32 pitch;
    } rows[] = {{{0, 0, -200}, 7}, {{0, 0, 300}, -5}, {{NAN, 0, 0}, 0}};
    s16 id = 60;
    for (const Row& r : rows) {
        Restart();
        SndReq q = Req(id++, 4, 3, {0, 0, 100});
        q.vel[0] = r.vel.x, q.vel[2] = r.vel.z;
        Push(q);
        Frame();
        Voice* v = VoiceOf(Entry(0, 0)->voice);
        ASSERT_NE(v, nullptr);
        // The voice's own fine tuning is taken off so that the Doppler part alone is compared.
        EXPECT_FLOAT_EQ(v->basePitch - v->fineTune, r.pitch) << r.vel.z;
    }
}

TEST_F(World, ACarHeardByTwoPlayersIsHeardThroughOneListenerOnly) {
    Car* second = AddCar(1, {0, 0, 30}, {0, 0, 1}, 0, 5);
    MakeHuman(second, 1);
    // The scene is started again because the set-up started it with one human, and the second
    // listener needs a list too.
    StartScene();
    // The sound lies halfway between the cars at z 0 and 30 and well inside the range of both, so
    // distance does not rule either listener out.
    Push(Req(70, 4, 3, {0, 0, 15}));
    Frame();
    EXPECT_EQ(w->listCounts[0] + w->listCounts[1], 1);
}

TEST_F(World, OnlyThreeComputerEnginesKeepTheirEntries) {
    // Five requests of category 3 at distances 10 to 14 compete. The test fixes how many stay, not
    // which.
    for (s16 id = 80; id < 85; id++) Push(Req(id, 3, 3, {0, 0, f32(id - 70)}));
    Frame();
    EXPECT_EQ(w->listCounts[0], 3);
    s32 voicesStarted = 0;
    for (s32 k = 0; k < w->listCounts[0]; k++) voicesStarted += VoiceOf(Entry(0, k)->voice) != nullptr;
    EXPECT_EQ(voicesStarted, 3);
}

TEST_F(World, TheBudgetLeavesRoomForGlobalSoundsAndTheMusic) {
    // 2 global entries, 4 music voices: 24 - 2 - 4 = 18, so 17 listener entries stay.
    w->musicVoices = 4;
    Push(Req(1, 0, 3));
    Push(Req(2, 1, 150));
    // Thirty requests exceed the budget, so the budget sets the list length and not the supply.
    for (s16 id = 100; id < 130; id++) Push(Req(id, 4, 3, {0, 0, 5}));
    Frame();
    EXPECT_EQ(w->globalCount, 2);
    EXPECT_EQ(w->listCounts[0], 17);
    // One more music voice gives 24 - 2 - 5 = 17, so 16 entries stay: the budget is worked out
    // again in each frame and also trims entries that already play.
    w->musicVoices = 5;
    Frame();
    EXPECT_EQ(w->listCounts[0], 16);
}

// The listener pass starts a voice only while fewer than 23 driver voices
// play: at 23 a free voice is left to the global sounds.
TEST_F(World, AListenerSoundStartsOnlyWhileFewerThan23VoicesPlay) {
    struct Row {
        s32 busy;
        bool starts;
    } rows[] = {{22, true}, {23, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.busy);
        Restart();
        RunOnGameStack([&] {
            // These voices come straight from the driver, so the world has no entries for them and
            // can see them only in the count of playing voices.
            for (s32 k = 0; k < r.busy; k++) Sound_AllocVoice(1, 128, 128, 0, 50);
        });
        ASSERT_EQ(Playing(), r.busy);
        Push(Req(60, 4, 3, {0, 0, 5}));
        Frame();
        ASSERT_EQ(w->listCounts[0], 1);
        // With 23 busy the entry still joins the list but has no voice, which VoiceOf reports as
        // null.
        EXPECT_EQ(VoiceOf(Entry(0, 0)->voice) != nullptr, r.starts);
        EXPECT_EQ(Playing(), r.busy + (r.starts ? 1 : 0)) << "a driver voice stays free at 23";
    }
}

TEST_F(World, ThePauseScreenCutsListenerSoundsWithinTheFrameAndTheAnnouncerGoesOn) {
    Push(Req(90, 4, 3, {0, 0, 5}));
    SndReq line = Req(91, 1, 150);
    // For a global request pos[0] is the pan and not a place; 128 is the centre.
    line.pos[0] = 128;
    Push(line);
    Frame();
    ASSERT_EQ(w->listCounts[0], 1);
    // The handle is kept here because the entry leaves the list in the paused frame. No audio
    // thread runs to end the voice, so the handle still finds it after the cut.
    s32 engine = Entry(0, 0)->voice;
    sGameRecord.mode = 31;
    sGameRecord.sceneClock.paused = 1;
    RunOnGameStack([this] { World_PauseSounds(w); });
    SndReq* r = nullptr;
    RunOnGameStack([&] { r = World_FindObject(w, 90); });
    // The first frame moved the scene clock far beyond 1, and pausing merely stops it there. What
    // keeps the request alive is therefore its own paused mark.
    r->expiry = 1;  // would have expired
    Frame();
    EXPECT_EQ(w->listCounts[0], 0);
    EXPECT_EQ(VoiceOf(engine)->fadeLeft, 0);
    RunOnGameStack([&] { r = World_FindObject(w, 90); });
    EXPECT_NE(r, nullptr) << "a paused request does not expire";
    EXPECT_EQ(w->globalCount, 1) << "the line plays on";
}

TEST_F(World, AListenerSoundWhoseVoicesEndedStaysSilentUntilItsRequestGoes) {
    Push(Req(95, 4, 3, {0, 0, 5}));
    Frame();
    Voice* v = VoiceOf(Entry(0, 0)->voice);
    ASSERT_NE(v, nullptr);
    // VoiceOf needs both a stream and a matching handle, so clearing the two makes the voice look
    // finished while its request is still live.
    v->stream = nullptr;  // ended
    v->handle = 0;
    s32 before = Playing();
    Frame();
    Frame();
    EXPECT_EQ(Playing(), before);
    // The handle left in the entry tells a sound that has ended from one that has not started yet,
    // whose voice is 0.
    EXPECT_NE(Entry(0, 0)->voice, 0) << "the entry keeps its ended handle";
}

TEST_F(World, TheReverbSendIsAppliedOnStartAndOncePerChange) {
    Push(Req(96, 4, 3, {0, 0, 5}));
    Frame();
    Voice* v = VoiceOf(Entry(0, 0)->voice);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->fxSend, 0);
    gPlayerSlots[0].input.reverbWanted = 40;
    Frame();
    EXPECT_EQ(v->fxSend, 40);
    EXPECT_EQ(gPlayerSlots[0].input.reverbApplied, 40);
    // 7 is a marker: a second send of the unchanged value 40 would overwrite it.
    v->lastFx = 7;  // as the player leaves it after applying
    Frame();
    EXPECT_EQ(v->lastFx, 7) << "no change, no new send";
}

TEST_F(World, GlobalSoundsStartOnceUnattenuatedWithTheirPanAndCorrectedIds) {
    SndReq click = Req(97, 0, 3);
    click.pos[0] = 300;  // clamped to 256
    Push(click);
    SndReq line = Req(98, 1, 150, {40, 0, 0});
    Push(line);
    Frame();
    ASSERT_EQ(w->globalCount, 2);
    Voice* a = VoiceOf(Entry(-1, 0)->voice);
    Voice* b = VoiceOf(Entry(-1, 1)->voice);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->panScale, 256);
    EXPECT_EQ(a->volume, 200);
    EXPECT_EQ(b->panScale, 40);
    // The announcer's volume is raised by 1.953125, so 200 becomes 390 and is held at 256, while
    // the effect above keeps its 200.
    EXPECT_EQ(b->volume, s32(200 * 1.953125f) > 256 ? 256 : s32(200 * 1.953125f));
    EXPECT_EQ(b->bank.addr, GameAddr::gBankB);
    // 5 is a marker that a refreshed volume would replace; listener sounds are steered in each
    // frame, global ones are not.
    a->volume = 5;
    Frame();
    EXPECT_EQ(a->volume, 5) << "never steered after the start";
}

TEST_F(World, AHumanWithoutACarHearsNothingWithOneLine) {
    // The human count stays 1, so the listener pass still visits slot 0 and finds it without a
    // car. The log counts players from 1.
    gPlayerSlots[0].car = nullptr;
    Push(Req(99, 4, 3, {0, 0, 5}));
    LogCapture log;
    Frame();
    Frame();
    EXPECT_EQ(w->listCounts[0], 0);
    EXPECT_EQ(w->count, 1) << "nothing withdrawn";
    EXPECT_EQ(CountOf(log.text(), "audio: player 1 has no car"), 1u);
}

// ---- scene start and end ----

class Scenes : public WorldTest {};

TEST_F(Scenes, MenusStartTheMenuMusicRacesChooseTheTracksAndTheAttractRaceItsOwn) {
    // A race on a listed track asks for resource base + track and notes the track as the music
    // number. For track 0 that number is also 0, so only the pending resource tells it from no
    // music.
    struct Row {
        s16 kind, mode;
        s32 track;
        s32 pending, number;
        u8 attract;
    } rows[] = {
        {kSceneRace, kModeRace, 0, s32(kCartSoundMusicRes), 0, 0},
        {kSceneRace, kModeRace, 3, s32(kCartSoundMusicRes) + 3, 3, 0},
        {kSceneRace, kModeRace, 11, s32(kCartSoundMusicRes) + 11, 11, 0},  // the table's last
        {kSceneRace, kModeRace, 5, 0, 0, 0},   // table entry 0 (planted): nothing
        {kSceneRace, kModeRace, 12, 0, 0, 0},  // outside the table
        {kSceneRace, 25, 0, kMusicResAttract, kMusicAttract, 1},
        {kSceneStartup, 2, 0, 0, 0, 0},
    };
    PlantBE32(GameAddr::gMusicTable + 4 * 5, 0);
    for (const Row& r : rows) {
        // The fields are cleared so that the rows expecting 0 cannot fail or pass on what an
        // earlier row left.
        w->attract = 0;
        w->pendingMusic = 0;
        w->musicNumber = 0;
        sGameRecord.kind = r.kind;
        sGameRecord.mode = r.mode;
        gRaceSetupTrack = r.track;
        StartScene();
        EXPECT_EQ(w->pendingMusic, r.pending) << r.kind << "/" << r.mode << "/" << r.track;
        EXPECT_EQ(w->musicNumber, r.number) << r.track;
        EXPECT_EQ(w->attract, r.attract);
        RunOnGameStack([this] { World_Free(w); });
    }
    // Menus load theirs at once.
    sGameRecord.kind = kSceneMenus;
    sGameRecord.mode = 5;
    StartScene();
    EXPECT_EQ(w->musicNumber, kMusicMenus);
}

TEST_F(Scenes, ThreeSceneCyclesRestoreTheHeap) {
    gGameRoot.humanCount = 2;
    u32 before = 0, after = 0;
    // The baseline is taken after World_Init and before the first scene, so what the world
    // allocates for itself does not count. Comparing the number of allocations too catches a block
    // that was exchanged for another of equal size.
    before = gMainHeap.bytesFree;
    s32 allocs = gMainHeap.numAllocs;
    for (s32 i = 0; i < 3; i++) {
        StartScene();
        EXPECT_NE(w->listBufs[0].addr, 0u);
        EXPECT_NE(w->listBufs[1].addr, 0u);
        EXPECT_NE(w->globalBuf.addr, 0u);
        RunOnGameStack([this] { World_Free(w); });
        EXPECT_EQ(w->globalBuf.addr, 0u);
    }
    after = gMainHeap.bytesFree;
    EXPECT_EQ(after, before);
    EXPECT_EQ(gMainHeap.numAllocs, allocs);
}

TEST_F(Scenes, SceneEndWaitsForTheFadeAndGivesUpAfterItsLimitWithOneLine) {
    StartScene();
    RunOnGameStack([] { Sound_AllocVoice(3, 100, 128, 0, 0); });
    ASSERT_EQ(Playing(), 1);
    // The wait is cut to 20 ms so that the test need not sit out the full second.
    RunOnGameStack([] { World_SetFreeWaitNs(20000000); });
    LogCapture log;
    RunOnGameStack([this] { World_Free(w); });  // no audio thread: the voice never ends
    // The limit is put back by hand because the fixture's SetUp does not set it, and later tests
    // would otherwise run with 20 ms.
    RunOnGameStack([] { World_SetFreeWaitNs(1000000000); });
    EXPECT_EQ(CountOf(log.text(), "audio: sounds still play 1 s after"), 1u);
    EXPECT_EQ(w->pendingMusic, 0);
}

TEST_F(Scenes, ASceneStartSavesTheSixtyRequestPointersIntoTheSoundArray) {
    sGameRecord.objList.numSounds = 3;
    // Slot 2 gets a marker address as the last of three entries in use. Request pointers are
    // stored from index 3 on, each at its own index, so the first three requests are not in the
    // array.
    sGameRecord.objList.sounds[2] = reinterpret_cast<void*>(uintptr_t(0x80001230u));
    StartScene();
    EXPECT_EQ(sGameRecord.objList.numSounds, 60);
    EXPECT_EQ(sGameRecord.objList.sounds[2].addr, 0x80001230u) << "kept below the count";
    EXPECT_EQ(sGameRecord.objList.sounds[3].addr, w->reqs[3].addr);
    EXPECT_EQ(sGameRecord.objList.sounds[59].addr, w->reqs[59].addr);
}

}  // namespace
