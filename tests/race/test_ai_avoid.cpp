// Arena obstacle avoidance: the segment rules against circles and walls
// with their edge cases, and the whole constraint over a plane arena whose
// grid covers [0, 80) x [0, 80).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/race/ai_avoid.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/vehicle/car.h"
#include "game/vehicle/trackmesh.h"
#include "src/mem/mem.h"
#include "tests/libc/math_tables.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/mesh.h"

namespace {
Vec3f v(f32 x, f32 y, f32 z) { return {x, y, z}; }

// Two levels of test share this fixture. circleOut and wallOut run a single segment rule on one
// obstacle, while placePlane, define and driven build the ground, the obstacles and the cars that
// Ai_ConstrainTarget reads from the race.
class AiAvoid : public RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        PlantMathTables();
        PlantBEDouble(GameAddr::kAngleEpsilon, 1e-4);
        // 180 / pi, which turns radians into degrees.
        PlantBEDouble(GameAddr::kAngleScale, 57.29577951308232);
        // The race record is made by RaceScene::SetUp, so the arena mark can only be set after it.
        race->arena = 1;
        // A mesh left from an earlier test could point into memory that the new heap has reused,
        // so the track module starts without one.
        Track_ForgetMesh();
    }
    void TearDown() override { Track_ForgetMesh(); }
    template <class T>
    static T* alloc(u32 n = 1) {
        void* p = nullptr;
        OnGame([&] { p = Mem_Alloc(n * sizeof(T)); });
        std::memset(p, 0, n * sizeof(T));
        return static_cast<T*>(p);
    }
    // The plane arena as the race's checked track.
    void placePlane() {
        // Eight cells of 10 units give ground from 0 to 80 along x and z, the limit that the aims
        // below are chosen around.
        MeshDesc d = Mesh_Plane(8, 10);
        u32 size = u32(Mesh_Build(d, 0).bytes.size());
        u8* block = alloc<u8>(size);
        MeshBlock mb = Mesh_Build(d, GamePtr<void>::toAddr(block));
        PlantBEBytes(GamePtr<void>::toAddr(block), mb.bytes.data(), size);
        TrackRoot* root = alloc<TrackRoot>();
        root->data = reinterpret_cast<TrackCollisionMesh*>(block);
        race->trackRoot = root;
        s32 checked = -1;
        OnGame([&] { checked = Track_CheckMesh(root->data, block, size); });
        // An ASSERT in a helper returns only from the helper; the calling test would still go on
        // after a failure.
        ASSERT_EQ(checked, 0);
    }
    // A race definition of these circles and wall lines (points in x, z).
    void define(const std::vector<ObstacleCircle>& circles, const std::vector<std::vector<Vec3f>>& walls) {
        RaceDef* def = alloc<RaceDef>();
        def->header.type = kObjTypeRaceDef;
        def->circleCount = s32(circles.size());
        // With no circles the pointer stays null from the zeroed allocation, beside a count of 0.
        // The walls are handled the same way.
        if (!circles.empty()) {
            ObstacleCircle* c = alloc<ObstacleCircle>(u32(circles.size()));
            for (size_t i = 0; i < circles.size(); i++) c[i] = circles[i];
            def->circles = c;
        }
        def->pairCount = s32(walls.size());
        if (!walls.empty()) def->pairs = alloc<PairEntry>(u32(walls.size()));
        for (size_t w = 0; w < walls.size(); w++) def->pairs[w] = line(walls[w]);
        // Replaces the whole obstacle set, so a second call in one test leaves nothing of the
        // first in force.
        race->raceDef = def;
    }
    static PairEntry line(const std::vector<Vec3f>& pts) {
        // A line of n points has n - 1 edges, so at least two points are needed: four points make
        // three edges, each starting where the one before ended.
        s32 n = s32(pts.size()) - 1;
        WallEdge* e = alloc<WallEdge>(u32(n));
        for (s32 i = 0; i < n; i++) e[i] = {{pts[size_t(i)], pts[size_t(i) + 1]}, 0};
        PairEntry p;
        p.key = n;
        p.res = e;
        return p;
    }
    // A car with a controller heading along +x, at (x, z).
    Car* driven(s32 id, f32 x, f32 z) {
        Car* car = addCar(id);
        AiController* c = alloc<AiController>();
        c->header.type = kObjTypeAiDriver;
        car->driver = c;
        // The heading goes into the frame-start state, but place writes the current position. The
        // frame-start position stays zero.
        car->rb.body.prev.rot[0] = {1, 0, 0};
        place(car, x, z);
        return car;
    }
    static AiController* ai(Car* car) { return static_cast<AiController*>(car->driver.get()); }
    static Vec3f circleOut(Segment2D seg, ObstacleCircle c) {
        ObstacleCircle* p = alloc<ObstacleCircle>();
        *p = c;
        // No row expects (-1, -1, -1), so a rule that wrote no result would be caught.
        Vec3f out = {-1, -1, -1};
        OnGame([&] { Seg_AvoidCircleXZ(&out, &seg, p); });
        return out;
    }
    static Vec3f wallOut(Segment2D seg, const std::vector<Vec3f>& pts) {
        PairEntry* w = alloc<PairEntry>();
        *w = line(pts);
        Vec3f out = {-1, -1, -1};
        OnGame([&] { Path_AvoidEdges(&out, &seg, w); });
        return out;
    }
};

void expectNear(Vec3f got, Vec3f want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3) << what;
}

// ---- Circles ----

TEST_F(AiAvoid, ASegmentReachingACircleThroughItsLineIsMovedNineFromTheCentre) {
    // The push runs from the centre toward the nearest point of the line. For the centre (10, 0,
    // 2) that point is (10, 0, 0), so the aim goes toward -z and ends at 2 - 9 = -7; for 3.9 it
    // ends at 3.9 - 9 = -5.1. A line through the centre gives no direction to push in, so the
    // centre itself comes back, with y 0 although the circle stands at y 5.
    struct Row {
        const char* name;
        Vec3f end;
        ObstacleCircle c;
        Vec3f want;
    } rows[] = {
        {"centre 2 beside the line: moved to that side, 9 from the centre, y 0", v(20, 3, 0), {v(10, 0, 2), 4},
         v(10, 0, -7)},
        {"through the very centre: the centre itself", v(20, 3, 0), {v(10, 5, 0), 4}, v(10, 0, 0)},
        {"ends before the circle: kept", v(5, 3, 0), {v(10, 0, 2), 4}, v(5, 3, 0)},
        {"short but ending inside: moved", v(7, 3, 0), {v(10, 0, 2), 4}, v(10, 0, -7)},
        {"the line passes 3.9 from the centre: moved", v(20, 3, 0), {v(10, 0, 3.9f), 4}, v(10, 0, -5.1f)},
        {"the line touches at 4: kept", v(20, 3, 0), {v(10, 0, 4), 4}, v(20, 3, 0)},
        {"the line passes 5 away: kept", v(20, 3, 0), {v(10, 0, 5), 4}, v(20, 3, 0)},
    };
    for (const Row& r : rows) expectNear(circleOut({v(0, 0, 0), r.end}, r.c), r.want, r.name);
}

TEST_F(AiAvoid, ACircleInCartOrderIsConvertedAsItIsRead) {
    ObstacleCircle* c = alloc<ObstacleCircle>();
    const u32 at = GamePtr<void>::toAddr(c);
    // The same circle as in the first row above, now as big-endian floats: x, y and z of the
    // centre, then the radius. The same answer, -7, shows that both forms are read alike.
    PlantBEFloat(at + 0, 10), PlantBEFloat(at + 4, 0), PlantBEFloat(at + 8, 2), PlantBEFloat(at + 12, 4);
    Segment2D seg = {v(0, 0, 0), v(20, 0, 0)};
    Vec3f out = {};
    OnGame([&] { Seg_AvoidCircleXZ(&out, &seg, c); });
    expectNear(out, v(10, 0, -7), "big-endian circle");
}

TEST_F(AiAvoid, ClampPullsAnAimAtOrBeyondTheRadiusToFiveInside) {
    Car* car = driven(0, 0, 0);
    ObstacleCircle* c = alloc<ObstacleCircle>();
    *c = {v(0, 0, 0), 10};
    // The aim is scaled about the centre to a distance of radius - 5, measured in x and z only.
    // For (20, 4, 0) the distance is 20 and the factor 5 / 20, which gives (5, 1, 0). At 9.9 the
    // aim is still inside the radius of 10 and is not touched.
    struct Row {
        Vec3f aim;
        u8 moved;
        Vec3f want;
    } rows[] = {
        {v(20, 4, 0), 1, v(5, 1, 0)},     // y scaled too
        {v(10, 0, 0), 1, v(5, 0, 0)},     // exactly on the radius
        {v(0, 0, 9.9f), 0, v(0, 0, 9.9f)},
    };
    for (const Row& r : rows) {
        ai(car)->aim = r.aim;
        // Neither 0 nor 1, so the answer must come from the call.
        u8 got = 9;
        OnGame([&] { got = Ai_ClampTargetToCircle(car, c); });
        EXPECT_EQ(got, r.moved) << r.aim.x << "," << r.aim.z;
        expectNear(ai(car)->aim, r.want, "clamp");
    }
}

// ---- Walls ----

TEST_F(AiAvoid, AThreeEdgeWallCrossedInItsMiddleSendsTheAimPastTheNearerEnd) {
    const Segment2D seg = {v(0, 0, 0), v(20, 2, 0)};
    // The angle is measured at the segment's start, between the segment and the view of each wall
    // end. In the first row the ends at z -6 and 9 lie about 31 and 42 degrees off, so the -z end
    // is passed; with the far end at 5 its angle is about 26.6 degrees and the choice turns. The
    // inner points only decide which edge is crossed.
    struct Row {
        const char* name;
        std::vector<Vec3f> wall;
        Vec3f end;   // the wall end passed
        f32 side;    // +1: passed on the -z side
    } rows[] = {
        {"the -z end lies at the smaller angle", {v(10, 0, -6), v(10, 0, -2), v(10, 0, 3), v(10, 0, 9)}, v(10, 0, -6),
         1},
        {"the +z end lies at the smaller angle", {v(10, 0, -6), v(10, 0, -2), v(10, 0, 3), v(10, 0, 5)}, v(10, 0, 5),
         -1},
        {"equal angles take the second end", {v(10, 0, -6), v(10, 0, -2), v(10, 0, 3), v(10, 0, 6)}, v(10, 0, 6), -1},
    };
    for (const Row& r : rows) {
        Vec3f out = wallOut(seg, r.wall);
        SCOPED_TRACE(r.name);
        // Five from the end, square to the view of it from the start, beyond it.
        f32 dx = out.x - r.end.x, dz = out.z - r.end.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 5.0f, 1e-4);
        // A dot product of 0 means that the step away from the wall end is square to the line from
        // the origin to that end.
        EXPECT_NEAR(dx * r.end.x + dz * r.end.z, 0.0f, 1e-3);
        EXPECT_EQ(out.y, 0.0f);
        // The new aim has to lie outside the wall, not in front of it: below z -6 when the -z end
        // is passed, above the end's z otherwise.
        EXPECT_EQ(out.z < r.end.z ? 1.0f : -1.0f, r.side);
    }
    // The first row by hand: n = (-60, 0, -100) / |n|.
    Vec3f out = wallOut(seg, rows[0].wall);
    // |n| is about 116.6, so five units along n are (-2.57, 0, -4.29) and the aim lands near
    // (7.43, 0, -10.29).
    expectNear(out, v(10 - 300 / std::sqrt(13600.0f), 0, -6 - 500 / std::sqrt(13600.0f)), "by hand");
}

TEST_F(AiAvoid, AWallNotCrossedOrWithNoWayPastKeepsTheEnd) {
    const Segment2D seg = {v(0, 0, 0), v(20, 2, 0)};
    // A kept end keeps its height of 2 as well, whereas an aim sent past a wall gets y 0.
    expectNear(wallOut(seg, {v(10, 0, 1), v(10, 0, 5)}), v(20, 2, 0), "beside the line");
    expectNear(wallOut(seg, {v(30, 0, -5), v(30, 0, 5)}), v(20, 2, 0), "beyond the end");
    // The crossed edge starts at the segment's start: the end to pass is the
    // start itself, with no direction square to it.
    expectNear(wallOut(seg, {v(0, 0, 0), v(10, 0, 5)}), v(20, 2, 0), "|n| = 0");
    // No edges at all, or no edge array.
    PairEntry* none = alloc<PairEntry>();
    // The key claims three edges while res is still null, so the count alone must not lead to a
    // read.
    none->key = 3;
    Vec3f out = {};
    OnGame([&] { Path_AvoidEdges(&out, &seg, none); });
    expectNear(out, v(20, 2, 0), "no edge array");
}

// ---- The whole constraint ----

TEST_F(AiAvoid, WithoutObstaclesTheAimStaysOnTheGroundAndOffItBecomesTheTarget) {
    placePlane();
    Car* car = driven(0, 10, 10);
    Car* target = driven(1, 30, 30);
    ai(car)->target = target;
    // The grid stops at 80, so x 79 is still ground and x 81 is not. Each replaced aim becomes the
    // target's position (30, 0, 30) and sets the side to -1.
    struct Row {
        Vec3f aim;
        Vec3f want;
        f32 side;
    } rows[] = {
        {v(50, 0, 20), v(50, 0, 20), 0},     // kept; the side untouched
        {v(79, 0, 20), v(79, 0, 20), 0},
        {v(81, 0, 20), v(30, 0, 30), -1},    // off the grid: the target's position
        {v(20, 0, -20), v(30, 0, 30), -1},
    };
    for (const Row& r : rows) {
        ai(car)->aim = r.aim;
        // Cleared for each row, so a 0 afterwards proves that the side was not written.
        ai(car)->aimSide = 0;
        OnGame([&] { Ai_ConstrainTarget(car); });
        expectNear(ai(car)->aim, r.want, "aim");
        EXPECT_EQ(ai(car)->aimSide, r.side) << r.aim.x << "," << r.aim.z;
    }
}

TEST_F(AiAvoid, AMovedAimIsKeptOnTheGroundAndReplacedOffIt) {
    placePlane();
    Car* car = driven(0, 10, 20);
    Car* target = driven(1, 50, 20);
    ai(car)->target = target;
    // Seen from the car, a circle 2 beside the way to the aim.
    define({{v(30, 0, 22), 4}}, {});
    ai(car)->aim = v(50, 0, 20);
    OnGame([&] { Ai_ConstrainTarget(car); });
    // The way runs along z 20 and the centre is at z 22, so the push goes toward -z: 22 - 9 = 13,
    // still on the ground.
    expectNear(ai(car)->aim, v(30, 0, 13), "round the circle");
    EXPECT_EQ(ai(car)->aimSide, 1.0f);
    // Near the arena's edge the same move leaves the ground.
    place(car, 10, 78), place(target, 50, 78);
    define({{v(30, 0, 76), 4}}, {});
    ai(car)->aim = v(50, 0, 78);
    ai(car)->aimSide = 0;
    // Here the push goes the other way, to 76 + 9 = 85, past the ground's end at 80, so the moved
    // aim is given up for the target's position.
    OnGame([&] { Ai_ConstrainTarget(car); });
    expectNear(ai(car)->aim, v(50, 0, 78), "the target's position");
    // The target stands where the aim began, so the position alone would look unchanged; the side
    // going from 0 to 1 shows that the constraint acted.
    EXPECT_EQ(ai(car)->aimSide, 1.0f);
}

TEST_F(AiAvoid, ThePassFromTheTargetRunsFirstAndWallsBeforeCircles) {
    placePlane();
    Car* car = driven(0, 10, 40);
    Car* target = driven(1, 60, 40);
    ai(car)->target = target;
    // From the target (60, 40) to the aim (40, 40) a wall across at x 50.
    define({}, {{v(50, 0, 30), v(50, 0, 44)}});
    // The car's own line runs from x 10 to 40 and never meets the wall at x 50, so only the pass
    // from the target can move this aim.
    ai(car)->aim = v(40, 0, 40);
    OnGame([&] { Ai_ConstrainTarget(car); });
    // Past the wall's +z end (the smaller angle seen from the target).
    Vec3f a = ai(car)->aim;
    f32 dx = a.x - 50, dz = a.z - 44;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 5.0f, 1e-4);
    // Seen from the target, the ends at z 30 and 44 lie 45 and about 22 degrees off, so the aim
    // goes past 44, to about (51.9, 0, 48.6). The car's line to that point crosses x 50 near z
    // 48.3, clear of the wall, so the later pass leaves it there.
    EXPECT_GT(a.z, 44.0f);
}

TEST_F(AiAvoid, NoControllerOrNoTargetLeavesEverythingAlone) {
    placePlane();
    Car* car = driven(0, 10, 10);
    // With a target this aim would be replaced, as the test above with aims off the grid shows;
    // staying at 200 proves that nothing ran.
    ai(car)->aim = v(200, 0, 200);   // off the arena
    ai(car)->aimSide = -1;
    Car* bare = addCar(1);
    OnGame([&] {
        // The three calls cover a controller without a target, a car without a controller and no
        // car at all.
        Ai_ConstrainTarget(car);
        Ai_ConstrainTarget(bare);
        Ai_ConstrainTarget(nullptr);
    });
    expectNear(ai(car)->aim, v(200, 0, 200), "no target: the aim stays");
    EXPECT_EQ(ai(car)->aimSide, -1.0f);
    u8 r = 9;
    // The circle is null too, so the missing controller has to be noticed before the circle is
    // read.
    OnGame([&] { r = Ai_ClampTargetToCircle(bare, nullptr); });
    EXPECT_EQ(r, 0);
}
}  // namespace
