// The car-bound cameras: in-car, the sprung chase, the loose follower and
// the fixed placement.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/game.h"
#include "game/vehicle/physics.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "tests/kit/game_thread.h"
#include "tests/scene/scene_kit.h"

namespace {
Vec3f add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f mul(Vec3f a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
f32 dist(Vec3f a, Vec3f b) {
    f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}
#define EXPECT_VEC_NEAR(v, w, tol)          \
    do {                                    \
        EXPECT_NEAR((v).x, (w).x, tol);     \
        EXPECT_NEAR((v).y, (w).y, tol);     \
        EXPECT_NEAR((v).z, (w).z, tol);     \
    } while (0)

class CarCameras : public SceneCameras {
protected:
    PlayerSlot* slot = nullptr;
    Car* car = nullptr;
    CameraObject* cam = nullptr;
    void SetUp() override {
        SceneCameras::SetUp();
        slot = HumanSlot(0);
        car = slot->car;
        RunOnGameStack([&] { cam = Obj_Create(slot); });
        ASSERT_NE(cam, nullptr);
    }
    BodyState& state() { return car->rb.body.state; }
    // The car moving at its velocity for `seconds` in chunks of dt. A chunk
    // much shorter than the game's keeps the spring's lag behind the car's
    // jumps between chunks well under the distances compared.
    void Drive(f32 seconds, f32 dt) {
        s32 n = s32(seconds / dt + 0.5f);
        RunOnGameStack([&] {
            for (s32 i = 0; i < n; i++) {
                state().pos = add(state().pos, mul(state().vel, dt));
                car->rb.body.prev = state();
                Camera_Update(cam, dt);
            }
        });
    }
};

TEST_F(CarCameras, ChaseSettlesOnTheAnchorBehindTheCarBySpeed) {
    struct Case {
        u8 mode;
        s32 humans;
        f32 speed;
        u8 rear;
        f32 along;  // the anchor's distance along forward
        f32 height;
    } cases[] = {
        {2, 1, 20, 0, -(8 + 0.042f * 20), 2.5f},
        {2, 1, 0, 0, -8, 2.5f},
        {2, 1, -10, 0, -8, 2.5f},         // reversing: the plain distance
        {1, 1, 15, 0, -(6 + 0.042f * 15), 2.0f},
        {2, 2, 10, 0, -(8 + 0.42f), 2.5f},
        {2, 3, 10, 0, -(12 + 0.42f), 2.5f},
        {2, 4, 0, 0, -12, 2.5f},
        {2, 1, 10, 1, 8, 2.5f},           // rear view: the anchor ahead
        {2, 1, -10, 1, 8 + 0.42f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " humans " << c.humans << " speed " << c.speed
                                        << " rear " << int(c.rear));
        gGameRoot.humanCount = u8(c.humans);
        slot->latches[2] = c.rear;
        cam->mode = c.mode;
        // Heading along (0.6, 0, 0.8), level.
        Vec3f F = {0.6f, 0, 0.8f}, U = {0, 1, 0}, S = {-0.8f, 0, 0.6f};
        state().rot[0] = F, state().rot[1] = U, state().rot[2] = S;
        state().pos = {10, 1, 10};
        state().vel = mul(F, c.speed);
        cam->eye = {10, 1, 10};
        cam->target = {10, 3, 10};
        cam->eyeVel = {0, 0, 0};
        Drive(5.0f, 0.002f);
        Vec3f anchor = add(add(state().pos, mul(F, c.along)), mul(U, c.height));
        EXPECT_VEC_NEAR(cam->eye, anchor, 0.05f);
        // The target trails by a few of these short steps.
        EXPECT_VEC_NEAR(cam->target, add(state().pos, mul(U, 2.0f)), 0.2f);
        EXPECT_NEAR(cam->forward.x * cam->forward.x + cam->forward.y * cam->forward.y +
                        cam->forward.z * cam->forward.z, 1.0f, 1e-5f);
    }
}

// The up and side springs damp the eye's own velocity, not its velocity
// against the anchor: behind a car moving steadily up or sideways the eye
// settles where spring and damping balance, 40 d = 12.649111 v, so it lags
// the anchor by 0.316228 x the car's speed along that row. Along forward
// the damping is relative: no lag (ChaseSettlesOnTheAnchorBehindTheCarBySpeed).
TEST_F(CarCameras, ChaseUpAndSideLagTheMovingAnchorByTheirOwnDamping) {
    const Vec3f F = {1, 0, 0}, U = {0, 1, 0}, S = {0, 0, 1};
    struct Case {
        const char* name;
        Vec3f vel;
    } cases[] = {
        {"sideways", mul(S, 10)},
        {"up (the lag stays above the car's centre)", mul(U, 6)},
        {"sideways back, slower", mul(S, -4)},
        {"up and sideways", add(mul(U, 6), mul(S, 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gGameRoot.humanCount = 1;
        slot->latches[2] = 0;
        cam->mode = 2;
        state().rot[0] = F, state().rot[1] = U, state().rot[2] = S;
        state().pos = {0, 1, 0};
        state().vel = c.vel;
        const Vec3f anchor0 = add(add(state().pos, mul(F, -8)), mul(U, 2.5f));
        cam->eye = anchor0;
        cam->target = add(state().pos, mul(U, 2.0f));
        cam->eyeVel = c.vel;
        Drive(5.0f, 0.002f);
        const Vec3f anchor = add(add(state().pos, mul(F, -8)), mul(U, 2.5f));
        const f32 lag = 12.649111f / 40.0f;
        EXPECT_VEC_NEAR(cam->eye, add(anchor, mul(c.vel, -lag)), 0.05f);
        // The eye keeps the car's pace.
        EXPECT_VEC_NEAR(cam->eyeVel, c.vel, 0.05f);
    }
}

TEST_F(CarCameras, ChaseEyeNeverSinksBelowTheCarsCentre) {
    // Upside down: the anchor lies 2.5 below the car.
    state().rot[0] = {1, 0, 0}, state().rot[1] = {0, -1, 0}, state().rot[2] = {0, 0, -1};
    state().pos = {0, 5, 0};
    cam->mode = 2;
    cam->eye = {-8, 9, 0};
    bool above = true;
    RunOnGameStack([&] {
        for (s32 i = 0; i < 50 && above; i++) {
            Camera_Update(cam, 0.1f);
            above = cam->eye.y >= 5.0f;
        }
    });
    EXPECT_TRUE(above);
    EXPECT_EQ(cam->eye.y, 5.0f);
}

TEST_F(CarCameras, ChaseTargetSnapsWhenCloseAndBlendsWithTheGapCapped) {
    // A still car: the target point T is 2 above it.
    state().pos = {0, 0, 0};
    const Vec3f T = {0, 2, 0};
    struct Case {
        Vec3f target;
        f32 speed;     // the car's, along x, for one step of 0.1 s
        Vec3f after;
    } cases[] = {
        {{0.0316f, 2, 0}, 0, T},                        // e just under 0.001: snapped
        {{0.0317f, 2, 0}, 0, {0.0317f * 0.9f, 2, 0}},   // just over: the least blend 0.1
        // m = 0.2 and a gap of 10 counted as 4: c = sqrt(0.2 / 16) = 0.1118.
        {{10, 2, 0}, std::sqrt(20.0f), {10 * (1 - std::sqrt(0.2f / 16)), 2, 0}},
        // m = 1 > e: the whole way.
        {{0.5f, 2, 0}, 10, T},
        // m = 1 over a gap counted as 4: c = sqrt(1 / 16) = 0.25.
        {{10, 2, 0}, 10, {7.5f, 2, 0}},
    };
    cam->mode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.x);
        state().vel = {c.speed, 0, 0};
        cam->target = c.target;
        cam->eye = {-8, 2.5f, 0};
        cam->eyeVel = state().vel;
        RunOnGameStack([&] { Camera_Update(cam, 0.1f); });
        EXPECT_NEAR(cam->target.x, c.after.x, 1e-4f);
        EXPECT_NEAR(cam->target.y, c.after.y, 1e-4f);
    }
}

TEST_F(CarCameras, InCarSitsAboveTheCentreAndTurnsWithTheCarUpsideDown) {
    // Rolled: the up row has y -0.5.
    Vec3f F = {1, 0, 0}, U = {0, -0.5f, 0.8660254f}, S = {0, -0.8660254f, -0.5f};
    state().rot[0] = F, state().rot[1] = U, state().rot[2] = S;
    state().pos = {3, 4, 5};
    state().vel = {2, 0, 0};
    state().angvel = {0, 1, 0};
    cam->mode = 0;
    RunOnGameStack([&] { Camera_Update(cam, 0.1f); });
    EXPECT_VEC_NEAR(cam->eye, add(state().pos, mul(U, 0.6f)), 1e-5f);
    EXPECT_VEC_NEAR(cam->target, add(add(state().pos, mul(F, 10)), mul(U, -0.5f)), 1e-5f);
    EXPECT_VEC_NEAR(cam->camUp, U, 0);
    // The eye's velocity is the car's at the eye: v + w x (eye - p).
    Vec3f r = mul(U, 0.6f);
    EXPECT_VEC_NEAR(cam->eyeVel, (Vec3f{2 + r.z, 0, -r.x}), 1e-5f);
    // Upright, with the rear view: 1.1 up, looking 10 behind.
    state().rot[0] = {1, 0, 0}, state().rot[1] = {0, 1, 0}, state().rot[2] = {0, 0, 1};
    slot->latches[2] = 1;
    RunOnGameStack([&] { Camera_Update(cam, 0.1f); });
    EXPECT_VEC_NEAR(cam->eye, (Vec3f{3, 5.1f, 5}), 1e-5f);
    EXPECT_VEC_NEAR(cam->target, (Vec3f{-7, 4, 5}), 1e-5f);
}

TEST_F(CarCameras, LooseFollowerKeepsTenAwayAndAtLeastFourUp) {
    cam->mode = 3;
    state().pos = {0, 0, 0};
    car->rb.body.prev = state();
    struct Case {
        Vec3f start;
    } cases[] = {{{30, 0, 0}}, {{2, 1, 0}}, {{0, 20, 3}}, {{-5, -3, -5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.x);
        cam->eye = c.start;
        cam->target = {5, 5, 5};
        RunOnGameStack([&] {
            for (s32 i = 0; i < 400; i++) Camera_Update(cam, 0.1f);
        });
        EXPECT_NEAR(dist(cam->eye, state().pos), 10.0f, 0.01f);
        EXPECT_GE(cam->eye.y, 4.0f - 1e-3f);
        EXPECT_VEC_NEAR(cam->target, state().pos, 1e-6f);
    }
}

TEST_F(CarCameras, FixedPlacementByModeFromTheFrameStartRows) {
    // The frame-start rows tilted, the current ones not: only the former count.
    Vec3f F0 = {0.8f, -0.6f, 0}, U0 = {0.6f, 0.8f, 0};
    car->rb.body.prev.rot[0] = F0, car->rb.body.prev.rot[1] = U0;
    state().pos = {1, 2, 3};
    struct Case {
        u8 mode;
        f32 A, B, H;
        bool places;
    } cases[] = {
        {0, 0, 10, 1.1f, true}, {1, -6, 0, 2, true}, {2, -8, 0, 2.5f, true}, {6, 0, -8, 2.5f, true},
        {3, 0, 0, 0, false},    {7, 0, 0, 0, false}, {9, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        cam->mode = c.mode;
        cam->eye = {9, 9, 9}, cam->target = {8, 8, 8}, cam->camUp = {0, 0, 1};
        cam->forward = {0, 0, 1};
        RunOnGameStack([&] { Camera_UpdateChase(cam); });
        if (!c.places) {
            EXPECT_EQ(cam->eye.x, 9.0f);
            EXPECT_EQ(cam->target.x, 8.0f);
            EXPECT_EQ(cam->camUp.z, 1.0f);
            continue;
        }
        EXPECT_VEC_NEAR(cam->eye, add(add(state().pos, mul(F0, c.A)), mul(U0, c.H)), 1e-5f);
        EXPECT_VEC_NEAR(cam->target, (Vec3f{1 + c.B * 0.6f, 2, 3}), 1e-5f);
        EXPECT_VEC_NEAR(cam->camUp, c.mode == 0 ? U0 : (Vec3f{0, 1, 0}), 0);
        EXPECT_EQ(cam->forward.z, 1.0f) << "the basis is left";
    }
}

}  // namespace
