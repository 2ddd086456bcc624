// The TV director and its shots, the orbit camera and the free-fly camera.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/core/game.h"
#include "game/vehicle/physics.h"
#include "game/core/pads.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/ram.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/scene_kit.h"

namespace {
Vec3f add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
f32 len(Vec3f v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// The do-while makes the three checks one statement. Each argument is expanded three times, so it
// should have no side effects, and a braced vector needs its own parentheses or its commas would
// split it into several arguments.
#define EXPECT_VEC_NEAR(v, w, tol)      \
    do {                                \
        EXPECT_NEAR((v).x, (w).x, tol); \
        EXPECT_NEAR((v).y, (w).y, tol); \
        EXPECT_NEAR((v).z, (w).z, tol); \
    } while (0)

// Fixture with a human slot, its car and a camera ready. Tests plant a shot list with UseList,
// begin with Start, then drive the director through Step, reading its state from the globals.
class TvCameras : public SceneCameras {
protected:
    PlayerSlot* slot = nullptr;
    Car* car = nullptr;
    CameraObject* cam = nullptr;
    void SetUp() override {
        SceneCameras::SetUp();
        slot = HumanSlot(0);
        car = slot->car;
        RunOnGameStack([&] { cam = Obj_Create(slot); });
        // A fatal failure here makes the framework skip the test body, so the tests may use cam
        // without checking it.
        ASSERT_NE(cam, nullptr);
    }
    // The table holds one 4-byte list address per track, so track 5 is 20 bytes in. The current
    // track is set along with it, so that the planted list is the one in use.
    void UseList(u32 list, s32 track = 5) {
        PlantBE32(GameAddr::gTvCamLists + 4 * u32(track), list);
        gRaceSetupTrack = track;
    }
    void Start() {
        RunOnGameStack([&] { Camera_StartTv(cam); });
    }
    // Runs the director once with the car at (x, 0, 0). A quarter second is exact in binary, so
    // four steps add up to exactly 1.0 and tests can tell "at the limit" from "past it".
    void Step(f32 x, f32 dt = 0.25f) {
        car->rb.body.state.pos = {x, 0, 0};
        RunOnGameStack([&] { Camera_UpdateCheckpointCam(cam, car, dt); });
    }
    static s32 Index() { return gTvShotIndex; }
    static s32 StepDir() { return gTvSearchStep; }
};

// Five shots along x at 0, 100, ... 400, each chosen within 30 of its centre.
std::vector<TvShot> FiveShots() {
    // Only the centres are set; the other fields keep the defaults of TvShot.
    std::vector<TvShot> shots(5);
    for (s32 i = 0; i < 5; i++) shots[i].centre = {100.0f * f32(i), 0, 0};
    return shots;
}

TEST_F(TvCameras, StartingTheSequenceSetsTheFarChaseAndSearchesAtOnce) {
    UseList(PlantTvList(FiveShots()));
    // Leftovers of an earlier run, which starting must wipe: the index goes to -1, the active flag
    // to 0, and the field of view of 10 is replaced.
    gTvShotIndex = 3, gTvShotActive = 1;
    cam->mode = 0;
    cam->camera.fovy = 10;
    Start();
    EXPECT_EQ(gTvCamActive, 1);
    EXPECT_EQ(Index(), -1);
    EXPECT_EQ(StepDir(), 1);
    EXPECT_EQ(gTvShotActive, 0);
    // The time starts well over a second, so the wait between searches does not hold back the
    // first one.
    EXPECT_EQ(gTvShotTime, 10.0f);
    EXPECT_EQ(gTvCamRecord.get(), nullptr);
    EXPECT_EQ(cam->mode, 2);
    EXPECT_EQ(cam->camera.fovy, data.fovyByPlayers[0]);
    // The car is on the centre of shot 2. From index -1 the search goes forward past 0 and 1,
    // which are out of range, and takes 2.
    Step(200);
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(cam->mode, 9);
}

// The search tries the neighbour in the current direction first, then the one behind. From shot 2
// with the car at 105, shot 3 is 195 away and fails, shot 1 is 5 away and matches, and the
// direction turns to -1, so shot 0 is tried first from then on.
TEST_F(TvCameras, DirectorSearchesForwardThenBackwardAndFlipsOnABackwardMatch) {
    auto shots = FiveShots();
    for (TvShot& s : shots) s.minTime = 1, s.hold = 10, s.range = 30;
    UseList(PlantTvList(shots));
    Start();
    struct Row {
        f32 x;
        s32 index;
        u8 mode;
        s32 step;
    } rows[] = {
        {200, 2, 9, 1},   // found going forward from the start
        {1000, 2, 9, 1},  // the minimum time holds the shot (0.25 s)
        {1000, 2, 9, 1},  // 0.5
        {1000, 2, 9, 1},  // 0.75
        {1000, 2, 9, 1},  // 1.0: still not past the minimum
        {105, 1, 9, -1},  // past it and out of range: 3 fails, 1 (backward) matches, the step flips
        {100, 1, 9, -1},
        {100, 1, 9, -1},
        {100, 1, 9, -1},
        {100, 1, 9, -1},
        {0, 0, 9, -1},    // forward is now downward: 0 comes first
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        Step(r.x);
        EXPECT_EQ(Index(), r.index);
        EXPECT_EQ(cam->mode, r.mode);
        EXPECT_EQ(StepDir(), r.step);
    }
}

TEST_F(TvCameras, AShotEndsWhenNoOtherMatchesAndTheNextSearchWaitsASecond) {
    UseList(PlantTvList(FiveShots()));
    Start();
    Step(0);
    ASSERT_EQ(Index(), 0);
    // The step that finds the shot leaves its time at 0.25; these four bring it to 1.25, so the
    // next step is past the minimum.
    for (s32 i = 0; i < 4; i++) Step(0);
    Step(50);  // between two ranges, past the minimum
    EXPECT_EQ(Index(), -1);
    EXPECT_EQ(gTvShotActive, 0);
    EXPECT_EQ(cam->mode, 2);
    EXPECT_EQ(cam->camera.fovy, data.fovyByPlayers[0]);
    // Ending a shot restarts the time, and the same step already adds its 0.25.
    EXPECT_EQ(gTvShotTime, 0.25f);
    // Back in range at once: no search until more than a second has passed.
    for (s32 i = 0; i < 4; i++) {
        // These steps begin at 0.25, 0.5, 0.75 and 1.0, none of them over a second. The fifth
        // begins at 1.25 and may search again.
        Step(0);
        EXPECT_EQ(cam->mode, 2) << i;
    }
    Step(0);
    EXPECT_EQ(cam->mode, 9);
    EXPECT_EQ(Index(), 0);
}

// Past the minimum, a shot is left only when it has run out or the car is out of range, and the
// car is also outside the hold radius. A car 40 away is beyond the range of 30 but stays with a
// hold of 50.
TEST_F(TvCameras, HoldRadiusAndMaximumTimeDecideWhenAShotIsLeft) {
    struct Case {
        f32 maxTime, hold, range;
        f32 x;         // the car, from the shot's centre
        s32 steps;     // of 0.25 s after the shot began
        bool stays;
    } cases[] = {
        {0, 10, 30, 20, 200, true},    // no maximum: in range, never runs out
        {5, 10, 30, 20, 20, true},     // the 20th step starts at 5.0: not yet over 5
        {5, 10, 30, 20, 21, false},    // over 5: runs out (no other shot: the shot ends)
        {5, 25, 30, 20, 40, true},     // run out, but within the hold radius
        {0, 50, 30, 40, 10, true},     // out of range, within the hold radius
        {0, 10, 30, 40, 10, false},    // out of range and hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxTime << " hold " << c.hold << " x " << c.x << " steps "
                                        << c.steps);
        TvShot s;
        s.minTime = 1, s.maxTime = c.maxTime, s.hold = c.hold, s.range = c.range;
        UseList(PlantTvList({s}));
        Start();
        Step(0);
        ASSERT_EQ(cam->mode, 9);
        // The 21-step case ends on the very step that leaves the shot. With more steps the car,
        // still in range at 20, could be given the same shot again.
        for (s32 i = 0; i < c.steps; i++) Step(c.x);
        EXPECT_EQ(cam->mode, c.stays ? 9 : 2);
        EXPECT_EQ(Index(), c.stays ? 0 : -1);
    }
}

TEST_F(TvCameras, AnEmptyOrUnusableListNeverYieldsAShot) {
    struct Case {
        const char* name;
        s32 count;
        bool records;
        bool logs;
    } cases[] = {{"empty", 0, true, false}, {"negative", -1, true, true}, {"null", 0, false, true},
                 {"outside", 3, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u32 list = 0;
        // The count is planted apart from the records, so a list can claim 0 or -1 of them. The
        // null case keeps address 0 instead.
        if (c.records) list = PlantTvList({}, c.count);
        if (std::string(c.name) == "outside") {
            list = PlantTvList(FiveShots(), 3);
            PlantBE32(list + 4, u32(kRamLimit) - 2 * 76);  // three records would run past the end of RAM
        }
        UseList(list);
        LogCapture log;
        Start();
        // Ten seconds of steps leave time for repeated searches, yet an unusable list may be
        // reported only once. A list that is merely empty is valid and logs nothing.
        for (s32 i = 0; i < 40; i++) Step(0);
        std::string text = log.text();
        EXPECT_EQ(cam->mode, 2);
        EXPECT_EQ(Index(), -1);
        EXPECT_EQ(CountOf(text, "camera: "), c.logs ? 1u : 0u) << text;
    }
}

// Eye rule 0 takes the offset as a world position, 1 turns it into the car's frame, 2 adds it to
// the car's position unturned. Target rule 0 adds to the eye, 1 uses the car's frame, 2 adds to
// the car's position. Other values leave the point alone.
TEST_F(TvCameras, ShotsPlaceEyeAndTargetByTheirRules) {
    BodyState& s = car->rb.body.state;
    s.pos = {10, 1, 20};
    s.rot[0] = {0, 0, 1}, s.rot[1] = {0, 1, 0}, s.rot[2] = {-1, 0, 0};
    const Vec3f off = {1, 2, 3}, toff = {-4, 5, 6};
    const Vec3f frozenEye = {7, 7, 7}, frozenTarget = {8, 8, 8};
    // In the car's frame: p + x F + y U + z S.
    const Vec3f frameEye = {10 - 3, 3, 21}, frameTarget = {10 - 6, 6, 16};
    struct Case {
        s32 eyeRule, targetRule;
        Vec3f eye, target;
    } cases[] = {
        {0, 0, off, add(off, toff)},
        {1, 0, frameEye, add(frameEye, toff)},
        {2, 1, {11, 3, 23}, frameTarget},
        {7, 2, frozenEye, {6, 6, 26}},
        {0, 9, off, frozenTarget},
        {2, 0, {11, 3, 23}, {7, 8, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eyeRule << "/" << c.targetRule);
        TvShot shot;
        shot.eyeRule = c.eyeRule, shot.targetRule = c.targetRule, shot.eye = off, shot.target = toff;
        shot.fovy = 33;
        u32 list = PlantTvList({shot});
        // Known values go in first, so a rule that leaves the eye or target alone can be told from
        // one that writes it.
        cam->eye = frozenEye, cam->target = frozenTarget;
        cam->camUp = {1, 0, 0};
        RunOnGameStack([&] { Camera_UpdateTv(cam, car, GamePtr<TvCamera>::fromAddr(list + 8)); });
        EXPECT_VEC_NEAR(cam->eye, c.eye, 1e-5f);
        EXPECT_VEC_NEAR(cam->target, c.target, 1e-5f);
        EXPECT_EQ(cam->camera.fovy, 33.0f);
        EXPECT_EQ(cam->camUp.y, 1.0f);
        EXPECT_NEAR(len(cam->forward), 1.0f, 1e-5f);
    }
}

// A view straight up or down has no side vector. When x and z both match the eye's, the target
// moves 0.1 along z, and if y matches too it also drops by 1. One differing horizontal coordinate
// is enough to keep it.
TEST_F(TvCameras, ATargetOnTheEyesVerticalIsNudged) {
    struct Case {
        Vec3f eye, target, after;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {1, 1, 3.1f}},   // on the eye: aside and down
        {{1, 2, 3}, {1, 7, 3}, {1, 7, 3.1f}},   // straight above
        {{1, 2, 3}, {1, 7, 4}, {1, 7, 4}},      // x alone equal: kept
        {{1, 2, 3}, {2, 2, 3}, {2, 2, 3}},
    };
    for (const Case& c : cases) {
        TvShot shot;
        shot.eyeRule = 0, shot.targetRule = 0, shot.eye = c.eye;
        // Target rule 0 adds its offset to the eye, so the wanted point is planted as a
        // difference: (1, 7, 4) from the eye (1, 2, 3) becomes (0, 5, 1).
        shot.target = {c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
        u32 list = PlantTvList({shot});
        RunOnGameStack([&] { Camera_UpdateTv(cam, car, GamePtr<TvCamera>::fromAddr(list + 8)); });
        EXPECT_VEC_NEAR(cam->target, c.after, 1e-5f);
    }
}

TEST_F(TvCameras, CirclingShotGoesRoundTheCarAtPointThreeRadiansASecond) {
    car->rb.body.state.pos = {5, 1, -5};
    TvShot shot;
    shot.kind = 1;
    u32 list = PlantTvList({shot});
    for (f32 t : {0.0f, 2.0f, 10.0f}) {
        SCOPED_TRACE(t);
        // The angle follows directly from the shot's time and is not accumulated, so each time can
        // be set by itself: 10 seconds give 3 radians on a circle of radius 7.
        gTvShotTime = t;
        RunOnGameStack([&] { Camera_UpdateTv(cam, car, GamePtr<TvCamera>::fromAddr(list + 8)); });
        EXPECT_VEC_NEAR(cam->eye, (Vec3f{5 + 7 * std::cos(0.3f * t), 4, -5 + 7 * std::sin(0.3f * t)}), 1e-4f);
        EXPECT_VEC_NEAR(cam->target, car->rb.body.state.pos, 0);
    }
}

TEST_F(TvCameras, OrbitTurnsItsChannelsAngleAndKeepsItAcrossModes) {
    // The pad index picks the angle's entry, so entry 2 must turn and entry 1 must not.
    slot->padIndex = 2;
    car->rb.body.state.pos = {1, 2, 3};
    gOrbitAngles[2] = 1.0f;
    cam->mode = 7;
    RunOnGameStack([&] { Camera_Update(cam, 0.5f); });
    f32 a = 1.0f - 0.5f * f32(data.orbitSpeed);
    EXPECT_FLOAT_EQ(gOrbitAngles[2], a);
    EXPECT_VEC_NEAR(cam->eye, (Vec3f{1 + 12 * std::sin(a), 2 + 4.0f, 3 + 12 * std::cos(a)}), 1e-4f);
    EXPECT_VEC_NEAR(cam->target, (Vec3f{1, 3, 3}), 0);
    cam->mode = 2;
    RunOnGameStack([&] {
        // Ten updates in another mode may not touch the angle; back in mode 7 it goes on from a
        // and turns by a single step.
        for (s32 i = 0; i < 10; i++) Camera_Update(cam, 0.5f);
    });
    cam->mode = 7;
    RunOnGameStack([&] { Camera_Update(cam, 0.5f); });
    EXPECT_FLOAT_EQ(gOrbitAngles[2], a - 0.5f * f32(data.orbitSpeed));
    EXPECT_EQ(gOrbitAngles[1], 0.0f) << "other channels keep theirs";
}

class FreeFly : public TvCameras {
protected:
    // Looks level along +x with the target one unit ahead. The basis is rebuilt because the flying
    // moves along it, and the pitch test calls this again to get back to a level view.
    void SetUp() override {
        TvCameras::SetUp();
        cam->mode = 4;
        cam->eye = {0, 5, 0}, cam->target = {1, 5, 0};
        RunOnGameStack([&] { Camera_UpdateBasis(cam); });
    }
    void Hold(u32 buttons, s16 x = 0, s16 y = 0) {
        Port_Wr32(&gControllers[0].buttons, buttons);
        // The casts keep the bit pattern of a negative stick value, so -10 is stored as 0xFFF6.
        // What is held stays until the next call.
        Port_Wr16(&gControllers[0].stickX, u16(x));
        Port_Wr16(&gControllers[0].stickY, u16(y));
    }
};

// The speed is 5 a second, so 0.2 s moves 1 unit. Directions held together add up without being
// scaled down, as 0x8009 shows, and when 0x8000 and 0x4000 are both held, 0x8000 wins.
TEST_F(FreeFly, ButtonsMoveEyeAndTargetTogether) {
    struct Case {
        u32 buttons;
        Vec3f move;  // for 0.2 s
    } cases[] = {
        {0x8000, {1, 0, 0}}, {0x4000, {-1, 0, 0}}, {0xC000, {1, 0, 0}}, {0x0008, {0, 1, 0}}, {0x0004, {0, -1, 0}},
        {0x0001, {0, 0, 1}}, {0x0002, {0, 0, -1}}, {0x8009, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        cam->eye = {0, 5, 0}, cam->target = {1, 5, 0};
        Hold(c.buttons);
        RunOnGameStack([&] { Camera_Update(cam, 0.2f); });
        EXPECT_VEC_NEAR(cam->eye, (Vec3f{c.move.x, 5 + c.move.y, c.move.z}), 1e-5f);
        EXPECT_VEC_NEAR(cam->target, (Vec3f{1 + c.move.x, 5 + c.move.y, c.move.z}), 1e-5f);
    }
}

TEST_F(FreeFly, PitchStopsNearStraightUpOrDownAndYawKeepsTheBasisUnit) {
    struct Case {
        u32 buttons;
        s16 y;
        f32 sign;
    } cases[] = {{0x0400, 0, 1}, {0, -10, 1}, {0x0800, 0, -1}, {0, 10, -1}};
    const f32 turn = 0.7853982f * 0.1f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sign);
        SetUp();
        Hold(c.buttons, 0, c.y);
        RunOnGameStack([&] {
            // At about 0.0785 radians a step, a hundred steps would carry the view over the top
            // several times if nothing stopped it.
            for (s32 i = 0; i < 100; i++) Camera_Update(cam, 0.1f);
        });
        EXPECT_GE(c.sign * cam->forward.y, 0.9f);
        // The last turn may start just below 0.9 and overshoot by one step, which bounds the
        // height at about 0.931. The sign lets one pair of checks serve both directions.
        EXPECT_LT(c.sign * cam->forward.y, std::sin(std::asin(0.9f) + turn) + 1e-4f);
        EXPECT_NEAR(len(cam->forward), 1.0f, 1e-4f);
        EXPECT_VEC_NEAR(cam->target, add(cam->eye, cam->forward), 1e-5f);
    }
    // A stick at 9 is not a turn; at 10 it is.
    SetUp();
    Hold(0, 9, 9);
    RunOnGameStack([&] { Camera_Update(cam, 0.1f); });
    EXPECT_EQ(cam->forward.x, 1.0f);
    Hold(0, -10, 0);
    RunOnGameStack([&] {
        // Many small turns in a row, so that an error in the vectors' lengths would build up
        // enough to be seen.
        for (s32 i = 0; i < 300; i++) Camera_Update(cam, 0.1f);
    });
    EXPECT_NEAR(len(cam->forward), 1.0f, 1e-3f);
    EXPECT_NEAR(len(cam->side), 1.0f, 1e-3f);
    EXPECT_NEAR(cam->forward.y, 0.0f, 1e-4f) << "a yaw about the world's up keeps the height";
    EXPECT_VEC_NEAR(cam->target, add(cam->eye, cam->forward), 1e-5f);
}

}  // namespace
