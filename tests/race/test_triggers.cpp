// Trigger lines crossed by cars, knock-away props hit by cars and trigger
// props flying off with them, once per physics chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/core/game.h"
#include "game/race/progress.h"
#include "game/race/track_object.h"
#include "game/race/triggers.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"
#include "tests/race/rules_kit.h"

namespace {
// The knocked prop's flight from seed 12345 (car at 20 along +x, prop 3
// ahead of it).
constexpr f64 GOLDEN_VX = 0x1.25417p+3, GOLDEN_VY = 0x1.03d2e8p+3, GOLDEN_VZ = -0x1.31920ap-4;
// Hex floats spell out the exact bits and fit an f32 mantissa, so the casts below lose nothing and
// the flight can be compared with EXPECT_EQ. The spin has no y part here; the test expects exactly
// 0 for it.
constexpr f64 GOLDEN_SX = 0x1.2c29b4p+2, GOLDEN_SZ = -0x1.799fdp+2;

// Fixture for one car and a few lines laid across its path. A test places a line, gives the car an
// old and a new position with move(), and reads from the call trace what a single check did.
class Triggers : public RulesScene {
protected:
    void SetUp() override {
        RulesScene::SetUp();
        gridTrack(8, 8, -128, -128, 32);
        // The checks write both of these arrays, so they start from zero. A slot word left at 7,
        // for example, would make a later track 8 checkpoint with argument 7 count as crossed
        // already.
        for (s32 p = 0; p < 4; p++) gWrongWayShown[p] = 0;
        for (s32 i = 0; i < 12; i++) gTrack8Table[i] = 0;
    }
    // Makes a zeroed line in game memory and enters it in the grid. As the tests below show, flag
    // 1 admits cars a human is driving, 2 admits computer cars as well, and 8 tests the car's
    // corners one by one. The line stays in the grid for the whole test; setting its type to 0
    // retires it.
    TriggerLine* line(s32 kind, f32 ax, f32 az, f32 bx, f32 bz, u32 flags, s32 arg = 30) {
        TriggerLine* l = nullptr;
        OnGame([&] { l = static_cast<TriggerLine*>(Mem_Alloc(sizeof(TriggerLine))); });
        std::memset(l, 0, sizeof *l);
        l->type = 26, l->kind = kind, l->a = {ax, 0, az}, l->b = {bx, 0, bz}, l->flags = flags, l->arg = arg;
        // fmin and fmax let the ends come in either order. The margin of 10 gives a line along one
        // axis a rectangle with some width: (0,-10) to (0,10) is entered over x -10..10 and z
        // -20..20.
        OnGame([&] { Grid_AddObjToCellsInRect(l, std::fmin(ax, bx) - 10, std::fmin(az, bz) - 10,
                                              std::fmax(ax, bx) + 10, std::fmax(az, bz) + 10); });
        return l;
    }
    // Runs one check and returns just the calls it made. The car's old and new positions are left
    // alone, so calling this again without a move() repeats the same crossing; several tests rely
    // on that.
    static std::string check(Car* car) {
        CallTrace_Clear();
        OnGame([&] { Car_CheckTriggersAndPickups(car); });
        return CallTrace_Text();
    }
};

TEST_F(Triggers, ALineIsCrossedByTheCarsItsFlagsName) {
    struct Case {
        u32 flags;
        s32 computer;   // 2: a human's car after its finish (computer-driven)
        bool crossed;
    } cases[] = {{1, 0, true}, {1, 1, false}, {1, 2, false}, {2, 0, true}, {2, 1, true}, {2, 2, true}, {0, 0, false}};
    for (const Case& c : cases) {
        // Forgets the car of the previous row, so that it takes no part in this one.
        race->carCount = 0;
        Car* car = boxCar(1, 0, 0, c.computer == 1 ? -1 : 0);
        // A finished human keeps pad 0 but has the computer field set. Flag 1 must go by that
        // field: this row expects no crossing, while the same pad with the field clear crosses.
        if (c.computer == 2) car->computer = 1;
        TriggerLine* only = line(3, 0, -10, 0, 10, c.flags, 30);
        move(car, -1, 0, 1, 0);
        std::string t = check(car);
        EXPECT_EQ(CountOf(t, "Race_OnCheckpointTime:1,30"), c.crossed ? 1u : 0u) << c.flags << c.computer << t;
        only->type = 0;  // out of the next rows' way
    }
}

TEST_F(Triggers, CrossingsReportTheirSide) {
    line(3, 0, -10, 0, 10, 2, 30);
    Car* car = boxCar(1, 0, 0, 0);
    move(car, -1, 0, 1, 0);
    EXPECT_NE(check(car).find("Race_OnCheckpointTime:1,30"), std::string::npos);
    // The same line taken towards -x. The first number in the trace is the side, 1 towards +x and
    // 0 towards -x, and the second is the line's argument.
    move(car, 1, 0, -1, 0);
    EXPECT_NE(check(car).find("Race_OnCheckpointTime:0,30"), std::string::npos);
}

TEST_F(Triggers, AWideLineCrossedSquarelyReportsEachCorner) {
    line(3, 0, -10, 0, 10, 2 | 8, 30);
    Car* car = boxCar(1, 0, 0, 0);
    // Half extents 2 along x: all four corners cross between x -3 and 3.
    move(car, -3, 0, 3, 0);
    // The front corners go from x -1 to 5 and the rear ones from -5 to 1, so both pairs pass x 0
    // and one check reports four times.
    EXPECT_EQ(CountOf(check(car), "Race_OnCheckpointTime:1,30"), 4u);
    // Only the front corners reach the line.
    move(car, -2.5f, 0, -1.5f, 0);
    // Front corners go from -0.5 to 0.5 and cross; the rear ones go from -4.5 to -3.5 and stay
    // short of the line.
    EXPECT_EQ(CountOf(check(car), "Race_OnCheckpointTime:1,30"), 2u);
}

// With equal old and new positions there is no path to cross a line, even when a point lies right
// on it. At x 3 the front corners stand at x 5, exactly on the wide line.
TEST_F(Triggers, ACarThatDidNotMoveCrossesNothing) {
    line(3, 0, -10, 0, 10, 2, 30);
    line(3, 5, -10, 5, 10, 2 | 8, 31);
    struct Case {
        f32 x;
    } cases[] = {{0}, {5}, {3}, {-20}};   // on a line, on the wide line, beside, far
    for (const Case& c : cases) {
        race->carCount = 0;
        Car* car = boxCar(1, c.x, 0, 0);
        EXPECT_EQ(CountOf(check(car), "Race_OnCheckpointTime"), 0u) << c.x;
    }
}

TEST_F(Triggers, ACarWithNoGridCellCrossesNothing) {
    line(3, 0, -10, 0, 10, 2, 30);
    Car* car = boxCar(1, 0, 0, 0);
    move(car, -1, 0, 1, 0);
    // The move above is a real crossing, so the empty trace can come only from the lost mesh:
    // lines are found through the car's grid cell, and without one the check makes no traced call
    // at all.
    OnGame([] { Track_ForgetMesh(); });
    EXPECT_EQ(check(car), "");
}

TEST_F(Triggers, LapSectorLinesCountOnlyInTheTimeTrial) {
    line(1, 0, -10, 0, 10, 2, 0);
    Car* car = boxCar(1, 0, 0, 0);
    move(car, -1, 0, 1, 0);
    EXPECT_EQ(CountOf(check(car), "Racer_UpdateLapTiming"), 0u);
    // Game type 2 is the time trial. The car has not been moved again, so the same crossing that
    // was ignored a moment ago now counts.
    gRaceSetupGameType = 2;
    EXPECT_EQ(CountOf(check(car), "Racer_UpdateLapTiming"), 1u);
    move(car, 1, 0, -1, 0);
    EXPECT_EQ(CountOf(check(car), "Racer_DecrementCounter"), 1u);
    // Track 8: a line whose argument is the slot's table word is skipped.
    gRaceSetupTrack = 8;
    // The line's argument is 0, so a table word of 0 matches it and the line is skipped. With 1 it
    // differs and the backward crossing, still in place from the last move(), counts again.
    gTrack8Table[0] = 0;
    EXPECT_EQ(CountOf(check(car), "Racer_"), 0u);
    gTrack8Table[0] = 1;
    EXPECT_EQ(CountOf(check(car), "Racer_DecrementCounter"), 1u);
}

TEST_F(Triggers, CheckpointsOnTrackEightSkipTheLastOneCrossed) {
    gRaceSetupTrack = 8;
    line(3, 0, -10, 0, 10, 2, 7);
    Car* car = boxCar(1, 0, 0, 0);
    move(car, -1, 0, 1, 0);
    EXPECT_EQ(CountOf(check(car), "Race_OnCheckpointTime:1,7"), 1u);
    // The crossing stores the line's argument in the slot's word, which is why the identical check
    // after it stays silent.
    EXPECT_EQ(gTrack8Table[0], 7);
    EXPECT_EQ(CountOf(check(car), "Race_OnCheckpointTime"), 0u);
    gRaceSetupGameType = 2;
    // Clearing the word rules out the repeat test, leaving the game type as the reason for the
    // silence.
    gTrack8Table[0] = 0;
    EXPECT_EQ(CountOf(check(car), "Race_OnCheckpointTime"), 0u);   // never in the time trial
}

TEST_F(Triggers, ATunnelLineHidesTheWeatherOneWayAndShowsItTheOther) {
    line(2, 0, -10, 0, 10, 2, 0);
    Car* car = boxCar(1, 0, 0, 0);
    move(car, -1, 0, 1, 0);
    // Comparing the whole trace also fixes the order of the two calls and shows that nothing else
    // was called.
    EXPECT_EQ(check(car), "Sound_SetTriggerParam Weather_Suppress");
    EXPECT_EQ(car->weather, 1);
    move(car, 1, 0, -1, 0);
    EXPECT_EQ(check(car), "Sound_SetTriggerParam Weather_Unsuppress");
    EXPECT_EQ(car->weather, 0);
}

TEST_F(Triggers, SegmentResetsPutTheCarOnTheTablesSegment) {
    struct Case {
        s32 track, arg;
        bool forward;
        s32 seg;
    } cases[] = {{9, 0, true, 74},  {9, 0, false, 56},  {9, 5, true, 187}, {9, 5, false, 172}, {4, 0, true, 45},
                 {4, 1, false, 338}, {5, 2, true, 41}, {7, 1, false, 8},  {10, 0, false, 14}, {6, 0, true, -1}};
    // Above the highest segment in the table, 338, so the path length refuses none of the rows.
    race->nodeCount = 400;
    for (const Case& c : cases) {
        race->carCount = 0;
        gRaceSetupTrack = c.track;
        Car* car = boxCar(1, 0, 0);   // a computer car: the segment only
        // A value no row sets, so track 6, which has no entry for this line, shows up as still -1.
        car->seg = -1;
        TriggerLine* l = line(4, 0, -10, 0, 10, 2, c.arg);
        if (c.forward) move(car, -1, 0, 1, 0);
        else move(car, 1, 0, -1, 0);
        check(car);
        EXPECT_EQ(car->seg, c.seg) << c.track << " " << c.arg << c.forward;
        // All rows put their line in the same place; a live one from an earlier row would be
        // crossed too and could set the segment again.
        l->type = 0;
    }
}

// A segment must be below the node count. Segment 187 is refused and logged with 187 nodes,
// leaving the old 3, and is taken with 188.
TEST_F(Triggers, ASegmentPastThePathIsNotApplied) {
    gRaceSetupTrack = 9;
    race->nodeCount = 187;
    line(4, 0, -10, 0, 10, 2, 5);
    Car* car = boxCar(1, 0, 0);
    car->seg = 3;
    move(car, -1, 0, 1, 0);
    LogCapture log;
    check(car);
    EXPECT_EQ(car->seg, 3);
    EXPECT_EQ(CountOf(log.text(), "race: segment reset to 187"), 1u) << log.text();
    race->nodeCount = 188;
    check(car);
    EXPECT_EQ(car->seg, 187);
}

TEST_F(Triggers, AHumanGoingAgainstTheResetSeesTheWrongWaySign) {
    gRaceSetupTrack = 9;
    race->nodeCount = 400;
    line(4, 0, -10, 0, 10, 2, 0);
    Car* car = boxCar(1, 0, 0, 0);
    car->dir = 1;
    // Against dir 1 this crossing both resets the segment, to 56 as in the table test, and puts up
    // the sign.
    move(car, 1, 0, -1, 0);   // backward against a forward-driving car
    std::string t = check(car);
    EXPECT_EQ(car->seg, 56);
    EXPECT_EQ(gWrongWayShown[0], 1);
    EXPECT_EQ(car->raceByte, 1);
    EXPECT_EQ(CountOf(t, "Announcer_QueueRandom:134,135"), 1u) << t;
    move(car, -1, 0, 1, 0);   // the right way again: the sign goes
    t = check(car);
    EXPECT_EQ(gWrongWayShown[0], 0);
    EXPECT_EQ(CountOf(t, "Ui_RemoveElement:226"), 0u) << t;   // no UI in this scene
    sGameRecord.mode = 25;    // nothing in the attract race
    // The reset would give 56, so a 0 left standing proves that the line did nothing.
    car->seg = 0;
    move(car, 1, 0, -1, 0);
    check(car);
    EXPECT_EQ(car->seg, 0);
}

// On track 8 the line's argument is itself a segment and the car's own is never changed. A human
// more than 25 segments from it is warned: with argument 100, segment 75 is 25 away and passes,
// while 74 and 126 are 26 away. The game type picks the voice: announcer, message or none.
TEST_F(Triggers, TrackEightsResetLinesWarnHumansFarFromThem) {
    gRaceSetupTrack = 8;
    line(4, 0, -10, 0, 10, 2, 100);
    Car* cpu = boxCar(1, 0, 0);
    cpu->seg = 10;
    move(cpu, -1, 0, 1, 0);
    EXPECT_EQ(check(cpu), "");
    EXPECT_EQ(cpu->seg, 10);
    struct Case {
        s32 seg;
        s32 gameType;
        bool shown;
        const char* said;
    } cases[] = {{75, 1, false, ""}, {74, 1, true, "Announcer_QueueRandom:134,135"}, {74, 2, true, "Msg_Queue:135"},
                 {74, 3, true, ""}, {126, 1, true, "Announcer_QueueRandom"}};
    for (const Case& c : cases) {
        race->carCount = 0;
        // A row that warns leaves the sign up, which would hide whether the next row raised it.
        gWrongWayShown[0] = 0;
        gRaceSetupGameType = c.gameType;
        Car* car = boxCar(2, 0, 0, 0);
        car->seg = c.seg;
        move(car, -1, 0, 1, 0);
        std::string t = check(car);
        EXPECT_EQ(gWrongWayShown[0], c.shown ? 1 : 0) << c.seg;
        if (*c.said) EXPECT_EQ(CountOf(t, c.said), 1u) << c.seg << t;
        else EXPECT_EQ(CountOf(t, "Msg_Queue") + CountOf(t, "Announcer_QueueRandom"), 0u) << c.seg << t;
        EXPECT_EQ(car->seg, c.seg);
    }
}

// ---- props ----
class PropHits : public Triggers {
protected:
    Prop* prop = nullptr;
    PropModel* model = nullptr;
    void SetUp() override {
        Triggers::SetUp();
        OnGame([&] {
            prop = static_cast<Prop*>(Mem_Alloc(sizeof(Prop)));
            model = static_cast<PropModel*>(Mem_Alloc(sizeof(PropModel)));
        });
        std::memset(prop, 0, sizeof *prop);
        std::memset(model, 0, sizeof *model);
        // Radius 1 around x 3 begins at x 2, just where the box of a car at the origin ends, so
        // the prop is touched without any movement.
        model->radius = 1.0f;
        model->contactKind = 4;
        prop->type = 31;
        prop->visible = 1;
        prop->propModel = model;
        prop->pos = {3, 0, 0};
        prop->centre = {3, 0, 0};
        for (s32 i = 0; i < 3; i++) prop->rot[i] = {i == 0 ? 1.f : 0.f, i == 1 ? 1.f : 0.f, i == 2 ? 1.f : 0.f};
        // Entered near the origin, where the cars stand, rather than at the prop's own x 3, so
        // that the car's cell lists it.
        OnGame([&] { Grid_AddObjToCellsInRect(prop, 0, 0, 1, 1); });
    }
    // Sets the previous and current velocity alike, so the hit does not depend on which one is
    // read. The position stays put.
    static void speed(Car* car, Vec3f v) { car->rb.body.prev.vel = v, car->rb.body.state.vel = v; }
};

TEST_F(PropHits, AKnockedPropFliesOffAlongTheGoldenPath) {
    Car* car = boxCar(1, 0, 0, 0);
    speed(car, {20, 0, 0});
    // The scatter is random, so the golden numbers hold for this seed alone.
    gRandSeed = 12345;
    std::string t = check(car);
    EXPECT_EQ(prop->launched, 1);
    EXPECT_EQ(prop->flightTime, 0.0f);
    char want[96];
    snprintf(want, sizeof want, "Sound_PlayContact:%08x,00000000,0,4,1,1", GamePtr<void>::toAddr(car));
    EXPECT_NE(t.find(want), std::string::npos) << t;
    EXPECT_EQ(prop->vel.x, f32(GOLDEN_VX));
    EXPECT_EQ(prop->vel.y, f32(GOLDEN_VY));
    EXPECT_EQ(prop->vel.z, f32(GOLDEN_VZ));
    EXPECT_EQ(prop->spin.x, f32(GOLDEN_SX));
    EXPECT_EQ(prop->spin.y, 0.0f);
    EXPECT_EQ(prop->spin.z, f32(GOLDEN_SZ));
    // Six draws: two for the axis, one for its length, three for the scatter.
    u32 seed = 12345;
    // Steps the generator by hand. Comparing seeds catches an added or dropped draw, which would
    // shift the random numbers of everything after it.
    for (s32 i = 0; i < 6; i++) seed = seed * 1103515245u + 12345u;
    EXPECT_EQ(u32(gRandSeed), seed);
    // Launched: the next chunk's contact does nothing.
    Vec3f v = prop->vel;
    t = check(car);
    EXPECT_EQ(CountOf(t, "Sound_PlayContact"), 0u);
    EXPECT_EQ(prop->vel.x, v.x);
}

// L is held between 15 and 50 before the 0.35: 15 x 0.35 = 5.25 and 50 x 0.35 = 17.5. The row at
// speed 30 gives L 35, inside the limits, hence 12.25.
TEST_F(PropHits, ASpunPropTurnsByTheClampedPush) {
    model->behaviour = 1;
    prop->behaviour = 1;
    struct Case {
        f32 speed;
        f32 factor;   // clamped L x 0.35
    } cases[] = {{0, 5.25f}, {5, 5.25f}, {30, 35 * 0.35f}, {45, 17.5f}, {100, 17.5f}};
    for (const Case& c : cases) {
        race->carCount = 0;
        prop->launched = 0;
        Car* car = boxCar(1, 0, 0);
        speed(car, {c.speed, 0, 0});
        check(car);
        // The push is along +x: the spin axis is (0, 1, 0) x (1, 0, 0) = -z.
        EXPECT_NEAR(prop->spin.z, -1.5707f * c.factor, 1e-3f) << c.speed;
        EXPECT_NEAR(prop->spin.x, 0.0f, 1e-6f);
        // Spin and time change inversely: 1.5707 x factor times 2 / factor is 3.1414 at any push,
        // so a harder hit turns the prop faster but not further.
        EXPECT_NEAR(prop->spinTime, 2.0f / c.factor, 1e-5f) << c.speed;
    }
}

TEST_F(PropHits, OnlyAVisibleUnlaunchedPropCanBeHit) {
    struct Case {
        s32 visible, launched;
        bool hit;
    } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
    for (const Case& c : cases) {
        race->carCount = 0;
        prop->visible = c.visible, prop->launched = c.launched;
        Car* car = boxCar(1, 0, 0, 0);
        EXPECT_EQ(CountOf(check(car), "Sound_PlayContact"), c.hit ? 1u : 0u) << c.visible << c.launched;
    }
    // Out of reach: the box ends at x 2, the sphere begins at x 2 + 0.01.
    race->carCount = 0;
    prop->launched = 0, prop->visible = 1;
    prop->centre = {3.01f, 0, 0};
    EXPECT_EQ(CountOf(check(boxCar(1, 0, 0, 0)), "Sound_PlayContact"), 0u);
    // Exact contact counts as a hit. The miss before it left the prop unlaunched, so it needs no
    // reset.
    prop->centre = {3.0f, 0, 0};
    EXPECT_EQ(CountOf(check(boxCar(1, 0, 0, 0)), "Sound_PlayContact"), 1u);
}

TEST_F(PropHits, OnlyHumansInTheRaceFeelTheHit) {
    struct Case {
        s32 pad;
        s16 mode;
        u8 wrecked;
        bool rumble;
    } cases[] = {{0, 28, 0, true}, {2, 28, 0, true}, {0, 27, 0, false}, {-1, 28, 0, false}, {0, 28, 1, false}};
    for (const Case& c : cases) {
        race->carCount = 0;
        // The previous row's hit launched the prop, and a launched prop gives no contact, so
        // without this the later rows would see no rumble for the wrong reason.
        prop->launched = 0;
        sGameRecord.mode = c.mode;
        Car* car = boxCar(1, 0, 0, c.pad);
        car->wrecked = c.wrecked;
        std::string t = check(car);
        char want[32];
        snprintf(want, sizeof want, "Pad_Rumble:%d,5,0.75", c.pad);
        EXPECT_EQ(CountOf(t, "Pad_Rumble"), c.rumble ? 1u : 0u) << c.pad << c.mode << t;
        if (c.rumble) EXPECT_NE(t.find(want), std::string::npos) << t;
    }
}

// Cars a and b end 0.5 from the prop and both touch it; the third is 18 away. The later car's
// velocity replaces the earlier one's, with 2 added upwards: b's (4, 5) gives x 4 and y 7, where a
// would have given 1 and 4.
TEST_F(Triggers, ATriggerPropFliesWithTheLastCarTouchingIt) {
    TriggerProp* p = nullptr;
    OnGame([&] { p = static_cast<TriggerProp*>(Mem_Alloc(sizeof(TriggerProp))); });
    std::memset(p, 0, sizeof *p);
    // -1 means at rest; a touch sets it to 0, the start of the flight.
    p->state = -1;
    p->pos = {0, 0, 0};
    Car* a = boxCar(1, 2.5f, 0);
    Car* b = boxCar(2, -2.5f, 0);
    Car* far = boxCar(3, 20, 0);
    a->rb.body.state.vel = {1, 2, 3};
    b->rb.body.state.vel = {4, 5, 6};
    far->rb.body.state.vel = {7, 8, 9};
    OnGame([&] { Trigger_CheckCarsInZone(p); });
    EXPECT_EQ(p->state, 0.0f);
    EXPECT_EQ(p->vel.x, 4.0f);
    EXPECT_EQ(p->vel.y, 7.0f);
    for (s32 k = 0; k < 3; k++) EXPECT_EQ(p->motion[k], 1);
    // Nobody within 1.5 of it: it rests.
    TriggerProp* q = nullptr;
    OnGame([&] { q = static_cast<TriggerProp*>(Mem_Alloc(sizeof(TriggerProp))); });
    std::memset(q, 0, sizeof *q);
    q->state = -1;
    q->pos = {0, 0, 40};
    OnGame([&] { Trigger_CheckCarsInZone(q); });
    EXPECT_EQ(q->state, -1.0f);
}
}  // namespace
