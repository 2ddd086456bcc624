// Progress along the path: gates crossed on and back, the wrong-way sign,
// branches, checkpoint deadlines and the time trial's laps and records.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/vehicle/physics.h"
#include "game/frontend/save.h"
#include "game/race/player_slot.h"
#include "game/race/progress.h"
#include "game/race/standings.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/race/race_kit.h"

namespace {
// Gives a car a last and a present position, runs one update on the game and checks which gate the
// move crossed and what followed from it. Two further fixtures derive from this one and call the
// checkpoint and trigger handlers directly, so no movement is needed there. The results are read
// from the race, the car and global arrays, some of them indexed by race slot and others by the
// driver's pad. Clock values and deadlines are u64 nanoseconds, 1'000'000'000 to the second.
class Progress : public RaceScene {
protected:
    // Moves the car from (x0, z) to (x1, z) since its last update and runs
    // the update.
    void drive(Car* car, f32 x0, f32 x1, f32 z = 0) {
        // The last positions are indexed by race slot, not by the number given to addCar, so the
        // slot is looked up. The search has no end test: the car must already be in race->cars.
        s32 slot = 0;
        while (race->cars[slot] != car) slot++;
        // Both ends of the move have to be in place before the update, which finds a crossed gate
        // from the last position and the present one.
        lastPos(slot, x0, z);
        place(car, x1, z);
        OnGame([&] { Car_UpdateTrackSegment(car); });
    }
    std::string trace() { return CallTrace_Text(); }
};

// Segment i's gate lies at x = 10 i; a car on segment s drives between the
// gates s - 1 and s.
TEST_F(Progress, AParkedCarTouchesNothing) {
    straightPath(10);
    Car* car = addCar(0, 0);
    car->seg = 5;
    lastPos(0, 45, 0);
    place(car, 45, 0);
    // Only the height differs from the last position. If the update stored the position of a car
    // that has not moved in x and z, y would read 3 below instead of 0.
    car->rb.body.state.pos.y = 3;
    OnGame([&] { Car_UpdateTrackSegment(car); });
    EXPECT_EQ(car->seg, 5);
    EXPECT_EQ(gFieldLastPos[0].y, 0.0f);
}

TEST_F(Progress, NoSegmentsNothingHappens) {
    Car* car = addCar(0, 0);
    car->seg = 3;
    drive(car, 0, 100);
    EXPECT_EQ(car->seg, 3);
    // The car stands at x 100 by now, so the 0 shows that without segments the update returns
    // before it stores a position.
    EXPECT_EQ(gFieldLastPos[0].x, 0.0f);
}

TEST_F(Progress, GatesCrossed) {
    struct Row {
        bool human;
        s32 dir, seg;
        f32 x0, x1;
        s32 want;
        bool stored;   // the new position is kept as the last one
        const char* what;
    } rows[] = {
        {true, 1, 5, 45, 52, 6, true, "through the current gate"},
        {false, 1, 5, 45, 52, 6, true, "a computer car too"},
        {true, -1, 5, 52, 45, 4, true, "the other way round"},
        {true, 1, 9, 85, 92, 0, true, "wrap at the end of the loop"},
        {true, -1, 0, 2, -3, 9, true, "wrap below 0"},
        {true, 1, 5, 78, 82, 9, true, "the gate three ahead: current + 4"},
        {true, -1, 5, 22, 18, 1, true, "three ahead driving backward: current - 4"},
        {true, 1, 5, 52, 48, 5, true, "back through the current gate: stays"},
        {true, 1, 5, 45, 47, 5, true, "no gate"},
        {false, 1, 5, 78, 82, 5, false, "a computer car skips no gates"},
        {false, 1, 5, 45, 47, 5, false, "a computer car away from its gate"},
    };
    for (const Row& r : rows) {
        // SetUp runs again for each row so that the car, the path and the last positions of the
        // row before do not carry over.
        SetUp();
        straightPath(10);
        Car* car = addCar(0, r.human ? 0 : -1);
        car->dir = r.dir;
        car->seg = r.seg;
        drive(car, r.x0, r.x1);
        // With 10 segments, gate 9 at x 90 leads from 9 to 10, which wraps to 0, and gate 0 driven
        // backward leads to -1, which wraps to 9. The move from 78 to 82 crosses gate 8, three
        // ahead of segment 5, and gives 5 + 4 = 9.
        EXPECT_EQ(car->seg, r.want) << r.what;
        // A computer car that misses its own gate keeps the old position: after 78 to 82 the last
        // x is still 78, so its next update measures from there. A human's position is stored even
        // when no gate was crossed.
        EXPECT_EQ(gFieldLastPos[0].x, r.stored ? r.x1 : r.x0) << r.what;
    }
}

TEST_F(Progress, ForwardSenseByTrack) {
    struct Row {
        s32 track, seg, dir;
        s32 want;
    } rows[] = {
        {4, 50, 1, 51},   {7, 50, 1, 50},   {7, 50, -1, 49},
        {8, 80, 1, 81},   {8, 81, 1, 81},   {8, 324, 1, 324}, {8, 325, 1, 326},
        {8, 81, -1, 80},
    };
    for (const Row& r : rows) {
        SetUp();
        gRaceSetupTrack = r.track;
        // Long enough to hold segment 325, the first one past the stretch of track 8 where the
        // sense is turned round.
        straightPath(400);
        Car* car = addCar(0, 0);
        car->seg = r.seg;
        car->dir = r.dir;
        f32 gate = 10.0f * f32(r.seg);
        drive(car, gate - 3, gate + 2);   // toward +x through the current gate
        // Every row drives toward +x, so the change of segment tells the sense. On track 7, and on
        // segments 81 to 324 of track 8, +x is backward: dir 1 stays on its segment and dir -1
        // moves one down. Segments 80 and 325 of track 8 lie just outside that range and move one
        // up with dir 1.
        EXPECT_EQ(car->seg, r.want) << "track " << r.track << " segment " << r.seg << " dir " << r.dir;
    }
}

TEST_F(Progress, BackingThroughThreeGatesPutsTheSignUpAtTheThird) {
    for (bool finished : {false, true}) {
        SetUp();
        straightPath(10);
        // Race slot 0 but player 1: the sign's two arrays are read at 1, the driver's pad, while
        // the last position stays at race slot 0.
        Car* car = addCar(0, 1);
        car->seg = 6;
        if (finished) camera(1)->mode = 7;
        drive(car, 55, 45);
        EXPECT_EQ(car->seg, 5);
        // From segment 6 the move crosses gate 5, the one behind the car. Each such step adds 10,
        // which is both the spacing of the gates and the length driven here, and the sign goes up
        // when the sum reaches 30 at gate 3.
        EXPECT_EQ(gWrongWayDistance[1], 10.0f);
        drive(car, 45, 35);
        EXPECT_EQ(gWrongWayDistance[1], 20.0f);
        EXPECT_EQ(gWrongWayShown[1], 0);
        drive(car, 35, 25);
        EXPECT_EQ(car->seg, 3);
        EXPECT_EQ(gWrongWayDistance[1], 30.0f);
        // For a finished driver the segment and the distance still follow the car; only the sign
        // and its announcement are held back.
        EXPECT_EQ(gWrongWayShown[1], finished ? 0 : 1) << finished;
        EXPECT_EQ(trace(), finished ? "" : "Announcer_QueueRandom:134,135") << finished;
        // Driving on again clears it.
        drive(car, 25, 31);
        EXPECT_EQ(car->seg, 4);
        EXPECT_EQ(gWrongWayShown[1], 0);
        EXPECT_EQ(gWrongWayDistance[1], 0.0f);
    }
}

// The gate at x 50 is segment 5's own, so crossing it backward leaves the car on 5. The wrong-way
// distance starts with the gate before it, at x 40.
TEST_F(Progress, BackingThroughTheCurrentGateAddsNothing) {
    straightPath(10);
    Car* car = addCar(0, 0);
    car->seg = 5;
    drive(car, 52, 48);
    EXPECT_EQ(car->seg, 5);
    EXPECT_EQ(gWrongWayDistance[0], 0.0f);
}

TEST_F(Progress, TheGateThreeBehindShowsTheSign) {
    struct Row {
        s16 mode;
        s32 type;
        u8 shown;
        const char* trace;
    } rows[] = {
        {kModeRace, 1, 1, "Announcer_QueueRandom:134,135"},
        {kModeRace, 2, 1, "Msg_Queue:135"},   // the time trial
        {27, 1, 1, ""},                        // shown, announced only in the race mode
        {kModeAttract, 1, 0, ""},
    };
    for (const Row& r : rows) {
        SetUp();
        sGameRecord.mode = r.mode;
        gRaceSetupGameType = r.type;
        straightPath(10);
        Car* car = addCar(0, 2);
        car->seg = 6;
        drive(car, 32, 28);   // gate 3
        // Gate 3 lies three behind segment 6, so this single crossing moves the car to 3 at once
        // and puts the sign up without the three separate steps.
        EXPECT_EQ(car->seg, 3) << r.mode << "/" << r.type;
        EXPECT_EQ(gWrongWayShown[2], r.shown) << r.mode << "/" << r.type;
        EXPECT_EQ(trace(), r.trace) << r.mode << "/" << r.type;
    }
}

TEST_F(Progress, APadOutsideTheFourChannelsWritesNoPadWord) {
    straightPath(10);
    Car* car = addCar(0, 3);
    // The last valid pad is 3. With 4 the car still has to follow the gates down to segment 3, but
    // nothing may be written to the sign arrays, which are indexed by pad.
    gPlayerSlots[3].padIndex = 4;
    car->seg = 6;
    drive(car, 55, 45);
    drive(car, 45, 35);
    drive(car, 35, 25);
    EXPECT_EQ(car->seg, 3);
    for (s32 p = 0; p < 4; p++) {
        EXPECT_EQ(gWrongWayDistance[p], 0.0f) << p;
        EXPECT_EQ(gWrongWayShown[p], 0) << p;
    }
}

TEST_F(Progress, ComputerCarsFollowAndLeaveTheirBranch) {
    // Main loop 0-9, branch segments 10-11 leaving at 3, rejoining at 6.
    straightPath(12);
    // Twelve segments exist but the main loop ends at 10, which leaves 10 and 11 to the branch.
    race->nodeCount = 10;
    PathBranch* b = nullptr;
    OnGame([&] { b = static_cast<PathBranch*>(Mem_Alloc(sizeof(PathBranch))); });
    *b = {3, 10, 6, 2};
    race->branches = b;
    race->branchCount = 1;
    Car* car = addCar(0);
    struct Row {
        s32 index, s;
        s32 want, flag, after;
        const char* what;
    } rows[] = {
        {0, 9, 10, 1, 0, "before the branch: its first segment"},
        {0, 11, 11, 1, 0, "on it"},
        {0, 12, 6, 0, -1, "past its end: the rejoin segment"},
        {1, 12, 2, 0, -1, "a branch index the path lacks: the loop"},
        {-1, 4, 4, 0, -1, "no branch: the loop"},
    };
    for (const Row& r : rows) {
        car->raceByte = 1;
        car->raceWord = r.index;
        car->seg = 0;
        s32 got = -1;
        // On the branch the valid segments are 10 and 11. Segment 9 is pulled up to 10, and 12 =
        // 10 + 2 is past the end and gives the rejoin segment 6. A car without a usable branch
        // wraps on the loop instead: 12 - 10 = 2.
        OnGame([&] { got = Racer_WrapNode(car, r.s); });
        EXPECT_EQ(got, r.want) << r.what;
        EXPECT_EQ(car->raceByte, r.flag) << r.what;
        // Leaving a branch clears both fields together, the flag to 0 and the index to -1. A car
        // still on its branch keeps its index.
        EXPECT_EQ(car->raceWord, r.flag ? r.index : -1) << r.what;
        // On the way back to the loop the call also writes the car's segment itself; the row set
        // it to 0 before.
        if (r.want == 6) {
            EXPECT_EQ(car->seg, 6) << r.what;
        }
    }
}

class Checkpoints : public Progress {
protected:
    void cross(Car* car, bool forward, s32 seconds) {
        OnGame([&] { Race_OnCheckpointTime(car, forward, seconds); });
    }
};

// The seconds offered shrink by 2 for each cup step up to cup 3, and by 2 for each checkpoint
// already passed, or 3 for each once six are passed. For cup 2 with seven passed, 10 - 21 - 4 is
// below zero and is raised to 1. A car whose computer word is 1 gains seconds instead.
TEST_F(Checkpoints, SecondsByCupPassedAndDriver) {
    struct Row {
        s32 cup, track, passed;
        bool human;
        s32 computerWord;
        s32 seconds, want;
        const char* what;
    } rows[] = {
        {0, 4, 0, true, 0, 30, 30, "cup 0"},
        {1, 4, 0, true, 0, 30, 28, "cup 1"},
        {3, 4, 0, true, 0, 30, 24, "cup 3"},
        {4, 4, 0, true, 0, 30, 30, "no cup 4"},
        {0, 4, 5, true, 0, 30, 20, "five passed: 2 each"},
        {0, 4, 6, true, 0, 30, 12, "six passed: 3 each"},
        {2, 4, 7, true, 0, 10, 1, "10 - 21 - 4: at least 1"},
        {0, 9, 0, false, 1, 30, 50, "computer on track 9: +20"},
        {0, 8, 0, false, 1, 30, 50, "computer on track 8: +20"},
        {0, 4, 0, false, 1, 30, 40, "computer elsewhere: +10"},
        {2, 4, 0, false, 2, 30, 26, "another computer word: the cup's"},
    };
    for (const Row& r : rows) {
        SetUp();
        gRaceSetupCup = r.cup;
        gRaceSetupTrack = r.track;
        Car* car = addCar(0, r.human ? 0 : -1);
        car->computer = r.human ? 0 : r.computerWord;
        car->checkpointsPassed = r.passed;
        // The two counts have to match before the call: the crossing then lifts crossings above
        // checkpointsPassed, which is what makes it a new checkpoint that grants time.
        car->crossings = r.passed;
        setNow(100'000'000'000ull);
        car->cutoffTime = 90'000'000'000ull;   // passed: extended from now
        cross(car, true, r.seconds);
        u64 want = 100'000'000'000ull + u64(r.want) * 1'000'000'000ull;
        EXPECT_EQ(car->cutoffTime, want) << r.what;
        EXPECT_EQ(car->checkpointsPassed, r.passed + 1) << r.what;
        EXPECT_EQ(car->counterB, 20) << r.what;
    }
}

// Forward, the deadline may lie at most 60 s after now: 130 + 30 = 160 is kept, while 130 + 31 =
// 161 is set back to now + 45 = 145. In reverse each second counts twice and the limit is 90 s:
// 100 + 92 = 192 passes 190 and also falls back to 145.
TEST_F(Checkpoints, ExtendsFromTheLaterOfDeadlineAndNowAndSetsBackPastTheLimit) {
    struct Row {
        s32 dir;
        u64 deadline;
        s32 seconds;
        u64 want;
        const char* what;
    } rows[] = {
        {1, 130'000'000'000ull, 20, 150'000'000'000ull, "from the deadline"},
        {1, 130'000'000'000ull, 30, 160'000'000'000ull, "exactly at the limit: kept"},
        {1, 130'000'000'000ull, 31, 145'000'000'000ull, "past the limit: set back"},
        {-1, 100'000'000'000ull, 20, 140'000'000'000ull, "reverse: 2 s a second"},
        {-1, 100'000'000'000ull, 46, 145'000'000'000ull, "reverse limit 90 s"},
    };
    for (const Row& r : rows) {
        SetUp();
        Car* car = addCar(0, 0);
        car->dir = r.dir;
        setNow(100'000'000'000ull);
        car->cutoffTime = r.deadline;
        // A car with dir -1 crosses with forward false, and for that car this is progress, so it
        // is granted time as well.
        cross(car, r.dir == 1, r.seconds);
        EXPECT_EQ(car->cutoffTime, r.want) << r.what;
        EXPECT_EQ(trace(), "Msg_Queue:237") << r.what;
    }
}

TEST_F(Checkpoints, BackwardAndRecrossing) {
    Car* car = addCar(0, 0);
    setNow(10'000'000'000ull);
    cross(car, true, 30);
    EXPECT_EQ(car->checkpointsPassed, 1);
    // This deadline has to outlast both later crossings. Going back lowers crossings to 0 but
    // leaves checkpointsPassed at 1, so the next forward crossing only catches up; otherwise
    // driving to and fro over one line would keep adding time.
    u64 deadline = car->cutoffTime;
    cross(car, false, 30);   // back over it
    EXPECT_EQ(car->crossings, 0);
    EXPECT_EQ(car->cutoffTime, deadline);
    cross(car, true, 30);    // and forward again: already counted
    EXPECT_EQ(car->crossings, 1);
    EXPECT_EQ(car->checkpointsPassed, 1);
    EXPECT_EQ(car->cutoffTime, deadline);
    EXPECT_EQ(car->counterB, 20);
}

TEST_F(Checkpoints, AFinishedPlayerIgnoresTheLine) {
    Car* car = addCar(0, 0);
    camera(0)->mode = 7;
    // Both entries start at 1 so that the zeros below prove the crossing clears them, the other
    // player's included, although it counts nothing for this driver.
    gAnnDeadlineWarned[0] = gAnnDeadlineWarned[1] = 1;
    cross(car, true, 30);
    EXPECT_EQ(car->checkpointsPassed, 0);
    EXPECT_EQ(car->crossings, 0);
    EXPECT_EQ(gAnnDeadlineWarned[0], 0);
    EXPECT_EQ(gAnnDeadlineWarned[1], 0);
}

TEST_F(Checkpoints, TheLastCarStandingGoesToTheTvCamera) {
    struct Row {
        s32 inPlay;
        bool humanHead;
        bool tv;
    } rows[] = {{1, true, true}, {2, true, false}, {1, false, false}};
    for (const Row& r : rows) {
        SetUp();
        Car* human = addCar(0, 0);
        Car* cpu = addCar(1);
        human->score = r.humanHead ? 50 : 0;
        cpu->score = r.humanHead ? 0 : 50;
        // The head of the score list decides the outcome, so the list is sorted again once the
        // scores are set.
        OnGame([&] { List_BuildSorted(&race->scoreList); });
        race->carsInPlay = r.inPlay;
        race->humansInPlay = 1;
        // The computer car's crossing triggers the check, but it is the human who is handed over:
        // with one car in play and the human at the head, the human becomes computer driven and
        // humansInPlay drops to 0.
        cross(cpu, true, 30);
        EXPECT_EQ(race->humansInPlay, r.tv ? 0 : 1) << r.inPlay << r.humanHead;
        EXPECT_EQ(human->computer, r.tv ? 1 : 0) << r.inPlay << r.humanHead;
        bool started = trace().find("Camera_StartTv") != std::string::npos;
        EXPECT_EQ(started, r.tv) << r.inPlay << r.humanHead;
    }
}

class Laps : public Progress {
protected:
    void sector(Car* car, bool forward, u64 now) {
        // The clock goes first, because the crossing takes its lap time from the race clock as it
        // stands at the call.
        setNow(now);
        OnGame([&] { Racer_OnTriggerCrossed(car, forward); });
    }
};

// Crossing i at i seconds of the race clock. The start (the fourth
// crossing) only counts the car in: it does not restart the lap's clock, so
// the first lap is timed from the race clock's start, the run-up from the
// grid to the fourth line included (track 4: 8 s, not 4), and every later
// lap from the crossing that ended the one before.
TEST_F(Laps, LapsAtTheirCrossingsTheFirstFromTheRaceStart) {
    struct Row {
        s32 track, start, lap1, lap2;
    } rows[] = {{4, 4, 8, 12}, {8, 4, 12, 20}};
    for (const Row& r : rows) {
        SetUp();
        gRaceSetupTrack = r.track;
        Car* car = addCar(0);
        ASSERT_EQ(car->raceTime, 0u);
        for (s32 i = 1; i <= r.lap2; i++) {
            sector(car, true, u64(i) * 1'000'000'000ull);
            // lapsDone is -1 until the fourth crossing makes it 0. A lap then takes four crossings
            // on track 4 and eight on track 8, where the count is 0 from crossing 4 to 11, 1 from
            // 12 to 19 and 2 at 20.
            s32 want = i < r.start ? -1 : i < r.lap1 ? 0 : i < r.lap2 ? 1 : 2;
            ASSERT_EQ(car->lapsDone, want) << "track " << r.track << " crossing " << i;
        }
        EXPECT_EQ(car->laps[0], u64(r.lap1) * 1'000'000'000ull) << r.track;
        EXPECT_EQ(car->laps[1], u64(r.lap2 - r.lap1) * 1'000'000'000ull) << r.track;
    }
}

TEST_F(Laps, ABackwardCrossingTakesOneBack) {
    Car* car = addCar(0);
    // Seven crossings are one short of the first lap. The step back to 6 means that the next one
    // only restores 7, and the lap is counted at the one after it, the eighth.
    for (s32 i = 0; i < 7; i++) sector(car, true, 0);
    sector(car, false, 0);
    EXPECT_EQ(car->crossings, 6);
    sector(car, true, 0);
    EXPECT_EQ(car->lapsDone, 0);
    sector(car, true, 0);
    EXPECT_EQ(car->lapsDone, 1);
}

TEST_F(Laps, AFinishedCarLapsOnWithoutOverwritingItsRecord) {
    Car* car = addCar(0);
    const u64 s = 1'000'000'000ull;
    u64 lapLen[5] = {30 * s, 20 * s, 25 * s, 5 * s, 6 * s};
    u64 t = 0;
    for (s32 i = 0; i < 4; i++) sector(car, true, t);   // the start
    for (s32 lap = 0; lap < 5; lap++) {
        // Three crossings at the old time and the fourth after the lap's length, so each lap lasts
        // exactly its entry in lapLen.
        for (s32 i = 0; i < 3; i++) sector(car, true, t);
        t += lapLen[lap];
        sector(car, true, t);
    }
    EXPECT_EQ(car->lapsDone, 5);
    EXPECT_EQ(car->laps[0], 30 * s);
    EXPECT_EQ(car->laps[1], 20 * s);
    EXPECT_EQ(car->laps[2], 25 * s);
    // The fourth and fifth laps, 5 s and 6 s, are faster but come after the three recorded ones,
    // so the best stays at 20 s. raceTime does run on, to 30 + 20 + 25 + 5 + 6 = 86 s.
    EXPECT_EQ(car->bestTime, 20 * s);
    EXPECT_EQ(car->raceTime, t);
    // Compares the length alone: five entries of equal width with a space between them, hence the
    // 1 taken off. The zeros only stand for the eight digits of the argument.
    EXPECT_EQ(trace().size(), 5 * std::string("Race_OnLapCompleted:00000000 ").size() - 1);
}

TEST_F(Laps, RecordsForOnePlayerOnly) {
    const u64 s = 1'000'000'000ull;
    struct Row {
        s32 players;
        bool human;
        u64 saved, run, lap;
        bool record;
    } rows[] = {
        {1, true, 40 * s, 0, 30 * s, true},
        {1, true, 40 * s, 35 * s, 30 * s, true},
        {1, true, 40 * s, 25 * s, 30 * s, false},   // the run already did better
        {1, true, 30 * s, 0, 30 * s, false},        // equal to the saved lap
        {2, true, 40 * s, 0, 30 * s, false},
        {1, false, 40 * s, 0, 30 * s, false},
    };
    for (const Row& r : rows) {
        SetUp();
        gRaceSetupPlayers = r.players;
        gSaveBlock.tracks[4].bestLap = r.saved;
        gNewRecords[4].bestLap = r.run;
        gNewRecordsPending = 0;
        // Differs from the 0 expected after a record, so a row without one can show that the field
        // was left alone.
        gNameEntryPlayer = 3;
        Car* car = addCar(0, r.human ? 0 : -1);
        for (s32 i = 0; i < 4; i++) sector(car, true, 0);
        for (s32 i = 0; i < 3; i++) sector(car, true, 0);
        sector(car, true, r.lap);
        // A record needs a single human player and a lap below both the saved one and the best of
        // this run. A run value of 0 means none yet, so 30 s still counts against it; a lap equal
        // to the saved one does not.
        EXPECT_EQ(gNewRecords[4].bestLap, r.record ? r.lap : r.run) << r.players << r.human << r.run;
        EXPECT_EQ(gNewRecordsPending, r.record ? 1 : 0) << r.players << r.human << r.run;
        EXPECT_EQ(gNameEntryPlayer, r.record ? 0 : 3) << r.players << r.human << r.run;
        bool announced = trace().find("Announcer_QueueRandom:151,152,153") != std::string::npos;
        EXPECT_EQ(announced, r.record) << r.players << r.human << r.run;
    }
}

TEST_F(Laps, TrackEightTogglesTheSlotWordEveryFourCrossings) {
    gRaceSetupTrack = 8;
    // Takes race slot 0, so that the car under test gets slot 1 and the table's index can be told
    // from the number 9 passed to addCar.
    addCar(5);
    Car* car = addCar(9);   // race slot 1
    gTrack8Table[1] = 7;
    // Entry i is the word after crossing i. The fourth crossing turns any nonzero word into 0, so
    // 7 becomes 0 and not 6, and the eighth turns 0 into 1.
    s32 want[9] = {7, 7, 7, 7, 0, 0, 0, 0, 1};
    for (s32 i = 1; i <= 8; i++) {
        sector(car, true, 0);
        EXPECT_EQ(gTrack8Table[1], want[i]) << i;
    }
    EXPECT_EQ(gTrack8Table[0], 0);
}
}  // namespace
