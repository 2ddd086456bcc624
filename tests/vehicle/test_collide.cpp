#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/collide.h"
#include "game/vehicle/contact.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/prim.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"
#include "src/libc/gmor_math.h"
#include "game_addr.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/vehicle/collide_kit.h"

namespace {
constexpr f32 kPi = 3.14159265f;

class Collide : public VehicleData {
protected:
    void SetUp() override {
        VehicleData::SetUp();
        Wr32(GameAddr::gRaceSettling, u32(0));
        WrF32(GameAddr::gPhysicsDt, 1.0f / 60);
    }
};

// Two walls facing each other at x = left and x = right, 64 long in z.
MeshDesc Corridor(f32 left, f32 right) {
    MeshDesc d;
    Mesh_AddQuad(&d, {right, 0, 0}, {right, 8, 0}, {right, 8, 64}, {right, 0, 64}, {-1, 0, 0}, 2);
    Mesh_AddQuad(&d, {left, 0, 0}, {left, 8, 0}, {left, 8, 64}, {left, 0, 64}, {1, 0, 0}, 2);
    Mesh_FitGrid(&d, 16);
    return d;
}

// The world centres of the seven probes of a body that is not of mass 2000.
void ProbeCentres(const Body& b, Vec3f out[7]) {
    const f32 X = b.halfExtents.x - 0.5f, Z = b.halfExtents.z - 0.5f;
    const Vec3f local[7] = {{X, 0, Z}, {X, 0, -Z}, {-X, 0, -Z}, {-X, 0, Z}, {0, 0, Z}, {0, 0, -Z}, {0, 0.4f, 0}};
    for (s32 k = 0; k < 7; k++) Vec3f_TransformTransposed(&out[k], b.state.rot, &b.state.pos, &local[k]);
}

f32 Dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

// ---- Tunnelling: the reference car never passes the face's plane ----

TEST_F(Collide, FastCarsNeverPassThroughWallsOrFloors) {
    enum Kind { kHeadOn, kSideways, kDrop };
    const char* names[] = {"head-on", "sideways", "drop"};
    const f32 speeds[] = {20, 40, 80, 120};
    const s32 chunks[] = {1, 2, 3};
    for (s32 kind = kHeadOn; kind <= kDrop; kind++)
        for (f32 v : speeds)
            for (s32 ticks : chunks) {
                char label[64];
                snprintf(label, sizeof label, "%s at %.0f in chunks of %d", names[kind], v, ticks);
                SCOPED_TRACE(label);
                PlacedMesh m = PlaceMesh(kind == kDrop ? Mesh_Plane(4, 16) : Mesh_Wall());
                ASSERT_EQ(m.checked, 0);
                Car* car = NewHullCar(1);
                AddToRace(car);
                BodyState& s = car->rb.body.state;
                Vec3f into;
                f32 plane;
                if (kind == kHeadOn) {
                    SetHeading(car, 0);
                    s.pos = {29.9f, 2, 32};
                    into = {1, 0, 0}, plane = 32;
                } else if (kind == kSideways) {
                    SetHeading(car, kPi / 2);
                    s.pos = {30.9f, 2, 32};
                    into = {1, 0, 0}, plane = 32;
                } else {
                    s.pos = {32, 0.6f, 32};
                    into = {0, -1, 0}, plane = 0;
                }
                s.vel = {into.x * v, into.y * v, into.z * v};
                car->rb.body.prev = s;
                const f32 dt = f32(ticks) / 60.0f;
                CollisionPass pass;
                bool hit = false;
                s32 passedAt = -1;  // the step a probe or the centre passed the plane
                bool sped = false;
                for (s32 step = 0; step < 60 / ticks && passedAt < 0; step++) {
                    f32 before = Dot(s.vel, into);
                    CollisionPass::Coast(dt);
                    pass.Run(dt);
                    Vec3f p[7];
                    ProbeCentres(car->rb.body, p);
                    for (s32 k = 0; k < 7; k++) {
                        f32 depth = kind == kDrop ? plane - p[k].y : p[k].x - plane;
                        if (!(depth < 0)) passedAt = step;
                    }
                    f32 centre = kind == kDrop ? plane - s.pos.y : s.pos.x - plane;
                    if (!(centre < 0)) passedAt = step;
                    sped |= Dot(s.vel, into) > before + 1e-4f;
                    hit |= pass.count > 0;
                }
                EXPECT_EQ(passedAt, -1);
                EXPECT_FALSE(sped);
                EXPECT_TRUE(hit);
            }
}

// ---- The chassis against track faces ----

TEST_F(Collide, RestingCarIsLiftedByItsPenetrationAndOneHundredth) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16));
    ASSERT_EQ(m.checked, 0);
    Car* car = NewHullCar(1);
    car->rb.body.state.pos = {8, 0.3f, 8};
    car->rb.body.prev = car->rb.body.state;
    Contact* pool = NewPool();
    s32 count = 0;
    Car_CollideTrack(&car->rb.body, pool, &count);
    EXPECT_NEAR(car->rb.body.state.pos.y, 0.3f + 0.2f + 0.01f, 1e-5f);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(car->rb.body.contactCount, 1);
    EXPECT_FLOAT_EQ(pool[0].n.y, 1);
    EXPECT_FLOAT_EQ(pool[0].push, 0);
    EXPECT_FLOAT_EQ(pool[0].kB, 0);
    // Probe 0 touches first; the arm runs from the lifted centre to the
    // probe's lowest point.
    EXPECT_NEAR(pool[0].pos.x, 1.5f, 1e-5f);
    EXPECT_NEAR(pool[0].pos.y, -0.5f, 1e-5f);
    EXPECT_NEAR(pool[0].pos.z, 0.5f, 1e-5f);
}

TEST_F(Collide, CrossingStopsShortOfTheWallAndIsPushedOut) {
    PlacedMesh m = PlaceMesh(Mesh_Wall());
    ASSERT_EQ(m.checked, 0);
    Car* car = NewHullCar(1);
    Body& b = car->rb.body;
    b.prev.pos = {29.9f, 2, 32};
    b.state.pos = {30.3f, 2, 32};
    b.state.vel = {24, 0, 0};
    Contact* pool = NewPool();
    s32 count = 0;
    Car_CollideTrack(&b, pool, &count);
    // The front probe crosses at t = 0.25: it stops at 0.24 and the body is
    // pushed back by the final penetration 0.3 plus 0.01.
    EXPECT_NEAR(b.state.pos.x, 30.3f - 0.31f, 1e-4f);
    ASSERT_EQ(count, 1);
    EXPECT_FLOAT_EQ(pool[0].n.x, -1);
    EXPECT_NEAR(pool[0].pos.x, 2.0f, 1e-4f);  // from the advanced start to the wall
    EXPECT_NEAR(pool[0].vel.x, 24, 1e-4f);
}

TEST_F(Collide, DepthBoundsAndProbeSets) {
    PlacedMesh m = PlaceMesh(Mesh_Wall());
    ASSERT_EQ(m.checked, 0);
    struct Case {
        f32 mass;
        f32 x;          // centre, at rest
        s32 contacts;
        f32 armY;       // of the first contact: the probes' height
    } cases[] = {
        {1000, 33.0f, 0, 0},     // every probe past both bounds or outside
        {1000, 30.1f, 1, 0.0f},  // the front probes resting in the wall
        {2000, 30.1f, 1, 0.4f},  // the mass-2000 set: 0.4 up, margin and radius 0.9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass * 100 + c.x);
        Car* car = NewHullCar(1);
        Body& b = car->rb.body;
        b.mass = c.mass;
        b.invMass = 1 / c.mass;
        b.state.pos = {c.x, 2, 32};
        b.state.angvel = {0, 10, 0};  // a depth bound of 1 for walls
        b.prev = b.state;
        Contact* pool = NewPool();
        s32 count = 0;
        WrF32(GameAddr::gPhysicsDt, 1.0f / 60);
        Car_CollideTrack(&b, pool, &count);
        ASSERT_EQ(count, c.contacts);
        if (!c.contacts) {
            EXPECT_FLOAT_EQ(b.state.pos.x, c.x);
            continue;
        }
        EXPECT_NEAR(pool[0].pos.x, 2.0f, 1e-4f);  // X + r is the half length for both sets
        EXPECT_NEAR(pool[0].pos.y, c.armY, 1e-4f);
        EXPECT_NEAR(pool[0].pos.z, c.mass == 2000 ? 0.1f : 0.5f, 1e-4f);
        EXPECT_LT(b.state.pos.x, c.x);
    }
}

// A probe rests in a floor (normal y above 0.94) down to 1.3 deep, but in a
// wall only down to the spin-scaled bound D (0.05 at rest); deeper it is a
// deep contact, taken only while the probe is less than 1.0 in. At rest the
// corner probes (arm y -0.5) or, once they are past the bound, the centre
// probe 0.4 higher (arm y -0.1) give the one contact; the corners, lifted
// within the bound by it, then rest in the same face in the next pass.
TEST_F(Collide, AFloorHoldsProbesDeeperThanAWall) {
    struct Case {
        const char* what;
        bool wall;
        f32 depth;  // of the corner probes
        s32 contacts;
        f32 armY, push;
    } cases[] = {
        {"floor, 1.25 deep: corners rest", false, 1.25f, 1, -0.5f, 1.26f},
        {"floor, 1.35 deep: past the bound, the centre probe rests", false, 1.35f, 1, -0.1f, 0.96f + 0.4f},
        {"wall, 0.04 deep: rests", true, 0.04f, 1, 0, 0.05f},
        {"wall, 1.2 deep: past both bounds", true, 1.2f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacedMesh m = PlaceMesh(c.wall ? Mesh_Wall() : Mesh_Plane(1, 16));
        ASSERT_EQ(m.checked, 0);
        Car* car = NewHullCar(1);
        Body& b = car->rb.body;
        // Corner probes are 0.5 in radius at centre height, 1.5 ahead of the
        // centre. A taller box (it only picks the faces) keeps the floor in
        // reach of a car sunk more than its half height.
        b.halfExtents.y = 2;
        b.state.pos = c.wall ? Vec3f{30 + c.depth, 2, 32} : Vec3f{8, 0.5f - c.depth, 8};
        b.state.angvel = {0, 0, 0};
        b.prev = b.state;
        WrF32(GameAddr::gPhysicsDt, 1.0f / 60);
        Contact* pool = NewPool();
        s32 count = 0;
        const Vec3f was = b.state.pos;
        Car_CollideTrack(&b, pool, &count);
        ASSERT_EQ(count, c.contacts);
        const f32 moved = c.wall ? was.x - b.state.pos.x : b.state.pos.y - was.y;
        EXPECT_NEAR(moved, c.push, 1e-4f);
        if (count && !c.wall) EXPECT_NEAR(pool[0].pos.y, c.armY, 1e-4f);
    }
}

TEST_F(Collide, SevenPassesEndAtThePushedStartAndGiveOneContactPerFace) {
    // Walls 1.96 apart squeeze a car 2 wide: every pass pushes it into the
    // other wall.
    PlacedMesh m = PlaceMesh(Corridor(29.02f, 30.98f));
    ASSERT_EQ(m.checked, 0);
    Car* car = NewHullCar(1);
    SetHeading(car, kPi / 2);
    Body& b = car->rb.body;
    b.prev.pos = {30, 2, 30};
    b.state.pos = {30, 2, 30.5f};
    Contact* pool = NewPool();
    s32 count = 0;
    Car_CollideTrack(&b, pool, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(b.contactCount, 2);
    // The movement along the walls is given up: the car ends at its start.
    EXPECT_FLOAT_EQ(b.state.pos.z, 30);
    EXPECT_NEAR(b.state.pos.x, 30, 0.1f);
}

// ---- Car against car ----

TEST_F(Collide, FastPairsAreSweptAndSlowOnesAreNot) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    ASSERT_EQ(m.checked, 0);
    struct Case {
        f32 speed;   // each car's, toward the other
        bool swept;
    } cases[] = {{20, true}, {10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        TestRace()->carCount = 0;
        Car* a = NewHullCar(1);
        Car* b = NewHullCar(2);
        AddToRace(a);
        AddToRace(b);
        // Set directly: 29 apart now, having passed through each other.
        a->rb.body.prev.pos = {-14, 2, 0}, a->rb.body.state.pos = {14.5f, 2, 0};
        b->rb.body.prev.pos = {14, 2, 0}, b->rb.body.state.pos = {-14.5f, 2, 0};
        a->rb.body.state.vel = {c.speed, 0, 0};
        b->rb.body.state.vel = {-c.speed, 0, 0};
        Car_CollideOtherCars(a, 0);
        if (c.swept) {
            // Met at 2.1 apart (two radii of 1.05), then pushed 1.0 each.
            EXPECT_NEAR(a->rb.body.state.pos.x, -1.05f - 1.0f, 1e-3f);
            EXPECT_NEAR(b->rb.body.state.pos.x, 1.05f + 1.0f, 1e-3f);
            EXPECT_LT(a->rb.body.state.vel.x, c.speed);
            EXPECT_GT(b->rb.body.state.vel.x, -c.speed);
        } else {
            EXPECT_FLOAT_EQ(a->rb.body.state.pos.x, 14.5f);
            EXPECT_FLOAT_EQ(b->rb.body.state.pos.x, -14.5f);
            EXPECT_FLOAT_EQ(a->rb.body.state.vel.x, c.speed);
        }
    }
}

TEST_F(Collide, SweepFindsTheFirstTouchWithinTheTick) {
    struct Case {
        Vec3f p0, p1, q0, q1;
        s32 hit;
        f32 t;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 0, 0}, 1, 0.4f},     // 2 apart at t = 0.4
        {{0, 0, 0}, {10, 0, 0}, {10, 3, 0}, {0, 3, 0}, 0, 0},        // pass 3 apart
        {{0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {9, 0, 0}, 0, 0},         // would touch only after the tick
        {{0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {6, 0, 0}, 0, 0},          // no relative motion
    };
    for (const Case& c : cases) {
        f32 t = -1;
        Vec3f a, b, mid;
        s32 hit = Seg_SphereSweepIntersect(&c.p0, &c.p1, &c.q0, &c.q1, 1.0f, 0, 1, &t, &a, &b, &mid);
        EXPECT_EQ(hit, c.hit);
        if (hit) {
            EXPECT_NEAR(t, c.t, 1e-5f);
            EXPECT_NEAR(b.x - a.x, 2.0f, 1e-4f);
            EXPECT_NEAR(mid.x, 5.0f, 1e-4f);
        }
    }
}

TEST_F(Collide, BoxesTouchingFaceToFaceOverlap) {
    const Vec3f ext = {1, 1, 1};
    const Vec3f id[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const f32 c45 = 0.70710678f;
    const Vec3f turned[3] = {{c45, 0, c45}, {0, 1, 0}, {-c45, 0, c45}};
    struct Case {
        const Vec3f* rowsB;
        Vec3f centreB;
        s32 overlap;
    } cases[] = {
        {id, {2, 0, 0}, 1},            // face to face
        {id, {2.0001f, 0, 0}, 0},
        {id, {0, 0, 0}, 1},
        {turned, {2.4f, 0, 0}, 1},     // corner into a face
        {turned, {2.5f, 0, 0}, 0},     // 1 + sqrt 2 = 2.414
    };
    const Vec3f zero = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centreB.x);
        EXPECT_EQ(Obb_Overlap(&ext, id, &zero, &ext, c.rowsB, &c.centreB), c.overlap);
    }
}

namespace {
// Two hull cars standing on one centre, b turned a quarter, their hulls in
// world space; what Car_CollideCars answers for them.
s32 CollideOnOneCentre(Car* a, Car* b) {
    a->rb.body.state.pos = b->rb.body.state.pos = {0, 2, 0};
    SetHeading(b, kPi / 2);
    a->rb.body.prev = a->rb.body.state;
    b->rb.body.prev = b->rb.body.state;
    Model_TransformVerts(&a->rb.body);
    Model_TransformVerts(&b->rb.body);
    return Car_CollideCars(a, b);
}
}  // namespace

TEST_F(Collide, InconsistentHullPairsGiveOneContactWithOnlyThePush) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    ASSERT_EQ(m.checked, 0);
    Car* a = NewHullCar(1);
    Car* b = NewHullCar(2);
    // One centre: no pair can have the normal between the two centres.
    EXPECT_EQ(CollideOnOneCentre(a, b), 1);
    Vec3f da = a->rb.body.state.pos, db = b->rb.body.state.pos;
    da.y -= 2, db.y -= 2;
    EXPECT_NEAR(std::sqrt(Dot(da, da)), 0.1f, 1e-5f);  // the push is never below 0.1
    EXPECT_NEAR(da.x + db.x, 0, 1e-6f);
    EXPECT_NEAR(da.z + db.z, 0, 1e-6f);
    EXPECT_FLOAT_EQ(Dot(a->rb.body.state.vel, a->rb.body.state.vel), 0);
    EXPECT_FLOAT_EQ(Dot(b->rb.body.state.angvel, b->rb.body.state.angvel), 0);
}

TEST_F(Collide, AHullThatFailedItsCheckIsNotTestedFaceAgainstFace) {
    PlantVehicleData(Cart_DefaultVehicleData(99));
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    ASSERT_EQ(m.checked, 0);
    Car* a = NewHullCar(1);
    Car* b = NewHullCar(2);
    ASSERT_EQ(Hull_VertexStride(), 0);
    a->rb.body.state.pos = b->rb.body.state.pos = {0, 2, 0};
    Model_TransformVerts(&a->rb.body);
    Model_TransformVerts(&b->rb.body);
    EXPECT_EQ(Car_CollideCars(a, b), 0);
}

// A hull whose quads are warped beyond the flatness tolerance still stops
// two slow cars passing through each other.
TEST_F(Collide, AWarpedHullStillGivesCarAgainstCarContact) {
    PlantVehicleData(Cart_DefaultVehicleData(36));
    f32 v[3];
    Cart_HullVertex(0, v);
    for (s32 c = 0; c < 3; c++) PlantBEFloat(GameAddr::kHullVerts + u32(4 * c), v[c] + 0.01f);
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    ASSERT_EQ(m.checked, 0);
    Car* a = NewHullCar(1);
    Car* b = NewHullCar(2);
    ASSERT_EQ(Hull_VertexStride(), 36);
    EXPECT_EQ(CollideOnOneCentre(a, b), 1);
}

TEST_F(Collide, HullIsTransformedByTheCurrentState) {
    Car* a = NewHullCar(1);
    SetHeading(a, kPi / 2);
    a->rb.body.state.pos = {5, 1, -3};
    Model_TransformVerts(&a->rb.body);
    f32 v[3];
    Cart_HullVertex(0, v);
    const Vec3f& w = a->rb.body.worldVerts[0];
    // forward (0, 0, 1), up y, side (-1, 0, 0)
    EXPECT_NEAR(w.x, 5 - v[2], 1e-5f);
    EXPECT_NEAR(w.y, 1 + v[1], 1e-5f);
    EXPECT_NEAR(w.z, -3 + v[0], 1e-5f);
    const Vec3f& n = a->rb.body.worldNormals[0];
    const Vec3f& ln = gHullNormals[0];
    EXPECT_NEAR(n.x, -ln.z, 1e-5f);
    EXPECT_NEAR(n.z, ln.x, 1e-5f);
}

// ---- The contact solver ----

namespace {
Contact GroundContact(Vec3f n, Vec3f vel, Vec3f arm) {
    Contact c = {};
    c.restitution = 0.1f;
    c.friction = c.friction2 = 0.1f;
    c.surface = 3;
    c.n = n;
    c.vel = vel;
    c.pos = arm;
    return c;
}

f32 MomentumAxis(Car* a, Car* b, s32 axis) {
    const f32* va = &a->rb.body.state.vel.x;
    const f32* vb = &b->rb.body.state.vel.x;
    return a->rb.body.mass * va[axis] + b->rb.body.mass * vb[axis];
}

void SetMass(Car* car, f32 m) {
    Body& b = car->rb.body;
    b.mass = m, b.invMass = 1 / m;
    for (s32 i = 0; i < 3; i++) b.inertiaDiag[i] = m, b.invInertiaDiag[i] = 1 / m;
    Inertia_RotateDiag(b.state.rot, b.inertiaDiag, &b.state.inertia);
    Inertia_RotateDiag(b.state.rot, b.invInertiaDiag, &b.state.invInertia);
}
}  // namespace

TEST_F(Collide, TheFiftyFirstContactOfATickIsDropped) {
    Car* a = NewHullCar(1);
    Car* b = NewHullCar(2);
    Contact* pool = NewPool();
    std::memset(pool, 0xEE, (kContactPoolSize + 1) * sizeof(Contact));
    s32 count = 0;
    Contact c = GroundContact({0, 1, 0}, {0, -1, 0}, {1, -0.5f, 0});
    for (s32 i = 0; i < kContactPoolSize - 1; i++) Physics_AddContact(pool, &count, &c, &a->rb.body);
    EXPECT_EQ(count, kContactPoolSize - 1);
    Physics_AddContact(pool, &count, &c, &b->rb.body);  // the 50th
    EXPECT_EQ(count, kContactPoolSize);
    EXPECT_EQ(b->rb.body.contactCount, 1);
    Physics_AddContact(pool, &count, &c, &b->rb.body);  // the 51st
    EXPECT_EQ(count, kContactPoolSize);
    EXPECT_EQ(b->rb.body.contactCount, 1);
    EXPECT_EQ(a->rb.body.contactCount, kContactPoolSize - 1);
    u8 untouched[sizeof(Contact)];
    std::memset(untouched, 0xEE, sizeof untouched);
    EXPECT_EQ(std::memcmp(&pool[kContactPoolSize], untouched, sizeof untouched), 0);
    // The list runs in order of arrival.
    s32 n = 0;
    for (Contact* p = a->rb.body.contacts; p; p = p->next) {
        EXPECT_EQ(p, &pool[n]);
        if (n) {
            EXPECT_EQ(p->prev.get(), &pool[n - 1]);
        }
        n++;
    }
    EXPECT_EQ(n, kContactPoolSize - 1);
}

TEST_F(Collide, EffectiveMassTakesTheAliasedCrossProduct) {
    Car* a = NewHullCar(1);
    Body& b = a->rb.body;
    // A tensor that is not diagonal shows the in-place order.
    b.state.invInertia = {0.002f, 0.003f, 0.004f, 0.0005f, 0.0007f, 0.0011f};
    const Vec3f r = {1.5f, -0.5f, 0.7f}, n = {0.3f, 0.9f, -0.3f};
    Vec3f rn = {r.y * n.z - r.z * n.y, r.z * n.x - r.x * n.z, r.x * n.y - r.y * n.x};
    Vec3f w;
    Tensor_MulVec3f(&w, &b.state.invInertia, &rn);
    f32 cx = w.y * r.z - w.z * r.y;
    f32 cy = w.z * r.x - cx * r.z;
    f32 cz = cx * r.y - cy * r.x;
    f32 expected = std::fabs(n.x * cx + n.y * cy + n.z * cz) + b.invMass;
    f32 plain = std::fabs(n.x * cx + n.y * (w.z * r.x - w.x * r.z) + n.z * (w.x * r.y - w.y * r.x)) + b.invMass;
    ASSERT_NE(expected, plain);
    EXPECT_FLOAT_EQ(Contact_EffectiveMass(&b, &r, &n), expected);
}

// Friction acts along the sliding direction with its full size above a
// sliding speed of 5 and shrinks linearly below it (0.2 x the speed), so a
// slow slide is not snapped to a stop. A ground contact closing at 2 with
// no bounce gives j = 2 m: the sideways change is -0.2 x (that factor).
TEST_F(Collide, FrictionShrinksWithTheSlideBelowASpeedOfFive) {
    struct Case {
        f32 slide;   // along x
        f32 factor;  // of the full friction
    } cases[] = {{0, 0}, {3, 0.6f}, {-3, -0.6f}, {4.9f, 0.98f}, {5.1f, 1}, {12, 1}, {-12, -1}};
    Car* a = NewHullCar(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slide);
        Contact k = GroundContact({0, 1, 0}, {c.slide, -2, 0}, {0, 0, 0});
        k.restitution = 0;
        k.kA = a->rb.body.invMass, k.kB = 0;
        ContactImpulse d;
        Contact_ComputeImpulse(&d, a, &k);
        EXPECT_NEAR(d.linear.y, 2, 1e-4f);
        EXPECT_NEAR(d.linear.x, -0.2f * c.factor, 1e-5f);
        EXPECT_NEAR(d.linear.z, 0, 1e-6f);
    }
}

TEST_F(Collide, ABodyAtRestTakesNoContactImpulse) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    Car* a = NewHullCar(1);
    a->handbrakeTimer = 2;
    Contact* pool = NewPool();
    s32 count = 0;
    Contact c = GroundContact({0, 1, 0}, {0, 0, 0}, {1, -0.5f, 0});
    Physics_AddContact(pool, &count, &c, &a->rb.body);
    Car_ApplyContactImpulses(a, &a->rb.body);
    EXPECT_FLOAT_EQ(a->handbrakeTimer, 2);
    EXPECT_FLOAT_EQ(Dot(a->rb.body.state.vel, a->rb.body.state.vel), 0);
}

TEST_F(Collide, AcceptedContactsAreAveraged) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    Vec3f result[2];
    const s32 counts[2] = {1, 4};
    for (s32 i = 0; i < 2; i++) {
        Car* a = NewHullCar(1);
        a->rb.body.state.vel = {3, -4, 0};
        Contact* pool = NewPool();
        s32 count = 0;
        Contact c = GroundContact({0, 1, 0}, {3, -4, 0}, {0, 0, 0});
        for (s32 k = 0; k < counts[i]; k++) Physics_AddContact(pool, &count, &c, &a->rb.body);
        Car_ApplyContactImpulses(a, &a->rb.body);
        result[i] = a->rb.body.state.vel;
    }
    // One contact: vy += 0.8 x 1.1 x 4, then x 0.99. Four of them: the same.
    EXPECT_NEAR(result[0].y, (-4 + 0.8f * 4.4f) * 0.99f, 1e-4f);
    EXPECT_NEAR(result[1].y, result[0].y, 1e-5f);
    EXPECT_NEAR(result[1].x, result[0].x, 1e-5f);
}

TEST_F(Collide, BanksGiveNoUpwardSpeedOutsideArenas) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    struct Case {
        f32 degrees;   // of the bank
        s32 arena;
        bool climbs;
    } cases[] = {{46, 0, false}, {60, 0, false}, {46, 1, true}, {30, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees + 100 * c.arena);
        TestRace()->arena = c.arena;
        Car* a = NewHullCar(1);
        a->rb.body.state.vel = {10, 0, 0};
        f32 t = c.degrees * kPi / 180;
        Contact* pool = NewPool();
        s32 count = 0;
        Contact k = GroundContact({-std::sin(t), std::cos(t), 0}, {10, 0, 0}, {0, 0, 0});
        Physics_AddContact(pool, &count, &k, &a->rb.body);
        Car_ApplyContactImpulses(a, &a->rb.body);
        EXPECT_LT(a->rb.body.state.vel.x, 10);
        if (c.climbs) EXPECT_GT(a->rb.body.state.vel.y, 0);
        else EXPECT_FLOAT_EQ(a->rb.body.state.vel.y, 0);
    }
}

TEST_F(Collide, AngularSpeedAfterTrackContactsIsAtMostThree) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    Car* a = NewHullCar(1);
    a->rb.body.state.vel = {0, -30, 0};
    Contact* pool = NewPool();
    s32 count = 0;
    Contact k = GroundContact({0, 1, 0}, {0, -30, 0}, {2, -0.5f, 1});
    Physics_AddContact(pool, &count, &k, &a->rb.body);
    Car_ApplyContactImpulses(a, &a->rb.body);
    const Vec3f& w = a->rb.body.state.angvel;
    EXPECT_NEAR(std::sqrt(Dot(w, w)), 3.0f, 1e-5f);
}

TEST_F(Collide, PairHitsLiftACarToAtMostSixAndByAtMostThreePointTwo) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    struct Case {
        s32 arena;
        f32 vy;        // a's upward speed before
        f32 maxAfter;  // a's upward speed after, at most
        f32 minAfter;
    } cases[] = {
        {0, 0, 3.2f, 3.2f},     // capped at 4, then x 0.8
        {0, 5, 5.8f, 5.8f},     // the rise to 6, then x 0.8
        {0, 7, 7 + 3.2f, 7},    // already above 6: only the 4 cap
        {1, 0, 1e9f, 10},       // arenas: no limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vy + 100 * c.arena);
        TestRace()->arena = c.arena;
        Car* a = NewHullCar(1);
        Car* b = NewHullCar(2);
        a->rb.body.state.vel = {0, c.vy, 0};
        Contact k = {};
        k.restitution = 0.5f;
        k.friction = k.friction2 = 0.1f;
        k.n = {0, 1, 0};
        k.push = 0.1f;
        k.vel = {0, c.vy - 40, 0};
        k.otherVel = {0, 0, 0};
        Car_ApplyCollisionImpulse(a, b, &k);
        f32 vy = a->rb.body.state.vel.y;
        EXPECT_LE(vy, c.maxAfter + 1e-4f);
        EXPECT_GE(vy, c.minAfter - 1e-4f);
        // b was pushed down and the mirrored contact left on b's side.
        EXPECT_FLOAT_EQ(k.n.y, -1);
        EXPECT_LT(b->rb.body.state.pos.y, 0);
    }
}

TEST_F(Collide, PairImpulsesKeepMomentum) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    for (s32 arena = 0; arena < 2; arena++) {
        SCOPED_TRACE(arena);
        TestRace()->arena = arena;
        Car* a = NewHullCar(1);
        Car* b = NewHullCar(2);
        SetMass(a, 1000);
        SetMass(b, 2600);
        a->rb.body.state.vel = {12, 1, 3};
        b->rb.body.state.vel = {-7, 0, 2};
        Contact k = {};
        k.restitution = 0.5f;
        k.friction = k.friction2 = 0.1f;
        Vec3f n = {-0.8f, 0.36f, 0.48f};
        k.n = n;
        k.push = 0.2f;
        k.pos = {1.9f, 0.1f, -0.4f};
        k.otherArm = {-1.8f, 0.3f, 0.6f};
        k.vel = a->rb.body.state.vel;
        k.otherVel = b->rb.body.state.vel;
        f32 before[3], after[3];
        for (s32 ax = 0; ax < 3; ax++) before[ax] = MomentumAxis(a, b, ax);
        Car_ApplyCollisionImpulse(a, b, &k);
        for (s32 ax = 0; ax < 3; ax++) after[ax] = MomentumAxis(a, b, ax);
        f32 scale = std::fabs(before[0]) + std::fabs(before[2]) + 1000;
        for (s32 ax = 0; ax < 3; ax++) {
            if (ax == 1 && !arena) continue;
            EXPECT_NEAR(after[ax], before[ax], 1e-4f * scale) << "axis " << ax;
        }
        EXPECT_LT(a->rb.body.state.vel.x, 12);  // it did hit
    }
}

TEST_F(Collide, AirborneHeadOnPairKeepsHorizontalMomentum) {
    PlacedMesh m = PlaceMesh(Mesh_Plane(1, 16, -50));
    Car* a = NewHullCar(1);
    Car* b = NewHullCar(2);
    SetMass(a, 1000);
    SetMass(b, 1500);
    AddToRace(a);
    AddToRace(b);
    a->rb.body.state.pos = {-2.6f, 20, 0.3f};
    b->rb.body.state.pos = {2.6f, 20, 0};
    a->rb.body.state.vel = {15, 0, 0};
    b->rb.body.state.vel = {-15, 0, 0};
    a->rb.body.prev = a->rb.body.state;
    b->rb.body.prev = b->rb.body.state;
    f32 px = MomentumAxis(a, b, 0), pz = MomentumAxis(a, b, 2);
    CollisionPass pass;
    bool met = false;
    for (s32 step = 0; step < 20; step++) {
        CollisionPass::Coast(1.0f / 60);
        pass.Run(1.0f / 60);
        met |= a->rb.body.state.vel.x < 14.9f;
    }
    ASSERT_TRUE(met);
    const f32 total = 1000 * 15 + 1500 * 15;
    EXPECT_NEAR(MomentumAxis(a, b, 0), px, 0.01f * total);
    EXPECT_NEAR(MomentumAxis(a, b, 2), pz, 0.01f * total);
}

// ---- End to end: a packed grid on the loop ----

TEST_F(Collide, PackedFieldDrivesTenSecondsOnTheLoop) {
    CartVehicleData d = Cart_DefaultVehicleData(36);
    d.kinematicEnabled = 0;
    PlantVehicleData(d);
    PlacedMesh m = PlaceMesh(Mesh_Loop());
    ASSERT_EQ(m.checked, 0);
    Car* cars[24];
    for (s32 i = 0; i < 24; i++) {
        Car* car = NewHullCar(i);
        f32 r = 84.0f + 6.0f * f32(i % 3);
        f32 a = 0.06f * f32(i / 3);
        car->rb.body.state.pos = {r * std::cos(a), 0.8f, r * std::sin(a)};
        SetHeading(car, a + kPi / 2);
        for (Wheel& w : car->rb.wheels) w.prev = w.state;
        AddToRace(car);
        cars[i] = car;
    }
    Wr32(GameAddr::gRandSeed, 7);
    CollisionPass pass;
    const f32 dt = 1.0f / 60;
    f32 travelled = 0;
    for (s32 step = 0; step < 600; step++) {
        RunOnGameStack([&] {
            for (Car* car : cars) {
                CarInput& in = *car->input;
                if (step % 20 == 0) {
                    in.accelerate = u8(gmor_rand() % 4 != 0);
                    in.brake = u8(gmor_rand() % 6 == 0);
                    in.steer = s16(gmor_rand() % 123 - 61);
                }
                Car_UpdatePhysics(car, dt);
            }
            pass.Run(dt, true);
        });
        for (s32 i = 0; i < 24; i++) {
            const Vec3f& p = cars[i]->rb.body.state.pos;
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i << " step " << step;
            ASSERT_GT(p.y, 0) << i << " step " << step;
            f32 radius = std::sqrt(p.x * p.x + p.z * p.z);
            ASSERT_GT(radius, 80) << i << " step " << step;
            ASSERT_LT(radius, 100) << i << " step " << step;
            const Vec3f& v = cars[i]->rb.body.state.vel;
            travelled += std::sqrt(v.x * v.x + v.z * v.z) * dt;
        }
    }
    EXPECT_GT(travelled / 24, 20.0f);  // the field did drive
}
