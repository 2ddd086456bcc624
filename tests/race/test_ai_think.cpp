// The computer driver's step: when it thinks, the state machines of the
// four kinds of play, the aim each state takes and the team game's think.
// What the target, path, steering and reaction modules decide is planted
// through the script of tests/race/ai_script.h.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/race/ai_driver.h"
#include "game/race/ai_think.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/race/ai_script.h"
#include "tests/race/race_kit.h"

namespace {

// The call trace as text, one entry per recorded call with the car ids in brackets, such as
// "Ai_ComputeIntercept(0,5)".
std::string trace() { return CallTrace_Text(); }
// Race time and the controllers' timers count nanoseconds.
constexpr u64 kSecond = 1000000000ull;

// Runs the real state and aim code on hand-built cars, while the planted script answers for the
// modules around it and the call trace records what was asked of them. A test picks the kind of
// play first, then builds cars, then runs a single step.
class Think : public RaceScene {
protected:
    // The script and the bomb, flag and team pointers are globals that outlive a test, so they are
    // put back here. Without that, a test could read a bomb or flag that an earlier one installed.
    void SetUp() override {
        RaceScene::SetUp();
        OnGame([] { ObjList_Init(&gGame->objList); });
        gAiScript = AiScript{};
        gBombData = nullptr;
        gFlagData[0] = gFlagData[1] = nullptr;
        gTeamRecord[0] = gTeamRecord[1] = nullptr;
    }
    // A car facing +x at (x, 0, z) with a controller in `state`.
    Car* driven(s32 id, s32 state, f32 x = 0, f32 z = 0) {
        // Builds on the plain car and then adds a controller made from a temporary profile, which
        // is freed as soon as the controller exists. The flee health of 30 and close range of 10
        // are the limits that the battle table probes with 29 and 30, and with 9.9 and 10.
        Car* c = plain(id, x, z);
        AiController* ai = nullptr;
        OnGame([&] {
            DriverProfile* p = static_cast<DriverProfile*>(Mem_AllocAlt(sizeof(DriverProfile)));
            std::memset(p, 0, sizeof *p);
            p->driverId = id;
            p->lane = 10;
            p->strategy = 2;
            p->fleeHealth = 30;
            p->closeRange = 10.0f;
            ai = Obj_CreateFromCfg(p);
            Mem_Free(p);
        });
        // The state is forced after creation, so a test can start anywhere in the state machine
        // without playing its way there.
        ai->state = state;
        c->driver = ai;
        c->health = 100;
        return c;
    }
    // A car facing +x at (x, 0, z) without a controller.
    Car* plain(s32 id, f32 x = 0, f32 z = 0) {
        // Both body snapshots get the same pose, because the tests depend on both: the intercept
        // test sets the velocity in `prev`, the defender test moves cars in `state`.
        Car* c = addCar(id);
        for (BodyState* b : {&c->rb.body.prev, &c->rb.body.state}) {
            b->rot[0] = {1, 0, 0}, b->rot[1] = {0, 1, 0}, b->rot[2] = {0, 0, 1};
            b->pos = {x, 0, z};
        }
        CarInput* in = nullptr;
        // The controls live in their own block, which is zeroed so that a car starts with nothing
        // pressed.
        OnGame([&] { in = static_cast<CarInput*>(Mem_Alloc(sizeof(CarInput))); });
        std::memset(in, 0, sizeof *in);
        c->input = in;
        return c;
    }
    static AiController* ai(Car* c) { return static_cast<AiController*>(c->driver.get()); }
    // The arena flag and the setup track have to agree. Tracks below 4 are arenas in these tests,
    // so track 1 goes with the flag set.
    void arena(s32 inPlay) {
        race->arena = 1;
        gRaceSetupTrack = 1;
        race->carsInPlay = inPlay;
    }
    // Track 4 is a circuit here. Eight cars in play also keeps the car count clear of the arena's
    // last-car rule.
    void circuit() {
        race->arena = 0;
        gRaceSetupTrack = 4;
        race->carsInPlay = 8;
    }
    // Type 3 with sub type 1 is bomb tag, and with sub type 2 it is the team flag game.
    static void game(s32 type, s32 sub) { gRaceSetupGameType = type, gRaceSetupSubType = sub; }
    // Installs a zeroed bomb record as the global one. The bomb-tag code decides each car's role
    // by comparing the car with `holder`, so the same call sets up a chaser or a fleeing car.
    BombData* bomb(Car* holder) {
        BombData* b = nullptr;
        OnGame([&] { b = static_cast<BombData*>(Mem_Alloc(sizeof(BombData))); });
        std::memset(b, 0, sizeof *b);
        b->holder = holder;
        gBombData = b;
        return b;
    }
    static void think(Car* c) {
        CallTrace_Clear();
        OnGame([&] {
            Ai_UpdateStateByMode(c);
            Ai_Update(c);
        });
    }
    // Runs the state change alone, without the aim and the controls. Clearing the trace first
    // means `called` sees this step and nothing earlier.
    static void stateStep(Car* c) {
        CallTrace_Clear();
        OnGame([&] { Ai_UpdateStateByMode(c); });
    }
    // A plain substring search, so the opening bracket matters: "Ai_PickTarget(0)" does not match
    // "Ai_PickTarget2(0)", and "Ai_Steer(2)" does not match "Ai_UpdateSteer(2)".
    static bool called(const std::string& name) { return trace().find(name) != std::string::npos; }
};

// ---- The driver step

TEST_F(Think, ADriverThinksOnItsPhaseThenEveryThirdFrameOnACircuitAndEveryFifthInAnArena) {
    // The strings fit a counter that thinks at 0, counts up each frame and wraps at 3 on a circuit
    // or 5 in an arena. Phase 2 in an arena steers at 2, 3 and 4, wraps and thinks on the fourth
    // frame: SSST. Different phases spread the cars' thinking over different frames.
    struct Row {
        s32 track, phase;
        const char* frames;  // T think, S steering only
    } rows[] = {
        {4, 0, "TSSTSSTSS"},
        {4, 2, "STSSTSSTS"},
        {4, 1, "SSTSSTSST"},
        // A phase past the circuit's range steers once, then wraps.
        {4, 3, "STSSTSSTS"},
        {4, 7, "STSSTSSTS"},
        {11, 0, "TSSTSSTSS"},
        {3, 0, "TSSSSTSSSS"},
        {3, 2, "SSSTSSSSTS"},
        {3, 4, "STSSSSTSSS"},
        {0, 5, "STSSSSTSSS"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "track " << r.track << " phase " << r.phase);
        race = RaceSceneReset();
        gRaceSetupTrack = r.track;
        // The reset hands back the race to use, so the arena flag and car count are written again
        // for each row.
        race->arena = r.track < 4 ? 1 : 0;
        race->carsInPlay = 6;
        // States that decide nothing: only the think's shape shows.
        Car* c = driven(2, r.track < 4 ? kAiStateOver : kAiStateFinished);
        ai(c)->thinkCounter = r.phase;
        std::string got;
        for (const char* f = r.frames; *f; f++) {
            CallTrace_Clear();
            OnGame([&] { Ai_UpdateDriver(c); });
            // A steering-only frame calls Ai_UpdateSteer and a think calls Ai_Steer, never both. A
            // "?" for both or a "-" for neither appears in no expected string, so either one fails
            // the row.
            got += called("Ai_UpdateSteer(2)") ? (called("Ai_Steer(2)") ? "?" : "S") : (called("Ai_Steer(2)") ? "T" : "-");
        }
        EXPECT_EQ(got, r.frames);
    }
}

// The hold comes before anything else in the driver step: no module is called and the frame
// counter stands still. Being the last car counts only in an arena; a lone car on a circuit drives
// on.
TEST_F(Think, AWreckedCarOrTheLastCarOfAnArenaOnlyHoldsTheHandbrake) {
    struct Row {
        const char* name;
        u8 wrecked;
        s32 arena, inPlay;
        bool handbrake;
    } rows[] = {
        {"wrecked on a circuit", 1, 0, 8, true},
        {"wrecked in an arena", 1, 1, 6, true},
        {"one car left in an arena", 0, 1, 1, true},
        {"two cars left in an arena", 0, 1, 2, false},
        {"one car left on a circuit", 0, 0, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        race = RaceSceneReset();
        race->arena = r.arena;
        gRaceSetupTrack = r.arena ? 1 : 4;
        race->carsInPlay = r.inPlay;
        // States from both kinds of play are tried on each row, as the hold must not depend on
        // what the driver was doing.
        for (s32 state : {kAiStateChase, kAiStateBackOff, kAiStateFollow, kAiStateBackUp}) {
            Car* c = driven(3, state);
            c->wrecked = r.wrecked;
            *c->input = CarInput{1, 1, 0, 1, -40, 0, 0};
            CallTrace_Clear();
            OnGame([&] { Ai_UpdateDriver(c); });
            const CarInput& in = *c->input;
            if (r.handbrake) {
                // An empty trace proves that no think and no steering ran. The controls started
                // out pressed and steered to -40, so the zeros below were written by the hold.
                EXPECT_EQ(trace(), "") << state;
                EXPECT_EQ(in.accelerate, 0);
                EXPECT_EQ(in.brake, 0);
                EXPECT_EQ(in.handbrake, 1);
                EXPECT_EQ(in.reverse, 0);
                EXPECT_EQ(in.steer, 0);
                EXPECT_EQ(ai(c)->thinkCounter, 0) << "a stopped driver does not count frames";
            } else {
                EXPECT_TRUE(called("Ai_Steer(3)")) << trace();
                EXPECT_EQ(in.handbrake, 0);
            }
        }
    }
}

TEST_F(Think, ACarWithoutAControllerGetsNothingFromAnyEntry) {
    using Entry = void (*)(Car*);
    // The driver step is called from outside, but the inner steps can be entered directly too, so
    // each has to check for a missing controller itself.
    const Entry entries[] = {Ai_UpdateDriver,  Ai_UpdateStateByMode, Ai_UpdateRaceState, Ai_UpdateState,
                             Ai_UpdateTagState, Ai_Update,           Ai_SelectTeamTarget};
    for (s32 g : {0, 1, 2}) {
        SCOPED_TRACE(g);
        race = RaceSceneReset();
        // One set-up for each branch the step can take: a circuit, bomb tag with one car left in
        // the arena, and the team game.
        if (g == 0) circuit();
        if (g == 1) arena(1), game(3, 1);
        if (g == 2) arena(4), game(3, 2);
        Car* c = plain(4);
        // A wreck would normally get the handbrake. The missing controller has to be noticed
        // before that, so the accelerator and the steering of 25 stay as they are.
        c->wrecked = 1;
        *c->input = CarInput{1, 0, 0, 0, 25, 0, 0};
        for (Entry e : entries) {
            CallTrace_Clear();
            OnGame([&] { e(c); });
            EXPECT_EQ(trace(), "");
            EXPECT_EQ(c->input->accelerate, 1);
            EXPECT_EQ(c->input->handbrake, 0);
            EXPECT_EQ(c->input->steer, 25);
        }
    }
}

// The exact trace is the point: no Ai_CheckStuck appears, unlike in a chase or while following. No
// flags or teams are installed here, and the step must still get through to the controls.
TEST_F(Think, TheTeamGameThinksThroughItsOwnStepWithoutAStuckTest) {
    arena(4);
    game(3, 2);
    Car* c = driven(1, kAiStateAttack);
    CallTrace_Clear();
    OnGame([&] { Ai_UpdateDriver(c); });
    EXPECT_EQ(trace(), "Ai_ConstrainTarget(1) Ai_Steer(1)");
}

// ---- Arena battle

struct BattleRow {
    // Each row starts in `state`, runs one state step and compares the outcome. `health` and
    // `inPlay` drive the flight, `targetX` the distance and `behind` the side.
    const char* name;
    s32 state;
    s32 health, inPlay;
    f32 targetX;  // the target on the x axis; 0: no target
    u8 behind;
    s32 strategy;
    u64 timer;  // now is 10 s
    s32 stuck;  // the stuck test's state, -1 none
    s32 want;
    s32 wantStrategy;
    bool picks;  // a new target is chosen
};

// Later tests win over earlier ones: a weak car in a crowd would flee, being close turns that into
// dropping back, and a target behind overrides both. Fleeing starts with seven cars in play and
// ends at five, so at six a car keeps doing what it did. That gap stops it from flipping between
// the two states.
TEST_F(Think, TheArenaBattleStatesFollowHealthCrowdDistanceAndTheTargetsSide) {
    BattleRow rows[] = {
        {"chasing", 0, 100, 8, 50, 0, 2, 0, -1, 0, 2, false},
        {"weak, seven in play: flees", 0, 29, 7, 50, 0, 2, 0, -1, 1, 2, false},
        {"weak, six in play: keeps chasing", 0, 29, 6, 50, 0, 2, 0, -1, 0, 2, false},
        {"at the flee health: keeps chasing", 0, 30, 8, 50, 0, 2, 0, -1, 0, 2, false},
        {"close: drops back", 0, 100, 8, 9.9f, 0, 2, 0, -1, 2, 2, false},
        {"at the close range: keeps chasing", 0, 100, 8, 10, 0, 2, 0, -1, 0, 2, false},
        {"weak and close: drops back", 0, 29, 7, 5, 0, 2, 0, -1, 2, 2, false},
        {"weak, close and behind: target behind", 0, 29, 7, 5, 1, 2, 0, -1, 4, 2, false},
        {"four in play: hunts the players", 0, 100, 4, 50, 0, 2, 0, -1, 0, 6, true},
        {"five in play: its own strategy", 0, 100, 5, 50, 0, 2, 0, -1, 0, 2, false},
        {"four in play, already hunting", 0, 100, 4, 50, 0, 6, 0, -1, 0, 6, false},
        {"stuck: backs off", 0, 100, 8, 50, 0, 2, 0, 5, 5, 2, false},
        {"no target: no distance", 0, 100, 8, 0, 0, 2, 0, -1, 0, 2, false},
        {"fleeing, six in play", 1, 100, 6, 50, 0, 2, 0, -1, 1, 2, false},
        {"fleeing, five in play: chases again", 1, 100, 5, 50, 0, 2, 0, -1, 0, 2, true},
        {"dropping back lasts one think", 2, 100, 8, 5, 0, 2, 0, -1, 0, 2, false},
        {"target behind waits for the brake step", 4, 100, 8, 50, 0, 2, 0, -1, 4, 2, false},
        {"backing off, timer running", 5, 100, 8, 50, 0, 2, 10 * kSecond, -1, 5, 2, false},
        {"backing off, timer passed", 5, 100, 8, 50, 0, 2, 10 * kSecond - 1, -1, 0, 2, false},
        {"race over", 6, 10, 3, 5, 1, 2, 0, -1, 6, 2, false},
    };
    for (const BattleRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row begins with a new scene, and `arena` must come after the reset because it
        // writes into the race the reset returns.
        race = RaceSceneReset();
        arena(r.inPlay);
        setNow(10 * kSecond);
        Car* c = driven(0, r.state);
        Car* t = plain(1, r.targetX, 0);
        AiController* a = ai(c);
        // A target x of 0 stands for no target at all. The other car still exists on the same
        // spot, but the controller does not point to it, so no distance can be measured.
        a->target = r.targetX != 0 ? t : nullptr;
        a->targetBehind = r.behind;
        a->strategy = r.strategy;
        // Preset to 1 so that the end of a back-off can be seen clearing it.
        a->reverse = 1;
        a->timer = r.timer;
        c->health = r.health;
        gAiScript.stuckState = r.stuck;
        stateStep(c);
        EXPECT_EQ(a->state, r.want) << trace();
        EXPECT_EQ(a->strategy, r.wantStrategy);
        // Switching to the hunt with four cars left picks a target at once, as does going back
        // from fleeing to chasing. A car already hunting keeps the target it has.
        EXPECT_EQ(called("Ai_PickTarget(0)"), r.picks) << trace();
        EXPECT_EQ(called("Ai_CheckStuck(0)"), r.state == 0) << "only the chase runs the stuck test";
        // One timer serves two purposes. While backing off it marks the end, and it must be
        // strictly past: at exactly 10 s the car still backs off, one nanosecond less and it is
        // done. It is then set to 10 + 3 = 13 s, the time until which the stuck test rests.
        if (r.state == 5) {
            EXPECT_EQ(a->reverse, r.want == 5 ? 1 : 0);
            EXPECT_EQ(a->timer, r.want == 5 ? r.timer : 13 * kSecond) << "the stuck test rests three seconds";
        }
    }
}

// ---- Bomb tag

TEST_F(Think, InBombTagTheHolderChasesAndEveryoneElseFlees) {
    // Holding the bomb decides the role. Getting it pulls a car out of fleeing, out of
    // target-behind and even out of a back-off whose timer has 10 s left. Losing it sends a chaser
    // into fleeing. Only the race-over state ignores it.
    struct Row {
        const char* name;
        s32 state;
        bool holder;
        u8 behind;
        u64 timer;  // now is 10 s
        s32 want;
        // True only when the car changes into the chaser in this step. A car that already chases
        // with the bomb is not set up again, so its strategy stays as it was.
        bool chaser;  // became the chaser this think
        bool stuckTest;
    } rows[] = {
        {"chasing without the bomb: flees", 0, false, 0, 0, 1, false, true},
        {"chasing with the bomb", 0, true, 0, 0, 0, false, true},
        {"fleeing, given the bomb: chases", 1, true, 0, 0, 0, true, true},
        {"fleeing without the bomb", 1, false, 0, 0, 1, false, true},
        {"chasing, target behind", 0, true, 1, 0, 4, false, true},
        {"fleeing, target behind", 1, false, 1, 0, 4, false, true},
        {"target behind, given the bomb", 4, true, 1, 0, 0, true, false},
        {"target behind without the bomb", 4, false, 1, 0, 4, false, false},
        {"backing off with the bomb leaves at once", 5, true, 0, 20 * kSecond, 0, true, false},
        {"backing off without the bomb", 5, false, 0, 20 * kSecond, 5, false, false},
        {"back-off over without the bomb: flees", 5, false, 0, 5 * kSecond, 1, false, false},
        {"back-off over with the bomb: chases", 5, true, 0, 5 * kSecond, 0, true, false},
        {"race over", 6, true, 1, 0, 6, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        race = RaceSceneReset();
        arena(6);
        game(3, 1);
        setNow(10 * kSecond);
        Car* c = driven(0, r.state);
        Car* other = plain(1, 50, 0);
        bomb(r.holder ? c : other);
        AiController* a = ai(c);
        a->targetBehind = r.behind;
        a->reverse = 1;
        a->timer = r.timer;
        // Values unlike those a new chaser gets, so the checks can tell a set-up chaser (4, 1, 2,
        // 2) from an untouched controller.
        a->strategy = 7, a->interestReset = 5, a->keepCountdown = 9, a->keepPeriod = 9;
        stateStep(c);
        EXPECT_EQ(a->state, r.want) << trace();
        EXPECT_EQ(called("Ai_PickTarget(0)"), r.chaser) << trace();
        // In bomb tag a fleeing car runs the stuck test too, whereas in the arena battle only the
        // chase does.
        EXPECT_EQ(called("Ai_CheckStuck(0)"), r.stuckTest) << trace();
        // A new chaser goes for the nearest car with a low starting interest of 1 and a countdown
        // of 2, so it soon reconsiders its target. Interest of 10 or more would stop the re-check.
        if (r.chaser) {
            EXPECT_EQ(a->strategy, 4) << "the nearest car";
            EXPECT_EQ(a->interestReset, 1);
            EXPECT_EQ(a->keepCountdown, 2);
            EXPECT_EQ(a->keepPeriod, 2);
        } else {
            EXPECT_EQ(a->strategy, 7);
        }
        if (r.state == 5) {
            EXPECT_EQ(a->reverse, r.want == 5 ? 1 : 0);
            // The rest period is checked only where the back-off ran out by itself, at 5 s. The
            // row that leaves early, with its timer at 20 s, makes no claim about the timer.
            if (r.timer < 10 * kSecond) EXPECT_EQ(a->timer, 13 * kSecond) << "the stuck test rests three seconds";
        }
    }
}

// ---- Circuits

TEST_F(Think, OnACircuitTheLaterTestsOverrideTheEarlierAndTheStuckTestComesLast) {
    // From following, each test can replace the result of the one before: a car ahead gives 8, a
    // player beside 9, the laps completed 12 and being stuck 11. The row with all four true ends
    // at 11. States 8 and 12 are not left by this step, whatever the script answers.
    struct Row {
        const char* name;
        s32 state;
        u8 ahead, beside;
        s32 laps;  // completed; the track has 3
        s32 stuck;
        u64 timer;  // now is 10 s
        s32 want;
    } rows[] = {
        {"following", 7, 0, 0, 1, -1, 0, 7},
        {"a car ahead: lines up", 7, 1, 0, 1, -1, 0, 8},
        {"a car ahead, a player beside: makes room", 7, 1, 1, 1, -1, 0, 9},
        {"last lap, a player beside: finished", 7, 1, 1, 3, -1, 0, 12},
        {"last lap, a player beside, stuck: backs up", 7, 1, 1, 3, 11, 0, 11},
        {"a lap to go", 7, 0, 0, 2, -1, 0, 7},
        {"before the first crossing", 7, 0, 0, -1, -1, 0, 7},
        {"making room, the player still beside", 9, 0, 1, 1, -1, 0, 9},
        {"making room, nobody beside", 9, 0, 0, 1, -1, 0, 7},
        {"lining up waits for the aim step", 8, 1, 1, 3, 11, 0, 8},
        {"finished is final", 12, 1, 1, 3, 11, 0, 12},
        {"backing up, timer running", 11, 0, 0, 1, -1, 10 * kSecond, 11},
        {"backing up, timer passed", 11, 0, 0, 1, -1, 10 * kSecond - 1, 7},
    };
    // Three laps on the track that `circuit` selects. A car with 3 completed is finished and one
    // with 2 is not. The -1 before the first crossing must compare as a signed number, or it would
    // count as finished.
    gLapsPerTrack[4] = 3;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        race = RaceSceneReset();
        circuit();
        setNow(10 * kSecond);
        Car* c = driven(0, r.state);
        c->lapsDone = r.laps;
        AiController* a = ai(c);
        a->reverse = 1;
        a->timer = r.timer;
        // The script's answers stand in for the search ahead and the lane check; `laneMoved` is
        // how a player beside is reported.
        gAiScript.targetAhead = r.ahead;
        gAiScript.laneMoved = r.beside;
        gAiScript.stuckState = r.stuck;
        stateStep(c);
        EXPECT_EQ(a->state, r.want) << trace();
        EXPECT_EQ(called("Ai_CheckStuck(0)"), r.state == 7) << trace();
        if (r.state == 11 && r.want == 7) {
            EXPECT_EQ(a->reverse, 0);
            EXPECT_EQ(a->timer, 13 * kSecond) << "the stuck test rests three more seconds";
        }
    }
}

// ---- The aim step

TEST_F(Think, EachStateTakesItsAimThenTheControls) {
    // `calls` is the complete trace, so the order is checked too: first the aim, then the limit on
    // the target point in the arena states 0 to 6, and the controls last. Steering earlier would
    // work from an aim not yet final. Lining up matches the lane once and returns to 7 in the same
    // step, which is how state 8 ends.
    struct Row {
        s32 state;
        s32 arena;
        bool bombTag, holder;
        const char* calls;
        s32 stateAfter;
    } rows[] = {
        {0, 1, false, false, "Ai_PickTarget2(0) Ai_ConstrainTarget(0) Ai_Steer(0)", 0},
        {1, 1, false, false, "Ai_SetEvadePoint(0) Ai_ConstrainTarget(0) Ai_Steer(0)", 1},
        {2, 1, false, false, "Ai_ConstrainTarget(0) Ai_Steer(0)", 2},
        {4, 1, false, false, "Ai_ComputeIntercept(0,1) Ai_BrakeOrReverse(0) Ai_ConstrainTarget(0) Ai_Steer(0)", 4},
        {4, 1, true, true, "Ai_ComputeIntercept(0,1) Ai_BrakeOrReverse(0) Ai_ConstrainTarget(0) Ai_Steer(0)", 4},
        {4, 1, true, false, "Ai_SetEvadePoint(0) Ai_BrakeOrReverse(0) Ai_ConstrainTarget(0) Ai_Steer(0)", 4},
        {5, 1, false, false, "Ai_ComputeIntercept(0,1) Ai_ConstrainTarget(0) Ai_Steer(0)", 5},
        {5, 1, true, false, "Ai_ComputeIntercept(0,2) Ai_ConstrainTarget(0) Ai_Steer(0)", 5},
        {6, 1, false, false, "Ai_ConstrainTarget(0) Ai_Steer(0)", 6},
        {7, 0, false, false, "Ai_UpdateLaneOffset(0) Ai_Steer(0)", 7},
        {8, 0, false, false, "Ai_MatchTargetLane(0) Ai_UpdateLaneOffset(0) Ai_Steer(0)", 7},
        {9, 0, false, false, "Ai_UpdateLaneOffset(0) Ai_Steer(0)", 9},
        {11, 0, false, false, "Ai_UpdateTargetPoint(0) Ai_Steer(0)", 11},
        {12, 0, false, false, "Ai_UpdateLaneOffset(0) Ai_Steer(0)", 12},
        {13, 1, false, false, "Ai_Steer(0)", 13},
        {14, 1, false, false, "Ai_Steer(0)", 14},
        {3, 1, false, false, "Ai_ConstrainTarget(0) Ai_Steer(0)", 3},
        {10, 0, false, false, "Ai_Steer(0)", 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << (r.bombTag ? " bomb tag" : "")
                                        << (r.holder ? " holder" : ""));
        race = RaceSceneReset();
        race->arena = r.arena;
        if (r.bombTag) game(3, 1);
        Car* c = driven(0, r.state);
        Car* t = plain(1, 40, 0);
        Car* h = plain(2, -40, 0);
        // When our car is not the holder, car 2 is, while the target is car 1. The ids in the
        // trace then tell which of them was aimed at.
        if (r.bombTag) bomb(r.holder ? c : h);
        AiController* a = ai(c);
        a->target = t;
        // Preset so that the back-off row can show it being cleared.
        a->targetBehind = 1;
        CallTrace_Clear();
        OnGame([&] { Ai_Update(c); });
        EXPECT_EQ(trace(), r.calls);
        EXPECT_EQ(a->state, r.stateAfter);
        // Both backing states hold reverse. It stays on until the state step ends the manoeuvre.
        if (r.state == 5 || r.state == 11) {
            EXPECT_EQ(a->reverse, 1);
        }
        if (r.state == 5) {
            EXPECT_EQ(a->targetBehind, 0);
            EXPECT_EQ(a->target.get(), r.bombTag ? h : t) << "in bomb tag the back-off faces the holder";
        }
    }
}

// The aim is the target's position plus its velocity times the estimate. At 2.99 s that is 10 + 2
// x 2.99 = 15.98 and 5 - 2.99 = 2.01. From 3 s on, 2 s are used, giving (14, 3), so a far target
// is not led by too much. Dropping back uses minus one second: (8, 6).
TEST_F(Think, TheInterceptAimLeadsTheTargetByItsTimeCutToTwoSecondsFromThree) {
    struct Row {
        s32 state;
        f32 time;
        f32 wantX, wantZ;
        f32 wantSide;
    } rows[] = {
        {0, 1.0f, 12, 4, -1},   // target at (10, 5) moving (2, -1)
        {0, 2.99f, 15.98f, 2.01f, -1},
        {0, 3.0f, 14, 3, -1},
        {0, 40.0f, 14, 3, -1},
        {0, 0.0f, 10, 5, -1},
        {0, -1.0f, 8, 6, -1},   // the result untouched
        {4, 1.5f, 13, 3.5f, -1},
        {5, 2.0f, 14, 3, -1},
        {2, 9.0f, 8, 6, -1},    // drop back: a second behind, whatever the estimate
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " time " << r.time);
        race = RaceSceneReset();
        race->arena = 1;
        Car* c = driven(0, r.state);
        Car* t = plain(1, 10, 5);
        // The velocity is set in the previous snapshot alone, and the aim has to follow it.
        t->rb.body.prev.vel = {2, 0, -1};
        AiController* a = ai(c);
        a->target = t;
        gAiScript.interceptTime = r.time;
        OnGame([&] { Ai_Update(c); });
        EXPECT_NEAR(a->aim.x, r.wantX, 1e-4f);
        EXPECT_EQ(a->aim.y, 0.0f);
        EXPECT_NEAR(a->aim.z, r.wantZ, 1e-4f);
        EXPECT_EQ(a->aimSide, r.wantSide) << "the aim lies to the +z side of a car heading +x";
    }
    // Mirrored: the other side.
    race = RaceSceneReset();
    race->arena = 1;
    Car* c = driven(0, 0);
    Car* t = plain(1, 10, -5);
    // An aim on the -z side gives +1, the opposite sign to the rows above. The estimate of 0 puts
    // the aim on the target itself.
    ai(c)->target = t;
    gAiScript.interceptTime = 0;
    OnGame([&] { Ai_Update(c); });
    EXPECT_EQ(ai(c)->aimSide, 1.0f);
}

// These four states aim at the target car, so with none they have nothing to aim at. The old aim
// and side must survive, and the controls still run on them.
TEST_F(Think, WithoutATargetTheAimStays) {
    for (s32 state : {0, 2, 4, 5}) {
        SCOPED_TRACE(state);
        race = RaceSceneReset();
        race->arena = 1;
        Car* c = driven(0, state);
        AiController* a = ai(c);
        a->aim = {3, 4, 5};
        a->aimSide = -1;
        CallTrace_Clear();
        OnGame([&] { Ai_Update(c); });
        EXPECT_EQ(a->aim.x, 3.0f);
        EXPECT_EQ(a->aim.z, 5.0f);
        EXPECT_EQ(a->aimSide, -1.0f);
        EXPECT_FALSE(called("Ai_ComputeIntercept")) << trace();
        EXPECT_TRUE(called("Ai_Steer(0)"));
    }
}

// ---- The team flag game

class Team : public Think {
protected:
    // The base set-up clears the flag and team pointers, so it has to run before the records are
    // installed here.
    void SetUp() override {
        Think::SetUp();
        arena(6);
        game(3, 2);
        gRaceSetupPlayers = 2;
        for (s32 s = 0; s < 2; s++) {
            OnGame([&] {
                flags[s] = static_cast<FlagData*>(Mem_Alloc(sizeof(FlagData)));
                bases[s] = static_cast<TeamRecord*>(Mem_Alloc(sizeof(TeamRecord)));
            });
            // Zeroed records mean that both flags start out free, with no carrier.
            std::memset(flags[s], 0, sizeof(FlagData));
            std::memset(bases[s], 0, sizeof(TeamRecord));
            gFlagData[s] = flags[s];
            gTeamRecord[s] = bases[s];
        }
        // The sides mirror each other, and each base lies 20 beyond its flag. The x of the aim
        // alone then tells flag from base and one team from the other.
        flags[0]->pos = {-100, 0, 0}, bases[0]->base = {-120, 0, 0};
        flags[1]->pos = {100, 0, 0}, bases[1]->base = {120, 0, 0};
        // Team of record 0: cars 0-2 (0 is ours); record 1: cars 3-5.
        for (s32 i = 0; i < 3; i++) bases[0]->members[i] = mine[i] = i == 0 ? driven(0, 0) : plain(i, -80, 0);
        // The opponents stand ever farther from our flag at x -100: about 100.5, 104.4 and 111.8
        // for z of 10, 30 and 50.
        others[0] = plain(3, 0, 10);
        others[1] = plain(4, 0, 30);
        others[2] = plain(5, 0, 50);
        for (s32 i = 0; i < 3; i++) bases[1]->members[i] = others[i];
        me = mine[0];
        // A marker value: aims that are plain points, such as a flag or a base, must leave the
        // side alone.
        ai(me)->aimSide = -1;
    }
    FlagData* flags[2] = {};
    TeamRecord* bases[2] = {};
    Car* mine[3] = {};
    Car* others[3] = {};
    Car* me = nullptr;
    // Calls the team step directly and skips the frame counter, so each call is a full think.
    void teamThink() {
        CallTrace_Clear();
        OnGame([&] { Ai_SelectTeamTarget(me); });
    }
};

// While the flag is free the attacker heads for it at x 100. Once it is the carrier it turns for
// its own base at x -120. Both aims are fixed points, so the trace has no intercept call.
TEST_F(Team, AnAttackerGoesForTheFreeFlagAndCarriesItHomeKeepingItsAimSide) {
    ai(me)->state = kAiStateAttack;
    teamThink();
    EXPECT_EQ(ai(me)->aim.x, 100.0f) << "the other team's flag";
    EXPECT_EQ(ai(me)->aimSide, -1.0f);
    EXPECT_EQ(trace(), "Ai_ConstrainTarget(0) Ai_Steer(0)");
    flags[1]->carried = 1;
    flags[1]->carrier = me;
    teamThink();
    EXPECT_EQ(ai(me)->aim.x, -120.0f) << "its own base";
    EXPECT_EQ(ai(me)->aimSide, -1.0f);
}

TEST_F(Team, AnAttackerWhoseTeammateCarriesTheFlagGoesForTheFarthestOpponent) {
    ai(me)->state = kAiStateAttack;
    flags[1]->carried = 1;
    flags[1]->carrier = mine[1];  // at (-80, 0, 0)
    // An estimate of 0 puts the aim exactly on the target, which is why z 50 is expected below.
    gAiScript.interceptTime = 0;
    teamThink();
    // Car 5 is the farthest of the three from this car and from the carrier alike.
    EXPECT_EQ(ai(me)->target.get(), others[2]);
    EXPECT_EQ(trace(), "Ai_ComputeIntercept(0,5) Ai_ConstrainTarget(0) Ai_Steer(0)");
    EXPECT_EQ(ai(me)->aim.z, 50.0f);
}

// Distance is measured from the defender's own flag, and only a strictly larger one replaces the
// best, so with z of 30, 30 and 10 the first car stays. With one player the third opponent is left
// out, which makes car 4 at z 30 the farthest. A carrier overrides distance: it is chased even
// when it is the nearest.
TEST_F(Team, ADefenderMarksTheOpponentFarthestFromItsFlagOrChasesTheCarrier) {
    struct Row {
        const char* name;
        s32 players;
        f32 z[3];        // the opponents' z (x 0), their flag distance from (-100, 0)
        s32 carriedBy;   // -1 free, else the opponent carrying our flag
        s32 want;        // opponent index
    } rows[] = {
        {"the farthest", 2, {10, 30, 50}, -1, 2},
        {"the third only with two players", 1, {10, 30, 50}, -1, 1},
        {"a tie goes to the earlier", 2, {30, 30, 10}, -1, 0},
        {"the carrier", 2, {10, 30, 50}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gRaceSetupPlayers = r.players;
        // Only the current snapshot moves. The tie row depends on that, as the previous snapshot
        // still has the third car at z 50, the farthest.
        for (s32 i = 0; i < 3; i++) others[i]->rb.body.state.pos = {0, 0, r.z[i]};
        flags[0]->carried = r.carriedBy >= 0;
        flags[0]->carrier = r.carriedBy >= 0 ? others[r.carriedBy] : nullptr;
        ai(me)->state = kAiStateDefend;
        // Cleared so that a target from the row before cannot pass for this row's answer.
        ai(me)->target = nullptr;
        teamThink();
        EXPECT_EQ(ai(me)->target.get(), others[r.want]);
        // The pattern stops after the comma because the opponent's id changes from row to row.
        EXPECT_TRUE(called("Ai_ComputeIntercept(0,")) << trace();
    }
}

TEST_F(Team, TheOtherTeamsCarsFindTheirOwnSide) {
    // A car of the second record defends the second flag.
    Car* rival = others[1];
    // The rival was built without a controller, so it borrows one from an extra car that belongs
    // to neither team. The side must be found from the rival's place in the second record, not
    // from the car the controller was made with.
    Car* t = driven(9, kAiStateDefend);
    rival->driver = t->driver;
    ai(rival)->state = kAiStateDefend;
    flags[1]->carried = 1;
    flags[1]->carrier = mine[2];
    CallTrace_Clear();
    OnGame([&] { Ai_SelectTeamTarget(rival); });
    EXPECT_EQ(ai(rival)->target.get(), mine[2]);
}

// Two ways of having nobody to mark: empty member slots, and a flag marked as carried with a null
// carrier. In both, the old aim stays, no intercept is computed and the controls still run.
TEST_F(Team, NoTeamMemberOrCarrierLeavesTheAimWhereItWas) {
    ai(me)->state = kAiStateDefend;
    ai(me)->aim = {1, 2, 3};
    for (auto& m : bases[1]->members) m = nullptr;
    teamThink();
    EXPECT_EQ(ai(me)->aim.x, 1.0f);
    EXPECT_EQ(ai(me)->target.get(), nullptr);
    flags[0]->carried = 1;  // carried, but by no car
    teamThink();
    EXPECT_EQ(ai(me)->aim.x, 1.0f);
    EXPECT_EQ(trace(), "Ai_ConstrainTarget(0) Ai_Steer(0)");
}

}  // namespace
