// The eye's pull-in in front of track faces, and no NaN from any camera
// state over long runs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/core/game.h"
#include "game/vehicle/physics.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/scene_kit.h"

namespace {
f32 dist(Vec3f a, Vec3f b) {
    f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

class CameraCollision : public SceneCameras {
protected:
    PlayerSlot* slot = nullptr;
    Car* car = nullptr;
    CameraObject* cam = nullptr;
    void Place(const MeshDesc& mesh) {
        PlacedMesh m = PlaceMesh(mesh);
        ASSERT_EQ(m.checked, 0);
        slot = HumanSlot(0);
        car = slot->car;
        RunOnGameStack([&] { cam = Obj_Create(slot); });
        ASSERT_NE(cam, nullptr);
        cam->mode = 2;
    }
    void Collide(Vec3f eye, Vec3f target, Vec3f carPos) {
        cam->eye = eye, cam->target = target;
        car->rb.body.state.pos = carPos;
        RunOnGameStack([&] { Camera_CollideTrack(cam); });
    }
};

// The wall at x = 32 (facing -x, 8 high, z 0 to 64) over a 64 x 64 floor.
TEST_F(CameraCollision, AnEyeBehindTheWallIsPulledToTheTargetsSide) {
    Place(Mesh_Wall());
    // The car well away from the face: the eye stays where it was pulled in.
    Collide({38, 3, 32}, {26, 2, 32}, {24, 1, 32});
    EXPECT_GT(cam->eye.x, 30.0f);
    EXPECT_LT(cam->eye.x, 31.75f);
    EXPECT_NEAR((cam->eye.y - 2) / (cam->eye.x - 26), 1.0f / 12, 1e-4f) << "on the sight line";
    EXPECT_EQ(cam->eye.z, 32.0f);
    // The car near the face: pulled in, then slid up the wall to 2.8 from the car.
    Collide({38, 3, 32}, {28, 2, 32}, {29, 1, 32});
    EXPECT_LT(cam->eye.x, 31.75f);
    EXPECT_NEAR(dist(cam->eye, car->rb.body.state.pos), 2.8f, 1e-3f);
    EXPECT_GT(cam->eye.y, 2.4f) << "above the pulled-in point";
    EXPECT_EQ(cam->eye.z, 32.0f);
}

// The slide's root. Up the wall the slide runs along +y, so the eye ends
// 2.8 from the car at eye.y = car.y +- sqrt(7.84 - 2.5^2) with the car 2.5
// in front of the pulled-in point P. With the cart's keep distance at 2.8,
// P always lies within 2.8 of the car and the roots have opposite signs;
// with a keep distance of 5 both roots can share a sign: two positive give
// the smaller, two negative the second (the smaller, (-b - sqrt d) / 2a).
TEST_F(CameraCollision, TheSlideTakesItsRootBySignsWhenTheKeepDistanceAllowsBoth) {
    Place(Mesh_Wall());
    PlantBEDouble(GameAddr::kCamKeepDist, 5.0);
    PlantBEDouble(GameAddr::kCamSlideMax, 10.0);
    const Vec3f eye = {38, 6, 32}, target = {26, 5, 32};
    Collide(eye, target, {0, 1, 0});  // the car far away: the eye stays at P
    const Vec3f P = cam->eye;
    ASSERT_LT(P.x, 32.0f);
    const f32 half = std::sqrt(7.84f - 2.5f * 2.5f);
    struct Case {
        const char* name;
        f32 carAbove;  // the car's height above P
        f32 eyeAboveCar;
    } cases[] = {
        {"roots of opposite signs: the positive one", 0.5f, half},
        {"both positive: the smaller", 2.0f, -half},
        {"both negative: the second", -2.0f, -half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3f carPos = {P.x - 2.5f, P.y + c.carAbove, P.z};
        Collide(eye, target, carPos);
        EXPECT_NEAR(cam->eye.x, P.x, 1e-4f);
        EXPECT_NEAR(cam->eye.z, P.z, 1e-4f);
        EXPECT_NEAR(cam->eye.y - carPos.y, c.eyeAboveCar, 1e-3f);
        EXPECT_NEAR(dist(cam->eye, carPos), 2.8f, 1e-3f);
    }
}

TEST_F(CameraCollision, SomeCamerasAndSightLinesAreLeftAlone) {
    Place(Mesh_Wall());
    TvShot fixed, follow;
    follow.eyeRule = 1;
    u32 list = PlantTvList({fixed, follow});
    struct Case {
        const char* name;
        u8 mode;
        u8 tv;
        s32 record;
        Vec3f eye, target;
        bool moves;
    } cases[] = {
        {"in-car", 0, 0, -1, {38, 3, 32}, {26, 2, 32}, false},
        {"fixed-eye shot", 9, 1, 0, {38, 3, 32}, {26, 2, 32}, false},
        {"following shot", 9, 1, 1, {38, 3, 32}, {26, 2, 32}, true},
        {"fixed shot, sequence off", 9, 0, 0, {38, 3, 32}, {26, 2, 32}, true},
        {"chase", 2, 0, -1, {38, 3, 32}, {26, 2, 32}, true},
        {"sight 0.4", 2, 0, -1, {32.2f, 2, 32}, {31.8f, 2, 32}, false},
        {"sight 0.6", 2, 0, -1, {32.3f, 2, 32}, {31.7f, 2, 32}, true},
        // Beyond 20 only the 20 nearest the target are looked at.
        {"wall 27 from the target", 2, 0, -1, {40, 2, 32}, {5, 2, 32}, false},
        {"wall 19 from the target", 2, 0, -1, {40, 2, 32}, {13, 2, 32}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam->mode = c.mode;
        gTvCamActive = c.tv;
        gTvCamRecord = c.record < 0 ? nullptr : GamePtr<TvCamera>::fromAddr(list + 8 + 76 * u32(c.record));
        Collide(c.eye, c.target, {0, 1, 0});
        EXPECT_EQ(cam->eye.x != c.eye.x, c.moves) << cam->eye.x;
        if (c.moves) {
            EXPECT_LT(cam->eye.x, 31.75f);
        }
    }
}

TEST_F(CameraCollision, AWallHalfWayBetweenTheAxesLeavesThePulledInEye) {
    // A wall along x + z = 64 facing (-1, 0, -1): its slide direction is undefined.
    MeshDesc d;
    Mesh_AddQuad(&d, {16, 0, 48}, {16, 8, 48}, {48, 8, 16}, {48, 0, 16}, {-1, 0, -1});
    Mesh_FitGrid(&d, 16);
    Place(d);
    Collide({36, 2, 36}, {28, 2, 28}, {30, 1, 30});
    EXPECT_EQ(cam->eye.y, 2.0f) << "not slid";
    EXPECT_EQ(cam->eye.x, cam->eye.z);
    EXPECT_GT(cam->eye.x, 30.0f);
    EXPECT_LT(cam->eye.x + cam->eye.z, 64.0f);
}

TEST_F(CameraCollision, NoFaceHitLeavesTheEyeWhateverTheLimit) {
    for (f64 limit : {1.0, 1.5}) {
        SCOPED_TRACE(limit);
        PlantBEDouble(GameAddr::kCamHitLimit, limit);
        Place(Mesh_Wall());
        Collide({20, 3, 10}, {10, 2, 10}, {9, 1, 10});
        EXPECT_EQ(cam->eye.x, 20.0f);
        EXPECT_EQ(cam->eye.y, 3.0f);
    }
}

// Random car states (upside down, still, fast) in every mode: 600 chunks of
// motion and collision never put a NaN into the camera.
TEST_F(CameraCollision, NoNaNFromAnyStateInAnyMode) {
    Place(Mesh_Wall());
    TvShot a, b, c;
    a.centre = {16, 0, 16}, a.range = 20;
    b.kind = 1, b.centre = {48, 0, 48}, b.range = 20;
    c.eyeRule = 1, c.targetRule = 2, c.centre = {16, 0, 48}, c.range = 20;
    PlantBE32(GameAddr::gTvCamLists + 4 * 5, PlantTvList({a, b, c}));
    gRaceSetupTrack = 5;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<f32> u(-1, 1);
    auto unit = [&] {
        Vec3f v;
        f32 l;
        do {
            v = {u(rng), u(rng), u(rng)};
            l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        } while (l < 0.1f);
        return Vec3f{v.x / l, v.y / l, v.z / l};
    };
    auto finite = [](Vec3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (s32 run = 0; run < 30; run++) {
        u8 mode = u8(run % 10);
        SCOPED_TRACE(testing::Message() << "run " << run << " mode " << int(mode));
        BodyState& s = car->rb.body.state;
        Vec3f F = unit(), t = unit();
        Vec3f S = {F.y * t.z - F.z * t.y, F.z * t.x - F.x * t.z, F.x * t.y - F.y * t.x};
        f32 l = std::sqrt(S.x * S.x + S.y * S.y + S.z * S.z);
        S = {S.x / l, S.y / l, S.z / l};
        Vec3f U = {S.y * F.z - S.z * F.y, S.z * F.x - S.x * F.z, S.x * F.y - S.y * F.x};
        if (run % 3 == 0) U = {-U.x, -U.y, -U.z}, S = {-S.x, -S.y, -S.z};  // upside down or mirrored
        s.rot[0] = F, s.rot[1] = U, s.rot[2] = S;
        s.pos = {32 + 30 * u(rng), 1 + 2 * u(rng), 32 + 30 * u(rng)};
        f32 speed = run % 4 == 0 ? 0.0f : 80 * u(rng);
        s.vel = {F.x * speed, F.y * speed, F.z * speed};
        s.angvel = run % 4 == 0 ? Vec3f{0, 0, 0} : Vec3f{5 * u(rng), 5 * u(rng), 5 * u(rng)};
        car->rb.body.prev = s;
        slot->latches[2] = u8(run % 2);
        gGameRoot.humanCount = u8(1 + run % 4);
        PlantCourseIntro({s.pos.x, 5, s.pos.z}, {0, 5, 0}, {1, -1, 0}, 0.5f);
        cam->eye = s.pos, cam->target = s.pos;  // eye on the target to start
        cam->eyeVel = {0, 0, 0};
        bool ok = true;
        RunOnGameStack([&] {
            if (run % 5 == 0) Camera_StartTv(cam);
            else gTvCamActive = 0;
            cam->mode = mode;
            for (s32 i = 0; i < 600 && ok; i++) {
                s.pos = {s.pos.x + s.vel.x * 0.1f, s.pos.y + s.vel.y * 0.1f, s.pos.z + s.vel.z * 0.1f};
                if (std::fabs(s.pos.x - 32) > 200 || std::fabs(s.pos.z - 32) > 200) s.pos = {32, 1, 32};
                car->rb.body.prev = s;
                Camera_Update(cam, 0.1f);
                Camera_CollideTrack(cam);
                ok = finite(cam->eye) && finite(cam->target) && finite(cam->forward) && finite(cam->up) &&
                     finite(cam->side) && finite(cam->eyeVel);
            }
        });
        EXPECT_TRUE(ok);
    }
}

}  // namespace
