// The driver step, the per-slot result arrays, the starting grid and the
// end-of-race results on race records in the game heap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/frontend/save.h"
#include "game/race/grid.h"
#include "game/race/race_start.h"
#include "game/race/results.h"
#include "game/race/slots.h"
#include "game/race/standings.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "port/src/shadow.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"
#include "tests/race/race_kit.h"
#include "tests/race/rules_kit.h"
#include "tools/mkcart/track_objects.h"

namespace {

std::string trace() { return CallTrace_Text(); }

// Shared base of the lap, pot and grid fixtures below: it adds cars that are ready to be driven
// and a sorted score list to the plain race scene. Derived fixtures run this SetUp first and then
// lay their own tables on top.
class Rules : public RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        gRaceSetupMirror = 0;
        // This host array backs the score totals of slots 12 and up, as the slot table test below
        // shows. It is a global, so totals left by an earlier test would otherwise carry over.
        std::memset(gFieldD_80095D04, 0, sizeof gFieldD_80095D04);
    }
    // A car with an upright basis and a control record.
    Car* car(s32 id, s32 pad = -1) {
        // Both the previous and the current body state get the identity basis, so code that reads
        // either one finds unit axes. The default pad of -1 stands for a car that no controller
        // drives.
        Car* c = addCar(id, pad);
        for (BodyState* b : {&c->rb.body.prev, &c->rb.body.state}) {
            b->rot[0] = {1, 0, 0};
            b->rot[1] = {0, 1, 0};
            b->rot[2] = {0, 0, 1};
        }
        // The record is allocated inside OnGame like the game's other blocks, then zeroed by hand:
        // the tests rely on the read latch starting at 0, and a fresh heap block gives no such
        // promise.
        CarInput* in = nullptr;
        OnGame([&] { in = static_cast<CarInput*>(Mem_Alloc(sizeof(CarInput))); });
        std::memset(in, 0, sizeof *in);
        c->input = in;
        return c;
    }
    // Call this after the cars are added and their scores set, and before the pot, bonus or tally
    // functions run.
    void scoreList() {
        OnGame([&] { List_BuildSorted(&race->scoreList); });
    }
};

// ---- the driver step

TEST_F(Rules, TheDriverStepPicksThePadTheComputerOrNothingByModeAndDriver) {
    // The driver is chosen by mode and the car's computer value together. Mode 25 gives the car to
    // the computer whatever the value; 26 reads the pad for value 0; 28 splits pad and computer by
    // 0 and 1; 29 steps value 1 alone. A value of 2 is driven in mode 25 and nowhere else in the
    // table.
    struct Row {
        s16 mode;
        s32 computer;
        const char* want;  // "pad", "ai" or "-"
    } rows[] = {
        {25, 0, "ai"}, {25, 1, "ai"}, {25, 2, "ai"},
        {26, 0, "pad"}, {26, 1, "-"}, {26, 2, "-"},
        {28, 0, "pad"}, {28, 1, "ai"}, {28, 2, "-"},
        {29, 0, "-"}, {29, 1, "ai"}, {29, 2, "-"},
    };
    Car* c = car(5, 0);
    // The block's contents are left unset because the test depends only on the pointer being
    // there. The computer's step shows up as a line in the call trace, with the car id 5 as its
    // argument.
    u8* driver = nullptr;
    OnGame([&] { driver = static_cast<u8*>(Mem_Alloc(64)); });
    c->driver = driver;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " computer " << r.computer);
        sGameRecord.mode = r.mode;
        c->computer = r.computer;
        // A latch left set from the frame before and a stale steer: only a
        // pad read that cleared the latch first replaces the steer.
        c->input->read = 1;
        // 99 is a marker that a centred stick cannot produce, so any other value afterwards proves
        // that the pad was read.
        c->input->steer = 99;
        gControllersLatched[0].stickX = 0;
        CallTrace_Clear();
        OnGame([&] { Car_UpdateDriver(c); });
        bool ai = trace() == "Ai_UpdateDriver(5)";
        bool pad = c->input->steer != 99;
        EXPECT_EQ(ai, std::string(r.want) == "ai") << trace();
        EXPECT_EQ(pad, std::string(r.want) == "pad");
        // In the pad and idle cases the trace must be empty, which also catches a computer step
        // taken for some other car.
        if (!ai) EXPECT_EQ(trace(), "");
    }
}

// The car's driver pointer is left unset here, unlike in the test above. Mode 28 would hand a
// computer car to its driver, so the empty trace shows that the pointer is checked before the
// step.
TEST_F(Rules, TheComputerDriverStepsOnlyACarThatHasOne) {
    Car* c = car(3);
    sGameRecord.mode = 28;
    OnGame([&] { Car_UpdateDriver(c); });
    EXPECT_EQ(trace(), "");
}

// Computer value 0 in mode 28 takes the pad branch, but the car was made with pad -1, so there is
// no controller to index. The read latch is 0 from car(), so an already set latch cannot be what
// keeps the steer at 99.
TEST_F(Rules, AHumanCarWithoutAPlayerSlotReadsNoPad) {
    Car* c = car(3);
    c->computer = 0;
    c->input->steer = 99;
    sGameRecord.mode = 28;
    OnGame([&] { Car_UpdateDriver(c); });
    EXPECT_EQ(c->input->steer, 99);
}

TEST_F(Rules, AMirroredRaceNegatesThePadsSteer) {
    Car* c = car(1, 0);
    sGameRecord.mode = 28;
    gControllersLatched[0].type = 1;
    gControllersLatched[0].stickX = 70;
    s16 steer[2];
    // The same stick value of 70 is read twice, first plain and then mirrored. The second read
    // gets through because the driver step clears the latch that the first one set.
    for (u8 m : {0, 1}) {
        gRaceSetupMirror = m;
        OnGame([&] { Car_UpdateDriver(c); });
        steer[m] = c->input->steer;
    }
    // The latched controllers are globals, so the stick is centred again before the checks and
    // cannot steer a car in a later test.
    gControllersLatched[0].stickX = 0;
    EXPECT_GT(steer[0], 0);
    EXPECT_EQ(steer[1], -steer[0]);
}

// The counterpart of the driver step test: called directly, the input function respects a set
// latch and leaves the steer alone. Clearing the latch is the caller's job, so code that calls
// this by itself gets one read per clear.
TEST_F(Rules, ApplyInputReadsThePadWithoutClearingTheLatch) {
    Car* c = car(1, 0);
    c->input->read = 1;
    c->input->steer = 99;
    OnGame([&] { Driver_ApplyInput(c); });
    EXPECT_EQ(c->input->steer, 99);
    c->input->read = 0;
    OnGame([&] { Driver_ApplyInput(c); });
    EXPECT_NE(c->input->steer, 99);
}

// ---- per-slot arrays

TEST_F(Rules, EachSlotLandsInTheGameArrayThatHoldsItOrInTheHostHalf) {
    // The three arrays change over at different slots: scores after 11, round scores after 7 and
    // times after 10. The host index is the slot less the first host slot, so slot 24 gives 24 -
    // 12 = 12 for the score, 24 - 8 = 16 for the round and 24 - 11 = 13 for the times. Slots
    // outside 0 to 24 give null, which callers must expect.
    struct Row {
        s32 slot;
        void* score;
        void* round;
        void* times;
    } rows[] = {
        {0, &gSlotScoreTotal[0], &gSlotRoundScore[0][0], &gSlotTimes[0][0]},
        {7, &gSlotScoreTotal[7], &gSlotRoundScore[7][0], &gSlotTimes[7][0]},
        {8, &gSlotScoreTotal[8], &gFieldD_80095D94[0][0], &gSlotTimes[8][0]},
        {10, &gSlotScoreTotal[10], &gFieldD_80095D94[2][0], &gSlotTimes[10][0]},
        {11, &gSlotScoreTotal[11], &gFieldD_80095D94[3][0], &gFieldD_80095E28[0][0]},
        {12, &gFieldD_80095D04[0], &gFieldD_80095D94[4][0], &gFieldD_80095E28[1][0]},
        {24, &gFieldD_80095D04[12], &gFieldD_80095D94[16][0], &gFieldD_80095E28[13][0]},
        {25, nullptr, nullptr, nullptr},
        {-1, nullptr, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        EXPECT_EQ(static_cast<void*>(Slot_ScoreTotal(r.slot)), r.score);
        EXPECT_EQ(static_cast<void*>(Slot_RoundScore(r.slot)), r.round);
        EXPECT_EQ(static_cast<void*>(Slot_Times(r.slot)), r.times);
    }
    // The game arrays end where the next table starts.
    EXPECT_EQ(GameAddr::gSlotRoundScore + sizeof gSlotRoundScore, GameAddr::gSlotWreckPlace);
    EXPECT_LE(GameAddr::gSlotTimes + sizeof gSlotTimes, GameAddr::gLapsPerTrack);
    // 40 bytes is one more slot's row of five 8-byte times. Its end would pass the start of the
    // laps table, which is why slot 11's times have to live in the host array.
    EXPECT_GT(GameAddr::gSlotTimes + sizeof gSlotTimes + 40, GameAddr::gLapsPerTrack);
}

TEST_F(Rules, ATallyOfTwelveCircuitCarsLeavesTheNextTablesByteForByte) {
    for (s32 i = 0; i < 12; i++) {
        Car* c = car(i);
        c->score = 10 * i;
        // Lap times differ by car, so a row written to the wrong slot shows: car i totals 3 *
        // (1000 + i), which is 3030 for slot 10 and 3033 for slot 11. The scores, 10 apart, keep
        // the tie step out of this test.
        c->laps[0] = c->laps[1] = c->laps[2] = 1000 + u64(i);
        c->bestTime = 999;
        c->health = 50;
    }
    scoreList();
    for (s32 s = 0; s < kSlotCount; s++) *Slot_ScoreTotal(s) = -1;
    std::vector<u8> wreck(48), laps(48);
    std::memcpy(wreck.data(), &gSlotWreckPlace, 48);
    // The lap count must be planted before the snapshot is taken. Done afterwards, this write
    // itself would make the comparison below fail.
    Port_Wr32(&gLapsPerTrack[4], 3);
    std::memcpy(laps.data(), &gLapsPerTrack, 48);
    OnGame([] { Results_TallyStandings(); });
    EXPECT_EQ(std::memcmp(wreck.data(), &gSlotWreckPlace, 48), 0);
    EXPECT_EQ(std::memcmp(laps.data(), &gLapsPerTrack, 48), 0);
    EXPECT_EQ(gFieldD_80095E28[0][4], 3033u) << "slot 11's race time in the host half";
    EXPECT_EQ(gSlotTimes[10][4], 3030u);
}

// ---- lap completion

class Laps : public Rules {
protected:
    void SetUp() override {
        Rules::SetUp();
        // Entries of the laps table are 4 bytes wide, so these set three laps for tracks 8 and 4.
        // They are planted in the cart's big-endian order, as is the near-miss margin of 0.5e9,
        // half a second in the nanoseconds that the race times use.
        PlantBE32(GameAddr::gLapsPerTrack + 4 * 8, 3);
        PlantBE32(GameAddr::gLapsPerTrack + 4 * 4, 3);
        PlantBEDouble(GameAddr::kNearMissMargin, 0.5e9);
        human = car(0, 0);
        scoreList();
        gNewRecordsPending = 0;
        gCarUnlocked = 0;
        gUnlockedCarIndex = -1;
    }
    // Plays the human's last lap on a track with a chosen race time. The computer flag is put back
    // to 0 first because a finish hands the car over, and a second call would otherwise count as a
    // computer car's lap. The trace is cleared so that message counts cover this finish alone.
    void finish(s32 track, u64 total) {
        gRaceSetupTrack = track;
        human->computer = 0;
        human->lapsDone = 3;
        human->laps[0] = human->laps[1] = total / 3;
        // The last lap takes what the division drops, so the three laps add up to the exact total.
        // For a total of 1 the laps are 0, 0 and 1.
        human->laps[2] = total - 2 * (total / 3);
        CallTrace_Clear();
        OnGame([&] { Race_OnLapCompleted(human); });
    }
    Car* human = nullptr;
};

TEST_F(Laps, AHumansSecondLapOfThreeScoresAndCountsButDoesNotFinish) {
    human->lapsDone = 2;
    OnGame([&] { Race_OnLapCompleted(human); });
    EXPECT_EQ(human->score, 10);
    EXPECT_EQ(race->humanLaps, 1);
    EXPECT_EQ(human->computer, 0);
}

TEST_F(Laps, AComputerCarsLapScoresOnly) {
    Car* cpu = car(4);
    // Three laps is the full race, yet a computer car gets just the 10 points for the lap: the
    // human lap counter stays put, as it would not for the human in the test above.
    cpu->lapsDone = 3;
    OnGame([&] { Race_OnLapCompleted(cpu); });
    EXPECT_EQ(cpu->score, 10);
    EXPECT_EQ(race->humanLaps, 0);
}

TEST_F(Laps, ATrackEightRecordUnlocksCarZeroOnce) {
    // The saved best is 300 s, so the runs of 200 s and then 100 s both beat it. What differs on
    // the second run is the bonus car flag, already set by the first, and that flag is what stops
    // another unlock.
    Port_Wr64(&gSaveBlock.tracks[8].bestRace, 300'000'000'000ull);
    gSaveBlock.bonusCarFlags[0] = 0;
    finish(8, 200'000'000'000ull);
    EXPECT_EQ(gNewRecords[8].bestRace, 200'000'000'000ull);
    EXPECT_EQ(gNewRecordsPending, 1);
    EXPECT_EQ(gNameEntryPlayer, 0);
    EXPECT_EQ(gSaveBlock.bonusCarFlags[0], 1);
    EXPECT_EQ(gCarUnlocked, 1);
    EXPECT_EQ(gUnlockedCarIndex, 0);
    EXPECT_EQ(human->computer, 1) << "the computer drives a finished car";
    EXPECT_EQ(camera(0)->mode, kCamModeOrbit);
    // The unlock results are reset by hand between the two runs; left as they were, the second
    // run's checks would see the first run's values.
    gCarUnlocked = 0;
    gUnlockedCarIndex = -1;
    finish(8, 100'000'000'000ull);
    EXPECT_EQ(gCarUnlocked, 0) << "a second record unlocks nothing";
    EXPECT_EQ(gUnlockedCarIndex, -1);
}

TEST_F(Laps, ANearMissQueuesTheMessageAndSetsNoRecord) {
    Port_Wr64(&gSaveBlock.tracks[4].bestRace, 300'000'000'000ull);
    gNewRecords[4].bestRace = 0;
    struct Row {
        // Against a best of 300 s and a margin of 0.5 s, totals of 300.1 and 300.499 s are near
        // misses. A total of exactly 300.5 s is not, so the limit itself is excluded.
        u64 total;
        bool message;
    } rows[] = {{300'100'000'000ull, true}, {300'499'000'000ull, true}, {300'500'000'000ull, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.total);
        finish(4, r.total);
        EXPECT_EQ(CountOf(trace(), "Msg_Queue:226"), r.message ? 1u : 0u) << trace();
        EXPECT_EQ(gNewRecords[4].bestRace, 0u);
        EXPECT_EQ(gNewRecordsPending, 0);
    }
}

TEST_F(Laps, WithTwoPlayersAFinishSetsNoRecordButHandsTheCarOver) {
    gRaceSetupPlayers = 2;
    Port_Wr64(&gSaveBlock.tracks[4].bestRace, 300'000'000'000ull);
    // A total of 1 ns beats the saved time by any measure, so only the number of players can be
    // what holds the record back.
    finish(4, 1);
    EXPECT_EQ(gNewRecordsPending, 0);
    EXPECT_EQ(human->computer, 1);
}

// ---- the pot, bonuses, ties and the tally

class Pot : public Rules {
protected:
    void SetUp() override {
        Rules::SetUp();
        gRaceSetupTrack = 0;  // an arena
        gRaceSetupRound = 0;
        std::memset(&gSlotRoundScore, 0, sizeof gSlotRoundScore);
        // -1 marks a total that has not been written, across the game array and the host half
        // alike, since the accessor picks the array for each slot.
        for (s32 s = 0; s < kSlotCount; s++) *Slot_ScoreTotal(s) = -1;
    }
};

TEST_F(Pot, ABombTagRoundPaysThePotInTableOrderAndFiftyToTheSeededPick) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 1;
    Car* human = car(0, 0);
    human->health = 0;
    Car* cars[3] = {car(1), car(2), car(3)};
    for (Car* c : cars) c->health = 40;
    scoreList();
    race->computersInPlay = 3;
    race->humansInPlay = 0;
    for (u32 seed = 0; seed < 3; seed++) {
        SCOPED_TRACE(seed);
        for (Car* c : cars) c->score = 0;
        std::memset(&gSlotRoundScore, 0, sizeof gSlotRoundScore);
        race->computersInPlay = 3;
        gRandSeed = seed;
        s32 pick = 0;
        // The pick is predicted by drawing from the same seed and then putting the seed back, so
        // that the award draws the same number. This works as long as the award takes no other
        // random number before its pick.
        OnGame([&] {
            pick = gmor_rand() % 3;
            gRandSeed = seed;
            Race_AwardPot();
        });
        // The pot pays 33 times the number of computer cars still counted, and the count drops by
        // one with each payment: 3 * 33, 2 * 33, then 33. The picked car gets 50 more, and that 50
        // is the part that goes into the round score.
        s32 want[3] = {99, 66, 33};
        want[pick] += 50;
        for (s32 i = 0; i < 3; i++) {
            EXPECT_EQ(cars[i]->score, want[i]);
            // The wrecked human holds slot 0, so the three computer cars sit in slots 1 to 3.
            EXPECT_EQ(gSlotRoundScore[i + 1][0], i == pick ? 50 : 0);
            EXPECT_EQ(gSlotScoreTotal[i + 1], want[i]) << "bomb tag's total is the score";
        }
        EXPECT_EQ(race->computersInPlay, 0);
    }
}

TEST_F(Pot, ThePotNeverPaysBelowZero) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 1;
    Car* cars[3] = {car(1), car(2), car(3)};
    for (Car* c : cars) c->health = 40;
    scoreList();
    race->computersInPlay = 1;  // fewer than the cars still running
    race->humansInPlay = 0;
    OnGame([] { Race_AwardPot(); });
    s32 paid = 0;
    for (Car* c : cars) {
        EXPECT_GE(c->score, 0);
        paid += c->score;
    }
    // With a count of 1 against three running cars, the first payment is 33 and the count is then
    // used up, so the others get 0 instead of a negative share. The sum leaves open which car drew
    // the 50.
    EXPECT_EQ(paid, 33 + 50);
}

TEST_F(Pot, AHumanLeftAtTheEndGetsFifty) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 1;
    gRaceSetupRound = 2;
    Car* human = car(0, 0);
    human->health = 10;
    Car* gone = car(1);
    gone->health = 0;
    scoreList();
    race->computersInPlay = 0;
    race->humansInPlay = 1;
    OnGame([] { Race_AwardPot(); });
    EXPECT_EQ(human->score, 50);
    // The second index is the round, here 2, so the bonus must land in that column and not in the
    // first.
    EXPECT_EQ(gSlotRoundScore[0][2], 50);
    EXPECT_EQ(gone->score, 0);
}

TEST_F(Pot, TheHealthBonusGoesToRunningComputerCarsOnly) {
    gRaceSetupGameType = 0;
    Car* human = car(0, 0);
    human->health = 70;
    Car* running = car(1);
    running->health = 30;
    Car* wrecked = car(2);
    wrecked->health = 20;
    wrecked->wrecked = 1;
    Car* dead = car(3);
    dead->health = 0;
    scoreList();
    OnGame([] { Race_AwardHealthBonus(); });
    EXPECT_EQ(human->score, 0);
    EXPECT_EQ(running->score, 30);
    EXPECT_EQ(wrecked->score, 0);
    EXPECT_EQ(dead->score, 0);
    for (s32 sub : {1, 2}) {
        gRaceSetupGameType = 3;
        gRaceSetupSubType = sub;
        running->score = 0;
        OnGame([] { Race_AwardHealthBonus(); });
        EXPECT_EQ(running->score, 0) << "no health bonus in sub-type " << sub;
    }
}

TEST_F(Pot, TiedComputerCarsMoveAheadOfATiedHumanUntilNoKeysTie) {
    gRaceSetupGameType = 0;
    gRaceSetupTrack = 4;
    Car* a = car(1);
    Car* b = car(2);
    Car* h = car(0, 0);
    // Score and both counters match, so no key can separate the three cars and each point of
    // difference must come from the tie step. The slots follow the order in which the cars were
    // added, which puts the human in slot 2 although its id is 0.
    for (Car* c : {a, b, h}) {
        c->score = 30;
        c->counterC = 5;
        c->counterB = 5;  // the checkpoint points count on a circuit
        c->health = 0;
    }
    scoreList();
    OnGame([] { Results_TallyStandings(); });
    // Pass 1: a ties with b and h (+2), b then ties with h only (+1).
    EXPECT_EQ(a->score, 32);
    EXPECT_EQ(b->score, 31);
    EXPECT_EQ(h->score, 30);
    EXPECT_EQ(gSlotScoreTotal[0], 32);
    EXPECT_EQ(gSlotScoreTotal[1], 31);
    EXPECT_EQ(gSlotScoreTotal[2], 30);
    EXPECT_EQ(gSlotTotal2[0], 5);
    EXPECT_EQ(gSlotTotal3[0], 5);
}

TEST_F(Pot, ARaceWithAMissingLapTimeGetsRaceTimeTenThousand) {
    PlantBE32(GameAddr::gLapsPerTrack + 16, 3);
    gRaceSetupTrack = 4;
    Car* c = car(1);
    c->laps[0] = 5;
    // A lap of 0 counts as missing, so the race time becomes 10000 instead of the sum, 5 + 0 + 7 =
    // 12. The single lap times and the best time are still copied. Car d has a complete set of
    // laps and gets its true sum of 12.
    c->laps[1] = 0;
    c->laps[2] = 7;
    c->bestTime = 5;
    Car* d = car(2);
    d->laps[0] = d->laps[1] = d->laps[2] = 4;
    d->score = 1;
    scoreList();
    OnGame([] { Results_TallyStandings(); });
    EXPECT_EQ(gSlotTimes[0][4], 10000u);
    EXPECT_EQ(gSlotTimes[0][2], 7u);
    EXPECT_EQ(gSlotTimes[0][3], 5u);
    EXPECT_EQ(gSlotTimes[1][4], 12u);
}

TEST_F(Pot, OnAnArenaARunningCarsWreckPlaceIsItsHealthTimesAHundred) {
    Car* c = car(1);
    c->health = 37;
    Car* w = car(2);
    w->health = 0;
    // The 9 stands for a place given when the car was wrecked. The tally must overwrite the entry
    // of a car with health left and leave a wrecked car's entry as it found it.
    gSlotWreckPlace[1] = 9;
    scoreList();
    OnGame([] { Results_TallyStandings(); });
    EXPECT_EQ(gSlotWreckPlace[0], 3700);
    EXPECT_EQ(gSlotWreckPlace[1], 9);
}

TEST_F(Pot, AStoppedCarsEstimateIsFinite) {
    PlantBE32(GameAddr::gLapsPerTrack + 16, 3);
    gRaceSetupTrack = 4;
    straightPath(10);
    Car* c = car(1);
    c->health = 10;
    c->seg = 5;
    c->dir = -1;
    c->lapsDone = 1;
    c->laps[0] = 77;
    // The clock stands at 3 s and the car's raceTime at 1 s, which makes the 2 s already spent in
    // the current lap. The finished first lap keeps its 77, and the estimate for the second is
    // reused for the third.
    setNow(3'000'000'000ull);
    c->raceTime = 1'000'000'000ull;
    OnGame([] { Race_EstimateFinishTimes(); });
    EXPECT_EQ(c->laps[0], 77u);
    // 5 segments of 10 to segment 0 at the floor speed of 1: 50 s, plus 2 s of lap.
    EXPECT_EQ(c->laps[1], 52'000'000'000ull);
    EXPECT_EQ(c->laps[2], c->laps[1]);
    EXPECT_EQ(c->lapsDone, 3);
}

// ---- the grid

class Grid : public Rules {
protected:
    void SetUp() override {
        Rules::SetUp();
        straightPath(40);
        gRaceSetupGameType = 0;
        gCupRaceIndex = 0;
        cupKind(0);
    }
    // Cup 0's one entry on track 4 of this kind.
    void cupKind(s32 kind) {
        // A fresh entry is allocated and put into cup 0 on each call, so a test can call this
        // again after SetUp to change the kind before it places the cars.
        CupEntry* e = nullptr;
        OnGame([&] { e = static_cast<CupEntry*>(Mem_Alloc(sizeof(CupEntry))); });
        *e = {4, kind, 0, 0};
        gCupEntries[0] = e;
        gCupEntryCount[0] = 1;
    }
    // Start lines across the road at these segments (x = 10 s).
    void startLines(std::vector<s32> segs, f32 offsetZ = 0) {
        TriggerLine* l = nullptr;
        u32 n = u32(segs.size());
        // One line more than asked for is allocated and given a different kind. Even an empty list
        // of segments therefore leaves a line in the table, and the search has to tell starts
        // apart by kind, not by count.
        OnGame([&] { l = static_cast<TriggerLine*>(Mem_Alloc(sizeof(TriggerLine) * (n + 1))); });
        std::memset(l, 0, sizeof(TriggerLine) * (n + 1));
        for (u32 i = 0; i < n; i++) {
            l[i].kind = 3;
            l[i].a = {10.0f * f32(segs[i]), 0, 8 + offsetZ};
            l[i].b = {10.0f * f32(segs[i]), 0, -8 + offsetZ};
        }
        l[n].kind = 1;  // a lap sector, never a start
        race->lines = l;
        race->lineCount = s32(n + 1);
    }
    void cars(s32 n) {
        for (s32 i = 0; i < n; i++) car(i);
    }
    void place() {
        OnGame([] { Race_PlaceCarsOnGrid(); });
    }
    // The road runs from z 8 to z -8, 16 wide. Odd places stand 0.3 of the way across, at z 3.2,
    // and even ones 0.7 across, at z -3.2.
    static f32 laneZ(s32 j) { return (j & 1) ? 8 - 16 * 0.3f : 8 - 16 * 0.7f; }
    // i is the car and j its place within its group, which decides the lane; the two differ once
    // there is more than one group. The car stands half a unit from the segment behind it: segment
    // 16 with direction 1 gives x 150.5, segment 24 with direction -1 gives x 249.5. Previous and
    // current state must agree.
    void expectCar(s32 i, s32 seg, s32 dir, s32 j) {
        SCOPED_TRACE(testing::Message() << "car " << i);
        Car* c = race->cars[i];
        EXPECT_EQ(c->seg, seg);
        EXPECT_EQ(c->dir, dir);
        const Vec3f& p = c->rb.body.state.pos;
        EXPECT_NEAR(p.x, 10.0f * f32(seg - dir) + 0.5f * f32(dir), 1e-4);
        EXPECT_NEAR(p.y, 1.0f, 1e-5);
        EXPECT_NEAR(p.z, laneZ(j), 1e-4);
        EXPECT_NEAR(c->rb.body.state.rot[0].x, f32(dir), 1e-5);
        EXPECT_NEAR(c->rb.body.prev.rot[0].x, f32(dir), 1e-5);
        EXPECT_EQ(c->rb.body.prev.pos.x, p.x);
        EXPECT_NEAR(gFieldLastPos[i].x, 10.0f * f32(seg), 1e-4);
    }
};

TEST_F(Grid, OneStartLineEightCarsKindZeroStandBehindTheLineInAlternatingLanes) {
    cars(8);
    startLines({20});
    place();
    // Places are two segments apart and the last car is nearest the line: car 0 stands on segment
    // 20 - 16 = 4 and car 7 on segment 18.
    for (s32 j = 0; j < 8; j++) expectCar(j, 20 + 2 * (j - 8), 1, j);
}

TEST_F(Grid, KindOneReversesTheDirectionAndStandsAheadOfTheLine) {
    cupKind(1);
    cars(8);
    startLines({20});
    place();
    for (s32 j = 0; j < 8; j++) expectCar(j, 20 + 2 * (8 - j), -1, j);
}

TEST_F(Grid, AKindOutsideZeroToThreeCountsAsZero) {
    cupKind(7);
    cars(2);
    startLines({20});
    place();
    expectCar(0, 16, 1, 0);
    expectCar(1, 18, 1, 1);
}

TEST_F(Grid, AStartNearSegmentZeroWrapsToTheEndOfThePath) {
    cars(8);
    startLines({2});
    place();
    expectCar(0, 2 - 16 + 40, 1, 0);
    // Car 7 comes out at 2 - 2 = 0. The segment behind it is then number 39 at x 390, and the road
    // leads from there back to x 0, so half a unit along it is 389.5. The formula in expectCar
    // doesn't cover this seam.
    EXPECT_EQ(race->cars[7]->seg, 0);
    // Its A point lies on the path's last segment.
    EXPECT_NEAR(race->cars[7]->rb.body.state.pos.x, 389.5f, 1e-3);
}

TEST_F(Grid, AMultiplayerRaceOfFiveSplitsTwoAndThreeWithTheHumansLeading) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 3;
    cars(5);
    startLines({20, 30});
    place();
    expectCar(0, 20 - 4, 1, 0);
    expectCar(2, 20 - 2, 1, 1);
    expectCar(1, 30 + 6, -1, 0);
    expectCar(3, 30 + 4, -1, 1);
    expectCar(4, 30 + 2, -1, 2);
}

TEST_F(Grid, AMultiplayerRaceWithOneLineUsesItForBothGroups) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 3;
    cars(4);
    startLines({20});
    place();
    expectCar(0, 16, 1, 0);
    expectCar(1, 24, -1, 0);
}

TEST_F(Grid, AMultiplayerRaceWithoutALinePlacesNothingAndSaysSo) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 3;
    cars(2);
    startLines({});
    // The capture must be alive before the cars are placed in order to catch the message. The lap
    // sector that startLines adds is still in the table and must not serve as a start.
    LogCapture log;
    place();
    EXPECT_EQ(CountOf(log.text(), "race: "), 1u) << log.text();
    EXPECT_EQ(race->cars[0]->rb.body.state.pos.x, 0.0f);
}

TEST_F(Grid, AStartLineFarFromThePathIsSkipped) {
    cars(4);
    startLines({20});
    TriggerLine* far = nullptr;
    OnGame([&] { far = static_cast<TriggerLine*>(Mem_Alloc(sizeof(TriggerLine) * 2)); });
    std::memset(far, 0, sizeof(TriggerLine) * 2);
    // The far line comes first in the table, so taking the first start line without measuring its
    // distance to the path would put the group in the wrong place.
    far[0] = race->lines[0];
    far[0].a.z += 500;
    far[0].b.z += 500;
    far[1] = race->lines[0];
    race->lines = far;
    race->lineCount = 2;
    place();
    for (s32 j = 0; j < 4; j++) expectCar(j, 20 + 2 * (j - 4), 1, j);
}

TEST_F(Grid, ARemainderAboveTwoLeavesTheLastCarsWhereTheyWere) {
    cars(7);
    startLines({10, 20, 30, 38});
    place();
    // Four groups of one; the remainder of three goes nowhere.
    expectCar(0, 8, 1, 0);
    expectCar(1, 22, -1, 0);
    for (s32 i = 4; i < 7; i++) EXPECT_EQ(race->cars[i]->rb.body.state.pos.x, 0.0f) << i;
}

// A group holds as many cars as its two-segment spacing fits in the loop
// (half the segments); one car more would wrap onto the place of the
// group's first car. Up to the count every car stands on its own place as
// laid out; past it no two cars share a place (the car whose place is
// taken gets the other lane).
TEST_F(Grid, NoTwoCarsShareAPlaceWhenTheGroupWrapsRoundTheLoop) {
    struct Row {
        s32 segments, cars;
    } rows[] = {{40, 20}, {40, 21}, {32, 16}, {32, 17}, {32, 24}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cars << " cars on " << r.segments << " segments");
        // Each row starts from a new race record, so the cars, path and lines of the row before
        // are gone and have to be laid out again.
        race = RaceSceneReset();
        gRaceSetupGameType = 0;
        straightPath(r.segments);
        cars(r.cars);
        startLines({20});
        place();
        const s32 fit = r.segments / 2;
        for (s32 j = 0; j < r.cars && j < fit; j++) {
            // The straight road's seam (segment 0 starts from the last
            // segment) moves the car but not its place.
            EXPECT_EQ(race->cars[j]->seg, ((20 + 2 * (j - r.cars)) % r.segments + r.segments) % r.segments) << j;
            EXPECT_NEAR(race->cars[j]->rb.body.state.pos.z, laneZ(j), 1e-4) << j;
        }
        for (s32 i = 0; i < r.cars; i++)
            for (s32 k = i + 1; k < r.cars; k++) {
                Vec3f a = race->cars[i]->rb.body.state.pos, b = race->cars[k]->rb.body.state.pos;
                f32 dx = a.x - b.x, dz = a.z - b.z;
                // The limit of 5 lies below the 6.4 units between the two lanes, so two cars side
                // by side on one segment pass while two in the same lane do not.
                EXPECT_GT(dx * dx + dz * dz, 5.0f * 5.0f) << "cars " << i << " and " << k;
            }
    }
}

TEST_F(Grid, CarsOnOneSpotGetAPositionAndAFiniteHeading) {
    // With 40 equal segments there is no distance between neighbouring midpoints, and normalizing
    // that zero vector would give a heading that is not a number. The heading has to come from the
    // road's cross line instead, which gives +x.
    std::vector<Seg> segs(40, Seg{0, 8, 0, -8});
    setPath(segs);
    cars(2);
    startLines({0});
    place();
    for (s32 i = 0; i < 2; i++) {
        const BodyState& b = race->cars[i]->rb.body.state;
        EXPECT_TRUE(std::isfinite(b.pos.x) && std::isfinite(b.pos.z));
        EXPECT_NEAR(b.rot[0].x, 1.0f, 1e-5) << "forward along the road";
    }
}

TEST_F(Grid, TheTimeTrialPutsItsCarHalfAUnitPastTheLastSegment) {
    gRaceSetupGameType = 2;
    // The path has 40 segments but the main loop ends at 31, so the car must start from the loop's
    // last segment and not the path's. No start lines are set up because the time trial does
    // without them.
    race->nodeCount = 32;  // the main loop of the 40 segments
    cars(1);
    race->cars[0]->dir = -1;
    place();
    const BodyState& b = race->cars[0]->rb.body.state;
    // From the midpoint of segment 31 (x 310) toward that of segment 0.
    EXPECT_NEAR(b.pos.x, 309.5f, 1e-3);
    EXPECT_NEAR(b.pos.y, 1.0f, 1e-5);
    EXPECT_EQ(race->cars[0]->dir, 1);
    EXPECT_NEAR(b.rot[0].x, -1.0f, 1e-5);
}

// ---- the arena grid

constexpr s32 kSpawnPoints = 61400;

class ArenaGrid : public RulesScene {
protected:
    void SetUp() override {
        RulesScene::SetUp();
        race->arena = 1;
        gRaceSetupTrack = 1;
        gRaceSetupGameType = 1, gRaceSetupSubType = 0;
        gRaceSetupPlayers = 1;
    }
    // Point e: at (10 e, 2, -5 e), facing 3 units toward +z from there.
    static CartSpawnPoint point(s32 e) {
        // Each entry gets its own x and z, so a car on the wrong point shows at once. The second
        // vector is the point to look at, which makes the expected facing (0, 0, 1) for them all.
        f32 x = 10.0f * f32(e), z = -5.0f * f32(e);
        return {{x, 2, z}, {x, 2, z + 3}};
    }
    // A checked track whose spawn-point resource holds `points` whole
    // entries and `extra` bytes more.
    void spawnPoints(s32 points, u32 extra = 0) {
        TrackCollisionMesh* m = gridTrack(8, 8, -128, -128, 32);
        ASSERT_TRUE(m);
        Port_Wr32(&m->spawnPointsId, u32(kSpawnPoints));
        std::vector<CartSpawnPoint> list;
        for (s32 e = 0; e < points; e++) list.push_back(point(e));
        // The new resource becomes the last row, and the image is then served up to that row's
        // offset plus the whole entries and the extra bytes. This is how the resource can be made
        // to end in the middle of an entry.
        ASSERT_EQ(Cart_PutSpawnPoints(TestCartImage(), &at, &rows, kSpawnPoints, list), 0);
        serve(rows.back().offset + u32(points) * kSpawnPointBytes + extra);
    }
    void cars(s32 n) {
        for (s32 i = 0; i < n; i++) {
            Car* c = addCar(i);
            for (BodyState* b : {&c->rb.body.prev, &c->rb.body.state}) {
                b->rot[0] = {1, 0, 0}, b->rot[1] = {0, 1, 0}, b->rot[2] = {0, 0, 1};
                // -999 lies away from the spawn points used here, so kept() can tell an untouched
                // car from a placed one. It is written to both states because placing a car has to
                // move both.
                b->pos = {-999, 0, -999};
            }
        }
    }
    void place() {
        OnGame([] { Race_PlaceCarsOnGrid(); });
    }
    static bool kept(const Car* c) { return c->rb.body.state.pos.x == -999 && c->rb.body.prev.pos.x == -999; }
    // Both body states at pos, facing along the unit vector fwd.
    static void expectAt(const Car* c, Vec3f pos, Vec3f fwd) {
        for (const BodyState* b : {&c->rb.body.prev, &c->rb.body.state}) {
            EXPECT_NEAR(b->pos.x, pos.x, 1e-3f);
            EXPECT_NEAR(b->pos.y, pos.y, 1e-3f);
            EXPECT_NEAR(b->pos.z, pos.z, 1e-3f);
            EXPECT_NEAR(b->rot[0].x, fwd.x, 1e-4f);
            EXPECT_NEAR(b->rot[0].y, fwd.y, 1e-4f);
            EXPECT_NEAR(b->rot[0].z, fwd.z, 1e-4f);
        }
    }
};

// Car i stands on spawn entry i facing its point; a car with no whole entry
// of its own keeps its place (a part entry counts for nothing).
TEST_F(ArenaGrid, EachCarTakesItsSpawnPointAndCarsBeyondTheEntriesKeepTheirPlaces) {
    struct Row {
        s32 points;
        u32 extra;
        s32 placed;  // of 6 cars
    } cases[] = {{6, 0, 6}, {5, 27, 5}, {12, 0, 6}, {0, 27, 0}};
    for (const Row& r : cases) {
        SCOPED_TRACE(testing::Message() << r.points << " points + " << r.extra << " bytes");
        race = RaceSceneReset();
        RulesSceneReset();
        race->arena = 1;
        gRaceSetupTrack = 1, gRaceSetupGameType = 1;
        rows.clear();
        at = 0x20000;
        spawnPoints(r.points, r.extra);
        cars(6);
        place();
        for (s32 i = 0; i < 6; i++) {
            SCOPED_TRACE(i);
            const Car* c = race->cars[i];
            if (i < r.placed) expectAt(c, {10.0f * f32(i), 2, -5.0f * f32(i)}, {0, 0, 1});
            else EXPECT_TRUE(kept(c));
        }
    }
}

// A doubled field: car 12 + e stands 7 units behind car e's point along its
// facing, facing the same way; a point's conversion from the cart's order
// happens once, though two cars read it.
TEST_F(ArenaGrid, ExtraCarsOfADoubledFieldStandSevenUnitsBehindTheirConsoleCar) {
    spawnPoints(12);
    cars(24);
    place();
    for (s32 e = 0; e < 12; e++) {
        SCOPED_TRACE(e);
        Vec3f p = {10.0f * f32(e), 2, -5.0f * f32(e)};
        expectAt(race->cars[e], p, {0, 0, 1});
        // For e = 3 the console car stands at z -15 and its extra car, number 15, at z -22. Both
        // face +z, so behind means a smaller z.
        expectAt(race->cars[12 + e], {p.x, p.y, p.z - 7}, {0, 0, 1});
    }
}

// The team flag game overrides the first cars' points from its own table
// for the arena: with two players cars 0-2 take points 0-2 facing point 3
// and cars 3-5 points 4-6 facing point 7; otherwise cars 0-1 take points
// 0-1 and cars 2-3 points 4-5. The cars after them take the track's points.
TEST_F(ArenaGrid, TheTeamGameTakesItsOwnPointsForItsTeams) {
    // Only exactly two players give three cars a team; the row with four players falls back to two
    // a team, like the row with one. The track still supplies 12 points, so the cars marked -1
    // have an entry to use.
    struct Row {
        s32 arena, players;
        s32 point[6];  // team table point of car i, -1 the track's entry i
    } cases[] = {
        {1, 2, {0, 1, 2, 4, 5, 6}},
        {1, 1, {0, 1, 4, 5, -1, -1}},
        {3, 2, {0, 1, 2, 4, 5, 6}},
        {0, 4, {0, 1, 4, 5, -1, -1}},
    };
    for (const Row& r : cases) {
        SCOPED_TRACE(testing::Message() << "arena " << r.arena << ", " << r.players << " players");
        race = RaceSceneReset();
        RulesSceneReset();
        race->arena = 1;
        rows.clear();
        at = 0x20000;
        spawnPoints(12);
        cars(6);
        gRaceSetupTrack = r.arena;
        gRaceSetupGameType = 3, gRaceSetupSubType = 2;
        gRaceSetupPlayers = r.players;
        place();
        for (s32 i = 0; i < 6; i++) {
            SCOPED_TRACE(i);
            if (r.point[i] < 0) {
                expectAt(race->cars[i], {10.0f * f32(i), 2, -5.0f * f32(i)}, {0, 0, 1});
                continue;
            }
            const f32* p = kTeamSpawnPoints[r.arena][r.point[i]];
            // The eight points of an arena form two sets of four: points 0 to 3 belong to one team
            // and look at 3, points 4 to 7 belong to the other and look at 7.
            const f32* t = kTeamSpawnPoints[r.arena][r.point[i] < 4 ? 3 : 7];
            f32 dx = t[0] - p[0], dy = t[1] - p[1], dz = t[2] - p[2];
            f32 len = std::sqrt(dx * dx + dy * dy + dz * dz);
            expectAt(race->cars[i], {p[0], p[1], p[2]}, {dx / len, dy / len, dz / len});
        }
    }
}

// One hand-checked row of the team table: arena 2's team 0 faces point 7.
TEST_F(ArenaGrid, TheTeamTableHoldsTheArenasPoints) {
    // The test above takes its expected places from the same table the game reads, so a wrong
    // number there would go unnoticed. These literal values pin the table itself, indexed by
    // arena, point and axis.
    EXPECT_FLOAT_EQ(kTeamSpawnPoints[2][7][0], 63.0536f);
    EXPECT_FLOAT_EQ(kTeamSpawnPoints[2][7][2], 6.5305f);
    EXPECT_FLOAT_EQ(kTeamSpawnPoints[0][3][0], -32.58442f);
    EXPECT_FLOAT_EQ(kTeamSpawnPoints[3][6][1], 10.02099f);
}

}  // namespace
