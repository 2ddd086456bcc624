// Bomb tag (the bomb's passes, fuse, explosion and warnings on a race clock
// set by hand) and the team flag game (pick-ups, scoring, messages).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/ui.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/race/rules_kit.h"

namespace {
// Nanoseconds in a second. Clock readings, fuses and driver timers below share this unit, so
// 7'900'000'000 is 7.9 s.
constexpr u64 kS = 1'000'000'000ull;

// Common ground for the bomb and flag tests: game type 3 and a zeroed Ui, so that interface calls
// can run and be read back from the trace. The derived fixtures choose the subtype and create
// their objects after this SetUp.
class Modes : public RulesScene {
protected:
    void SetUp() override {
        RulesScene::SetUp();
        gRaceSetupGameType = 3;
        // An empty UI: element calls are noted, none is found.
        void* ui = nullptr;
        OnGame([&] { ui = Mem_Alloc(sizeof(Ui)); });
        // The block is zeroed before gUi points to it, so game code never sees it uninitialised.
        std::memset(ui, 0, sizeof(Ui));
        gUi = static_cast<Ui*>(ui);
    }
    void TearDown() override {
        // Cleared before the base teardown, so that no code run there can reach this test's Ui
        // through the global.
        gUi = nullptr;
        RulesScene::TearDown();
    }
    // Returns a zeroed track object from the game's own allocator, for the create functions to
    // attach their data to.
    TrackObject* object() {
        TrackObject* o = nullptr;
        OnGame([&] { o = static_cast<TrackObject*>(Mem_Alloc(sizeof(TrackObject))); });
        std::memset(o, 0, sizeof *o);
        return o;
    }
    // Runs fn and returns only the calls it caused, since the trace is emptied first. Setup calls
    // made earlier never show up in the result.
    static std::string run(const std::function<void()>& fn) {
        CallTrace_Clear();
        OnGame(fn);
        return CallTrace_Text();
    }
};

// Cars 0 to 3 are human with pads of the same number, and cars 4 to 8 are computer cars. Tests
// pick a holder by index to choose whether messages for humans are due.
class Bomb : public Modes {
protected:
    BombData* bomb = nullptr;
    Car* cars[9] = {};
    void SetUp() override {
        Modes::SetUp();
        gRaceSetupSubType = 1;
        OnGame([&] { bomb = Timer_Create(object()); });
        for (s32 i = 0; i < 9; i++) cars[i] = boxCar(i, f32(10 * i), 0, i < 4 ? i : -1);
        // These counts are set by hand and must match the loop above: 4 humans and 5 computers
        // make 9 cars.
        race->carsInPlay = 9;
        race->humansInPlay = 4;
        race->computersInPlay = 5;
    }
    // The subclock that a pass sets back to zero. The fuse is measured against it, so it reads as
    // the time the present holder has had the bomb.
    static u64 now() { return sGameRecord.subClocks[1].total; }
};

TEST_F(Bomb, ANewBombHasNoHolderAndATwentySecondFuse) {
    EXPECT_EQ(gBombData.get(), bomb);
    EXPECT_EQ(bomb->holder.get(), nullptr);
    EXPECT_EQ(bomb->fuse, 20 * kS);
    // 255 matches none of the car indexes 0 to 8, so it stands for nobody announced yet.
    EXPECT_EQ(bomb->lastAnnounced, 255);
    EXPECT_EQ(bomb->passes, 0);
}

TEST_F(Bomb, APassPaysTheOldHolderForTheWholeSecondsHeld) {
    bomb->holder = cars[1];
    setNow(7'900'000'000ull);
    run([&] { Tag_PassTo(cars[2]); });
    // Only whole seconds pay: 7.9 s counts as 7, at 3 points each, which gives 21.
    EXPECT_EQ(cars[1]->score, 21);
    EXPECT_EQ(bomb->holder.get(), cars[2]);
    EXPECT_EQ(bomb->previous.get(), cars[1]);
    EXPECT_EQ(now(), 0u);   // the clock restarts at every pass
    EXPECT_EQ(bomb->passes, 1);
}

// A pass adds 10 s less one for each earlier pass, but at least 1 s: after 3 passes 30 s becomes
// 37 s, and after 9 or 11 it becomes 31 s. The result is capped at 45 s, so 35.5 s plus 10 s ends
// at 45 s.
TEST_F(Bomb, EachPassAddsFewerSecondsDownToOne) {
    struct Case {
        s32 passes;
        u64 fuseBefore;
        u64 fuseAfter;
    } cases[] = {{0, 30 * kS, 40 * kS}, {3, 30 * kS, 37 * kS}, {4, 30 * kS, 36 * kS}, {8, 30 * kS, 32 * kS},
                 {9, 30 * kS, 31 * kS}, {11, 30 * kS, 31 * kS}, {0, 35 * kS, 45 * kS},
                 {0, 35'500'000'000ull, 45 * kS}, {0, 34 * kS, 44 * kS}};
    for (const Case& c : cases) {
        bomb->holder = cars[0];
        bomb->passes = c.passes;
        bomb->fuse = c.fuseBefore;
        // With no time elapsed, the fuse before the pass is also the time left, so the difference
        // is purely the extension.
        setNow(0);
        run([&] { Tag_PassTo(cars[1]); });
        EXPECT_EQ(bomb->fuse, c.fuseAfter) << c.passes << " " << c.fuseBefore;
        EXPECT_EQ(bomb->passes, c.passes + 1);
    }
}

// The message is due when less than 6 s remain. It has to be judged on the old fuse, because the
// extension would lift 5.5 s well above the limit. Both cars are computer cars, so the call does
// not depend on a human being involved.
TEST_F(Bomb, AShortFuseIsCalledOutBeforeItIsExtended) {
    struct Case {
        u64 left;
        bool said;
    } cases[] = {{5'500'000'000ull, true}, {5'999'999'999ull, true}, {6 * kS, false}};
    for (const Case& c : cases) {
        bomb->holder = cars[5];
        bomb->fuse = c.left;
        setNow(0);
        std::string t = run([&] { Tag_PassTo(cars[6]); });
        EXPECT_EQ(CountOf(t, "Msg_Queue:110"), c.said ? 1u : 0u) << c.left << t;
    }
}

// Passing to nullptr makes the game pick a holder itself and start a new fuse. The length is 12 s
// plus 2 s for each car below eight, held between 12 s and 22 s: five cars give 18 s, nine give 12
// s and two give 22 s. With two cars nobody is picked.
TEST_F(Bomb, AFreshFuseIsShorterTheFewerCarsRemain) {
    struct Case {
        s32 inPlay;
        bool holder;
        u64 fuse;
    } cases[] = {{2, false, 22 * kS}, {3, true, 22 * kS}, {4, true, 20 * kS}, {5, true, 18 * kS}, {6, true, 16 * kS},
                 {7, true, 14 * kS}, {8, true, 12 * kS}, {9, true, 12 * kS}};
    for (const Case& c : cases) {
        bomb->holder = nullptr;
        // A value that no case expects, so a fuse that was not renewed would fail the check.
        bomb->fuse = 1;
        race->carsInPlay = c.inPlay;
        run([&] { Tag_PassTo(nullptr); });
        EXPECT_EQ(bomb->holder.get() != nullptr, c.holder) << c.inPlay;
        EXPECT_EQ(bomb->fuse, c.fuse) << c.inPlay;
    }
    // Outside the race itself the fuse is left as it is.
    sGameRecord.mode = 27;
    bomb->holder = nullptr;
    // Nine cars are in play here, which would give a fresh fuse of 12 s. Finding 20 s afterwards
    // shows that it was not renewed, though a holder is still picked.
    bomb->fuse = 20 * kS;
    run([&] { Tag_PassTo(nullptr); });
    EXPECT_EQ(bomb->fuse, 20 * kS);
    EXPECT_TRUE(bomb->holder);
}

TEST_F(Bomb, WithTwoCarsTheBombNeverExplodes) {
    race->carsInPlay = 2;
    run([&] { Tag_PassTo(nullptr); });
    EXPECT_EQ(bomb->holder.get(), nullptr);
    // 60 s is far beyond the 22 s fuse that two cars get, so it is the missing holder that
    // prevents the explosion.
    setNow(60 * kS);
    run([&] { Tag_Update(); });
    for (Car* c : cars) EXPECT_EQ(c->health, 100);
}

// The bomb goes off once less than one second remains, not at zero: with a 10 s fuse nothing
// happens at exactly 9 s, but one nanosecond later it explodes.
TEST_F(Bomb, TheHolderExplodesOnceTheFuseHasRunOut) {
    struct Case {
        u64 now;
        bool boom;
    } cases[] = {{9 * kS, false}, {9'000'000'001ull, true}, {12 * kS, true}};
    for (const Case& c : cases) {
        // An earlier case may have blown up car 7, so health, wreck flag and score are put back
        // before each run.
        for (Car* car : cars) car->health = 100, car->wreckPending = 0, car->score = 0;
        bomb->holder = cars[7];   // a computer car
        bomb->fuse = 10 * kS;
        bomb->passes = 4;
        setNow(c.now);
        run([&] { Tag_Update(); });
        EXPECT_EQ(cars[7]->health == 0, c.boom) << c.now;
        if (!c.boom) continue;
        EXPECT_EQ(cars[7]->wreckPending, 1);
        // The score is 30 whether the bomb went off after 9 s or 12 s, so it does not follow the
        // time held as the pay for a pass does.
        EXPECT_EQ(cars[7]->score, 30);
        EXPECT_EQ(bomb->passes, 0);
        // The explosion also hands the bomb on: another car holds it, car 7 becomes the previous
        // holder, and pass count, fuse and clock all start afresh.
        EXPECT_NE(bomb->holder.get(), cars[7]);
        EXPECT_EQ(bomb->previous.get(), cars[7]);
        EXPECT_EQ(bomb->fuse, 12 * kS);
        EXPECT_EQ(now(), 0u);
    }
}

// The round is over when one human is left without computers, or when no human is left at all. The
// fuse ran out 4 s ago and carsInPlay still says 9, so only these two counts can stop the
// explosion.
TEST_F(Bomb, NothingRunsOnceTheRoundIsOver) {
    bomb->holder = cars[7];
    bomb->fuse = 1 * kS;
    setNow(5 * kS);
    race->humansInPlay = 1;
    race->computersInPlay = 0;
    run([&] { Tag_Update(); });
    EXPECT_EQ(cars[7]->health, 100);
    race->humansInPlay = 0;
    race->computersInPlay = 3;
    run([&] { Tag_Update(); });
    EXPECT_EQ(cars[7]->health, 100);
}

// With a 20 s fuse, 10 s on the clock leaves 10 s and 15 s leaves 5 s. Each warning comes on the
// first update at its mark, and the later steps stay silent because its flag is set.
TEST_F(Bomb, AHumanHolderIsWarnedOncePerHolding) {
    bomb->holder = cars[1];
    bomb->fuse = 20 * kS;
    struct Step {
        u64 now;
        const char* said;
    } steps[] = {{9 * kS, ""}, {10 * kS, "Announcer_QueueRandom:105,116"}, {11 * kS, ""},
                 {15 * kS, "Msg_Queue:111"}, {16 * kS, ""}};
    for (const Step& s : steps) {
        setNow(s.now);
        std::string t = run([&] { Tag_Update(); });
        if (*s.said) EXPECT_EQ(t, s.said) << s.now;
        else EXPECT_EQ(t, "") << s.now;
    }
    // A computer holder hears nothing.
    bomb->holder = cars[6];
    // Clearing both flags makes the warnings available again. With 4 s left a human would be due
    // both, so the silence comes from the holder being a computer car.
    bomb->tenSecondWarning = bomb->fiveSecondWarning = 0;
    setNow(16 * kS);
    EXPECT_EQ(run([&] { Tag_Update(); }), "");
}

TEST_F(Bomb, AHumanWhoGetsTheBombIsToldOnItsPad) {
    bomb->holder = cars[0];
    std::string t = run([&] { Tag_PassTo(cars[2]); });
    EXPECT_EQ(CountOf(t, "Msg_Queue:108"), 1u) << t;
    EXPECT_EQ(bomb->lastAnnounced, 2);
    t = run([&] { Tag_PassTo(cars[6]); });
    // The prefix 10 covers messages 100 to 109, so the human's 108 is ruled out. The car is still
    // recorded as the last one announced.
    EXPECT_EQ(CountOf(t, "Msg_Queue:10"), 0u) << t;
    EXPECT_EQ(bomb->lastAnnounced, 6);
}

// The pass sets the clock back from 4 s to 0, so each driver's timer must drop by the same 4 s: 7
// s becomes 3 s, while 2 s stops at 0 instead of going below it.
TEST_F(Bomb, TheClockRestartMovesEachDriversTimerBackOnce) {
    AiController* ai[2] = {};
    OnGame([&] {
        ai[0] = static_cast<AiController*>(Mem_Alloc(sizeof(AiController)));
        ai[1] = static_cast<AiController*>(Mem_Alloc(sizeof(AiController)));
    });
    std::memset(ai[0], 0, sizeof(AiController));
    std::memset(ai[1], 0, sizeof(AiController));
    ai[0]->timer = 7 * kS;
    ai[1]->timer = 2 * kS;
    cars[4]->driver = ai[0];
    // If the timer were lowered once per car instead of once per driver, this shared one would end
    // at 0 and not at 3 s.
    cars[5]->driver = ai[0];   // shared: lowered once
    cars[6]->driver = ai[1];
    bomb->holder = cars[0];
    setNow(4 * kS);
    run([&] { Tag_PassTo(cars[1]); });
    EXPECT_EQ(ai[0]->timer, 3 * kS);
    EXPECT_EQ(ai[1]->timer, 0u);
}

// Only car 3 is not wrecked, so leaving it out leaves no candidate. The result is then null and
// the random seed stays untouched, which keeps later draws the same.
TEST_F(Bomb, APickFromNobodyDrawsNothing) {
    for (Car* c : cars) c->wrecked = 1;
    cars[3]->wrecked = 0;
    gRandSeed = 77;
    Car* got = cars[0];
    OnGame([&] { got = Car_PickRandomOther(cars[3]); });
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(s32(gRandSeed), 77);
    // Passing nullptr leaves nobody out, so the one remaining car is found.
    OnGame([&] { got = Car_PickRandomOther(nullptr); });
    EXPECT_EQ(got, cars[3]);
}

// ---- team flags ----
class Flags : public Modes {
protected:
    FlagData* flag1 = nullptr;   // team 1's flag
    FlagData* flag0 = nullptr;
    TeamRecord* base1 = nullptr;
    TeamRecord* base0 = nullptr;
    // Kept because Flag_Update takes the track object, while the pick-up and reset calls take the
    // flag data.
    TrackObject* flagObj1 = nullptr;
    TrackObject* flagObj0 = nullptr;
    Car* team1[2] = {};
    Car* team0[2] = {};
    Car* outsider = nullptr;
    void SetUp() override {
        Modes::SetUp();
        gRaceSetupSubType = 2;
        gRaceSetupTrack = 0;
        gRaceSetupPlayers = 4;
        flagObj1 = object();
        flagObj0 = object();
        OnGame([&] {
            // Team 1's flag and base end up in slot 0 of the global arrays and team 0's in slot 1,
            // so a slot number is not a team number.
            flag1 = Obj_CreateWithBasis(flagObj1, 1);
            flag0 = Obj_CreateWithBasis(flagObj0, 0);
            base1 = TeamBase_Create(object(), 1);
            base0 = TeamBase_Create(object(), 0);
        });
        // The cars are parked around x = 100, far from the flags at 20 and the bases at 30 on
        // either side, so a car takes part only once a test moves it.
        team1[0] = boxCar(0, 100, 100, 0);
        team1[1] = boxCar(1, 100, 110, 1);
        team0[0] = boxCar(2, 100, 120, 2);
        team0[1] = boxCar(3, 100, 130);
        outsider = boxCar(4, 100, 140);
        // Membership is set by hand. The outsider is in neither list, which makes it the car that
        // must not be able to take a flag.
        base1->members[0] = team1[0], base1->members[1] = team1[1];
        base0->members[0] = team0[0], base0->members[1] = team0[1];
    }
    // Uses only x and z of the point, giving the same spot for both coordinate pairs of move.
    static void at(Car* car, const Vec3f& p) { RulesScene::move(car, p.x, p.z, p.x, p.z); }
};

TEST_F(Flags, FlagsAndBasesStandWhereTheTrackPutsThem) {
    // CartRulesData: track 0's flags at (+-20, 0, 0) for teams 0 and 1, bases at +-30.
    EXPECT_EQ(gFlagData[0].get(), flag1);
    EXPECT_EQ(gTeamRecord[1].get(), base0);
    EXPECT_EQ(flag0->pos.x, -20.0f);
    EXPECT_EQ(flag1->pos.x, 20.0f);
    EXPECT_EQ(base1->base.x, 30.0f);
    EXPECT_EQ(flag1->radius, 1.5f);
    EXPECT_EQ(base1->radius, 3.0f);
    EXPECT_FLOAT_EQ(flag1->rows[1].y, 2.0f);
    EXPECT_EQ(flag1->byte48, 60);
}

// Element 308 at height 20 belongs to a carrier from team 1, and 309 at height 200 to one from
// team 0. With two players x is 28; with four it is 125 for pads 0 and 2, and 170 for pad 1 and
// the computer car.
TEST_F(Flags, TheCarrierIndicatorSitsByPlayersAndPad) {
    struct Case {
        s32 players;
        s32 taker;   // 0, 1 team 1 (pads 0, 1); 2 team 0 (pad 2); 3 team 0 (computer)
        const char* pos;
    } cases[] = {{2, 0, "Ui_SetElementPos:308,28,20"},  {4, 0, "Ui_SetElementPos:308,125,20"},
                 {4, 1, "Ui_SetElementPos:308,170,20"}, {2, 2, "Ui_SetElementPos:309,28,200"},
                 {4, 2, "Ui_SetElementPos:309,125,200"}, {4, 3, "Ui_SetElementPos:309,170,200"}};
    for (const Case& c : cases) {
        gRaceSetupPlayers = c.players;
        Car* car = c.taker < 2 ? team1[c.taker] : team0[c.taker - 2];
        // A car takes the other team's flag, so team 1's takers are sent to flag0.
        FlagData* f = c.taker < 2 ? flag0 : flag1;
        // Frees the flag from the previous case's carrier, since a carried flag cannot be taken.
        OnGame([&] { Flag_ResetToBase(f); });
        at(car, f->pos);
        std::string t = run([&] { Team_CheckFlagPickup(f); });
        EXPECT_EQ(f->carrier.get(), car) << c.players << c.taker;
        EXPECT_NE(t.find(c.pos), std::string::npos) << t;
        at(car, {100, 0, 100});
    }
}

// Both team 1 cars are accepted in the same check and the second overwrites the first. The
// indicator is therefore positioned twice but added once. The outsider and the flag's own team
// stand there too and are passed over.
TEST_F(Flags, TheLaterOfTwoTakersCarriesAndTheIndicatorIsAddedOnce) {
    at(team1[0], flag0->pos);
    at(team1[1], flag0->pos);
    at(outsider, flag0->pos);
    at(team0[0], flag0->pos);   // its own flag: not taken
    std::string t = run([&] { Team_CheckFlagPickup(flag0); });
    EXPECT_EQ(flag0->carrier.get(), team1[1]);
    EXPECT_EQ(flag0->carried, 1);
    EXPECT_EQ(CountOf(t, "Ui_AddElement:308"), 1u) << t;
    EXPECT_EQ(CountOf(t, "Ui_SetElementPos:308"), 2u) << t;
    // Carried: nobody else takes it.
    t = run([&] { Team_CheckFlagPickup(flag0); });
    EXPECT_EQ(t, "");
}

TEST_F(Flags, AFlagBroughtHomeScoresAndTheBannerComesDown) {
    // Sets the carried state directly, without a pick-up, so the trace holds no earlier calls for
    // the indicator.
    flag0->carried = 1;
    flag0->carrier = team1[0];
    // The wrong base, a car without the flag: nothing.
    at(team1[0], base0->base);
    run([&] { Team_CheckBaseZone(base0); });
    at(team1[1], base1->base);
    run([&] { Team_CheckBaseZone(base1); });
    // A score needs both conditions at once: the carrier was at the other team's base, and the car
    // at the right base had no flag.
    EXPECT_EQ(base1->score, 0);
    setNow(10 * kS);
    at(team1[0], base1->base);
    std::string t = run([&] { Team_CheckBaseZone(base1); });
    EXPECT_EQ(team1[0]->score, 1);
    // The delivery is worth 1 to the car but 10 to its team's base.
    EXPECT_EQ(base1->score, 10);
    EXPECT_EQ(flag0->carried, 0);
    EXPECT_EQ(flag0->carrier.get(), nullptr);
    EXPECT_EQ(flag0->pos.x, -20.0f);
    EXPECT_EQ(CountOf(t, "Ui_AddElement:310"), 1u) << t;
    EXPECT_EQ(CountOf(t, "Ui_SetElementPos:308,143,20"), 1u) << t;
    // The banner expires 3 s after the score at 10 s. At exactly 13 s it still stands, and one
    // nanosecond later the carrier indicator and the banner are both removed.
    EXPECT_EQ(gTeamBannerTimers[0], 13 * kS);
    setNow(13 * kS);
    EXPECT_EQ(run([&] { Flag_Update(flagObj0); }), "");
    setNow(13 * kS + 1);
    t = run([&] { Flag_Update(flagObj0); });
    EXPECT_EQ(t, "Ui_RemoveElement:308 Ui_RemoveElement:310");
    EXPECT_EQ(gTeamBannerTimers[0], 0u);
}

// The first message comes on the update that finds the flag carried, the later one only once more
// than the delay has passed since it was seen free: 4 s for flag1, 5 s for flag0. The second round
// repeats everything to show that both are available again.
TEST_F(Flags, CarryMessagesAreGivenOncePerCarryAndRearmedAtHome) {
    struct Case {
        FlagData* flag;
        TrackObject* obj;
        Car* carrier;
        const char *first, *later;
        u64 delay;
    } cases[] = {{flag1, flagObj1, team0[0], "Msg_Queue:128", "Msg_Queue:124", 4 * kS},
                 {flag0, flagObj0, team1[0], "Msg_Queue:129", "Msg_Queue:123", 5 * kS}};
    for (const Case& c : cases) {
        for (s32 round = 0; round < 2; round++) {
            setNow(0);
            run([&] { Flag_Update(c.obj); });   // seen free at 0
            c.flag->carried = 1;
            c.flag->carrier = c.carrier;
            EXPECT_EQ(run([&] { Flag_Update(c.obj); }), c.first);
            EXPECT_EQ(run([&] { Flag_Update(c.obj); }), "");
            setNow(c.delay);
            EXPECT_EQ(run([&] { Flag_Update(c.obj); }), "");
            setNow(c.delay + 1);
            EXPECT_EQ(run([&] { Flag_Update(c.obj); }), c.later);
            EXPECT_EQ(run([&] { Flag_Update(c.obj); }), "");
            // Both flags ride on their carrier.
            EXPECT_FLOAT_EQ(c.flag->pos.z, c.carrier->rb.body.state.pos.z);
            EXPECT_FLOAT_EQ(c.flag->pos.y, 1.5f);
            // Returning the flag frees it for the next round, whose first update must see it
            // uncarried for the messages to be given again.
            OnGame([&] { Flag_ResetToBase(c.flag); });
        }
    }
}

// The outsider sits in the third slot. With four players only the first two slots are searched, so
// it is not found; with two players the third slot counts as well.
TEST_F(Flags, MembersAreTheFirstTwoOrWithTwoPlayersThree) {
    base1->members[2] = outsider;
    u8 in = 1;
    OnGame([&] { in = Obj_HasValue(base1, outsider); });
    EXPECT_EQ(in, 0);
    gRaceSetupPlayers = 2;
    OnGame([&] { in = Obj_HasValue(base1, outsider); });
    EXPECT_EQ(in, 1);
    OnGame([&] { in = Obj_HasValue(base0, outsider); });
    EXPECT_EQ(in, 0);
}

TEST_F(Flags, FreeingClearsTheGlobals) {
    OnGame([&] {
        Flag_Free(flag1);
        TeamBase_Free(base0);
    });
    EXPECT_EQ(gFlagData[0].get(), nullptr);
    // Freeing one flag clears its own slot only, and the other team's flag stays registered.
    EXPECT_EQ(gFlagData[1].get(), flag0);
    EXPECT_EQ(gTeamRecord[1].get(), nullptr);
}
}  // namespace
