/*
 * Checks how a rigid body is set up from its parameter block, the rotation and tensor maths it
 * relies on, and the normals of the car's collision hull. The body tests plant a block of
 * big-endian floats on the game heap, overwrite entries where a case needs it, and then run
 * RigidBody_Init, which converts the block in place. The hull tests plant vehicle data, start a
 * log capture and then run Init_TriNormals, which works out the vertex stride and fills
 * gHullNormals; planting and capturing must come first. Game routines run inside RunOnGameStack.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "game/vehicle/car.h"
#include "game/vehicle/rigidbody.h"
#include "src/mem/mem.h"
#include "game_addr.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/vehicle/vehicle_kit.h"

namespace {
using RigidBodyMath = VehicleData;

// A stats physical block in cart order at a heap address.
RigidBodyParams* PlantParams() {
    void* p = nullptr;
    RunOnGameStack([&] { p = Mem_Alloc(sizeof(RigidBodyParams)); });
    // Planting works on game addresses, so the host pointer is translated once and the fields are
    // reached by byte offset from it.
    u32 a = GamePtr<void>::toAddr(p);
    // Zeroing every word first gives the fields that are not planted below a known value, whatever
    // the allocation held.
    for (u32 i = 0; i < sizeof(RigidBodyParams); i += 4) PlantBEFloat(a + i, 0);
    PlantBEFloat(a + 0, 1200);                           // mass
    PlantBEFloat(a + 8, 0.4f);                           // body coefficient
    PlantBEFloat(a + 12, 1), PlantBEFloat(a + 16, 0.5f), PlantBEFloat(a + 20, 2);
    PlantBEFloat(a + 24, 30), PlantBEFloat(a + 28, 10);  // locks
    PlantBEFloat(a + 32, 25);                            // wheel inverse-mass divisor
    PlantBEFloat(a + 36, 0.4f);                          // wheel radius
    PlantBEFloat(a + 40, 0.7f);
    PlantBEFloat(a + 56, 30000), PlantBEFloat(a + 60, 0.5f);  // spring rate, damping ratio
    // The second write goes to a table of 12-byte vectors starting at 80: entry 3, second
    // component, which is read back as wheels[3].attach.y. In the same way 128 + 12 * 2 is the x
    // of wheel 2's position.
    PlantBEFloat(a + 64, 0.3f), PlantBEFloat(a + 80 + 12 * 3 + 4, -1.5f);
    PlantBEFloat(a + 128 + 12 * 2, 1.25f);
    return static_cast<RigidBodyParams*>(p);
}

// The memory is handed back as allocated; RigidBody_Init has to run before any field is read.
RigidBody* NewBody() {
    void* p = nullptr;
    RunOnGameStack([&] { p = Mem_Alloc(sizeof(RigidBody)); });
    return static_cast<RigidBody*>(p);
}

// A helper of the same name exists in another test source. The unnamed namespace keeps each one
// private to its own translation unit, so they do not clash at link time.
bool Near(const Vec3f& v, f32 x, f32 y, f32 z, f32 eps = 1e-5f) {
    return std::fabs(v.x - x) < eps && std::fabs(v.y - y) < eps && std::fabs(v.z - z) < eps;
}

void Identity(Vec3f* rows) { rows[0] = {1, 0, 0}, rows[1] = {0, 1, 0}, rows[2] = {0, 0, 1}; }
}  // namespace

TEST_F(RigidBodyMath, InitGivesBoxInertiaSteeringLawAndWheels) {
    RigidBodyParams* p = PlantParams();
    RigidBody* rb = NewBody();
    RunOnGameStack([&] {
        RigidBody_Init(rb, p);
        const Body& b = rb->body;
        // The planted box sizes 1, 0.5 and 2 act as half-sizes: each entry is mass / 3 times the
        // sum of the other two squared. 400 x (0.25 + 4) = 1700, 400 x (1 + 4) = 2000, 400 x (1 +
        // 0.25) = 500.
        EXPECT_FLOAT_EQ(b.inertiaDiag[0], 1700);
        EXPECT_FLOAT_EQ(b.inertiaDiag[1], 2000);
        EXPECT_FLOAT_EQ(b.inertiaDiag[2], 500);
        EXPECT_FLOAT_EQ(b.state.invInertia.zz, 1.0f / 500);
        EXPECT_EQ(b.state.inertia.xy, 0.0f);
        // Asking k / c for the standstill lock and k / (27.78 + c) for the fast one gives c =
        // 27.78 x fast / (standstill - fast) = 27.78 x 10 / 20 = 13.89. Then k = c x 30 x 0.01745
        // = 7.27, the last factor turning degrees into radians.
        EXPECT_NEAR(b.steerC, 13.888889f, 2e-5f);
        EXPECT_NEAR(b.steerK, 7.27f, 1e-3f);
        // The law gives the standstill lock at rest and the fast lock at 27.78.
        EXPECT_NEAR(b.steerK / b.steerC, 30 * 0.01745f, 1e-6f);
        EXPECT_NEAR(b.steerK / (27.777779f + b.steerC), 10 * 0.01745f, 1e-6f);
        // The radius reaches the corner of the half-size box, 2.291, plus a fixed 0.1.
        EXPECT_NEAR(b.boundRadius, std::sqrt(1 + 0.25f + 4) + 0.1f, 1e-6f);
        EXPECT_EQ(b.hullFaceCount, 10);
        EXPECT_EQ(b.hullVertCount, 12);
        EXPECT_EQ(b.hullEntryCount, 20);
        EXPECT_EQ(rb->engineRpm, 100);
        EXPECT_EQ(rb->gear, 1);
        const Wheel& w = rb->wheels[3];
        EXPECT_EQ(w.mass, 30.0f);
        // The inverse mass comes from the planted divisor 25, not from the mass of 30 checked
        // above, so the two are not reciprocals. Code that needs one must not derive it from the
        // other.
        EXPECT_FLOAT_EQ(w.invMass, 1.0f / 25);
        // Damping = sqrt(spring rate x mass) x ratio = 6000 x 0.5.
        EXPECT_FLOAT_EQ(w.damping, 3000);
        // 0.16 is the planted wheel radius 0.4 squared. This entry comes to 0.84 x 30 / 12 = 2.1
        // and the one about the axle to 5.76.
        EXPECT_FLOAT_EQ(w.inertiaDiag[0], (3 * 0.16f + 0.36f) * 30 * 0.083333336f);
        EXPECT_FLOAT_EQ(w.inertiaDiag[2], 6 * 0.16f * 30 * 0.2f);
        EXPECT_EQ(w.groundNormal[2], 1.0f);  // in the air
        EXPECT_EQ(w.gripFactor, 1.0f);
        EXPECT_EQ(w.attach.y, -1.5f);
        // The position goes into both the current and the previous state, so the first step does
        // not start from a stale previous one.
        EXPECT_EQ(rb->wheels[2].state.pos.x, 1.25f);
        EXPECT_EQ(rb->wheels[2].prev.pos.x, 1.25f);
    });
}

TEST_F(RigidBodyMath, InitConvertsTheBlockOnceOnly) {
    RigidBodyParams* p = PlantParams();
    RigidBody* rb = NewBody();
    RunOnGameStack([&] {
        RigidBody_Init(rb, p);
        // The second call gets a block that is already converted. Swapping its bytes again would
        // ruin the values for both calls, so the mass at offset 0 and the lock at 24 are read back
        // afterwards.
        RigidBody_Init(rb, p);
    });
    EXPECT_EQ(RdF32(GamePtr<void>::toAddr(p)), 1200.0f);
    EXPECT_EQ(RdF32(GamePtr<void>::toAddr(p) + 24), 30.0f);
}

// The steering law k / (|v| + c) gives the standstill lock at rest and the
// fast lock at 27.78 units/s; a car whose two locks are equal keeps that
// one lock at every speed (not 0 / 0, which made the steer angle and then
// the whole car NaN).
TEST_F(RigidBodyMath, SteeringLawHoldsBothLocksAndEqualLocksAtEverySpeed) {
    // Equal locks would make the divisor standstill - fast zero. For k / (v + c) to stay at 20
    // degrees up to 300 units/s within the tolerance, c must exceed a million, so that adding the
    // speed hardly counts. The row of zeros also needs a c other than 0, or the lock at rest would
    // be 0 / 0.
    struct Case {
        f32 standstill, fast;  // degrees
        f32 at0, at27, at300;  // the lock in degrees at 0, 27.777779 and 300 units/s
    } cases[] = {
        {30, 10, 30, 10, 1.3274f},  // c = 13.888889: 7.27 / 313.89 rad
        {20, 20, 20, 20, 20},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.standstill << " / " << c.fast);
        RigidBodyParams* p = PlantParams();
        u32 a = GamePtr<void>::toAddr(p);
        // This replaces the default locks and must come before RigidBody_Init, while the block is
        // still in cart order.
        PlantBEFloat(a + 24, c.standstill), PlantBEFloat(a + 28, c.fast);
        RigidBody* rb = NewBody();
        RunOnGameStack([&] { RigidBody_Init(rb, p); });
        const Body& b = rb->body;
        const f32 speeds[3] = {0, 27.777779f, 300}, want[3] = {c.at0, c.at27, c.at300};
        for (s32 i = 0; i < 3; i++) {
            f32 lock = b.steerK / (speeds[i] + b.steerC) / 0.01745f;
            ASSERT_TRUE(std::isfinite(lock)) << speeds[i];
            EXPECT_NEAR(lock, want[i], 2e-3f) << speeds[i];
        }
    }
}

TEST_F(RigidBodyMath, SinCosFollowsLibmOverTenRadiansEachWay) {
    RunOnGameStack([] {
        // Ten radians each way is more than one full turn, so the folding of large angles is
        // covered as well. The tolerance of 5e-4 leaves room for an approximation, and ASSERT
        // stops at the first bad angle instead of reporting up to two thousand.
        for (f32 x = -10; x <= 10; x += 0.01f) {
            f32 s, c;
            Math_SinCos(x, &s, &c);
            ASSERT_NEAR(s, std::sin(x), 5e-4) << x;
            ASSERT_NEAR(c, std::cos(x), 5e-4) << x;
        }
    });
}

TEST_F(RigidBodyMath, QuarterTurnOfEachRotation) {
    struct Case {
        const char* name;
        void (*turn)(Vec3f*);
        Vec3f row0, row1, row2;
    };
    const f32 q = f32(M_PI / 2);
    // The table stores plain function pointers, and a lambda converts to one only if it captures
    // nothing. A static can be used without capture, so the angle is passed through it.
    static f32 sq;
    sq = q;
    // The first two turn row 0 towards row 1 and leave row 2 alone, in spite of the Y in one name.
    // Mtx3_RotateY instead turns the rows about the y axis, and must agree with
    // Mtx3_RotateAxisAngle given that axis.
    const Case cases[] = {
        {"Basis_RotateRows", [](Vec3f* r) { Basis_RotateRows(r, sq); }, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"Mtx2x3_RotateY", [](Vec3f* r) { Mtx2x3_RotateY(r, sq); }, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"Mtx3_RotateY", [](Vec3f* r) { Mtx3_RotateY(r, sq); }, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"Mtx3_RotateAxisAngle y",
         [](Vec3f* r) {
             Vec3f axis = {0, 1, 0};
             Mtx3_RotateAxisAngle(r, &axis, sq);
         },
         {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"Mtx3_RotateByVector x",
         [](Vec3f* r) {
             // The vector carries both parts of the rotation: its direction is the axis and its
             // length the angle, here a quarter turn about x that takes y to z.
             Vec3f v = {sq, 0, 0};
             Mtx3_RotateByVector(r, &v);
         },
         {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            Vec3f rows[3];
            Identity(rows);
            c.turn(rows);
            EXPECT_TRUE(Near(rows[0], c.row0.x, c.row0.y, c.row0.z, 1e-4f)) << c.name;
            EXPECT_TRUE(Near(rows[1], c.row1.x, c.row1.y, c.row1.z, 1e-4f)) << c.name;
            EXPECT_TRUE(Near(rows[2], c.row2.x, c.row2.y, c.row2.z, 1e-4f)) << c.name;
        }
    });
}

TEST_F(RigidBodyMath, RowsStayOrthonormalOverManySmallRotations) {
    RunOnGameStack([] {
        // The fixed seed repeats the same turns on each run, so a failure can be reproduced.
        std::mt19937 rng(7);
        std::uniform_real_distribution<f32> u(-0.2f, 0.2f);
        Vec3f rows[3];
        Identity(rows);
        for (int i = 0; i < 100; i++) {
            Vec3f w = {u(rng), u(rng), u(rng)};
            Mtx3_RotateByVector(rows, &w);
            // Renormalising after each turn keeps rounding errors from adding up over the hundred
            // steps.
            Basis_Orthonormalize(rows);
        }
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                // Dot products of all nine row pairs: 1 for a row with itself, 0 for two different
                // rows.
                f32 d = rows[i].x * rows[j].x + rows[i].y * rows[j].y + rows[i].z * rows[j].z;
                EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f) << i << j;
            }
        // Right-handed: row0 x row1 = row2.
        Vec3f c;
        // The dot products would also accept a mirrored set of rows, so the handedness needs its
        // own check.
        Vec3f_Cross(&c, &rows[0], &rows[1]);
        EXPECT_TRUE(Near(c, rows[2].x, rows[2].y, rows[2].z));
    });
}

TEST_F(RigidBodyMath, TinyAnglesAndDegenerateBasesLeaveRowsAlone) {
    RunOnGameStack([] {
        Vec3f rows[3] = {{0.6f, 0.8f, 0}, {0, 0, 1}, {0.8f, -0.6f, 0}};
        Vec3f axis = {0, 1, 0}, tiny = {1e-7f, 0, 0};
        // Both angles, 9e-7 here and 1e-7 in the vector below, are small enough that the routines
        // are expected to do nothing, which is why the values are compared exactly.
        Mtx3_RotateAxisAngle(rows, &axis, 9e-7f);
        Mtx3_RotateByVector(rows, &tiny);
        EXPECT_EQ(rows[0].x, 0.6f);
        EXPECT_EQ(rows[1].z, 1.0f);
        EXPECT_EQ(rows[2].y, -0.6f);
        // Parallel first rows: no cross product to build on, and no NaN.
        Vec3f flat[3] = {{1, 0, 0}, {2, 0, 0}, {0, 0, 3}};
        Basis_Orthonormalize(flat);
        // Row 1 keeps its length of 2 and row 2 its 3: neither is normalised when the basis cannot
        // be built.
        EXPECT_EQ(flat[1].x, 2.0f);
        EXPECT_EQ(flat[2].z, 3.0f);
    });
}

TEST_F(RigidBodyMath, InertiaTurnsWithTheRowsAndTransformsInvert) {
    RunOnGameStack([] {
        Vec3f rows[3];
        Identity(rows);
        Mtx3_RotateY(rows, f32(M_PI / 2));  // forward along -z, side along +x
        f32 diag[3] = {1700, 2000, 500};
        Tensor t;
        Inertia_RotateDiag(rows, diag, &t);
        // diag is given along the body's own rows. Row 0 now lies along z and row 2 along x, so
        // 1700 moves to zz and 500 to xx. Multiplying (1, 2, 3) then gives 1 x 500, 2 x 2000 and 3
        // x 1700.
        EXPECT_NEAR(t.xx, 500, 0.05f);
        EXPECT_NEAR(t.zz, 1700, 0.05f);
        EXPECT_NEAR(t.yy, 2000, 0.05f);
        Vec3f v = {1, 2, 3}, out;
        Tensor_MulVec3f(&out, &t, &v);
        EXPECT_TRUE(Near(out, 500, 4000, 5100, 0.2f));
        // Local to world and back.
        Vec3f origin = {10, 0, -5}, world, local;
        Vec3f_TransformTransposed(&world, rows, &origin, &v);
        // Each pair must undo itself: the first with the origin added and taken off again, the
        // second with rotation alone. The three different components of v would expose swapped
        // axes.
        Mtx3_MulDiff(&local, rows, &origin, &world);
        EXPECT_TRUE(Near(local, 1, 2, 3, 1e-4f));
        Mtx3_MulVec3fTransposed(&world, rows, &v);
        Mtx3_MulVec3f(&local, rows, &world);
        EXPECT_TRUE(Near(local, 1, 2, 3, 1e-4f));
    });
}

TEST_F(RigidBodyMath, SetRotationStartsFromTheCartBasisInTheFrameStartRows) {
    Car* car = nullptr;
    RunOnGameStack([&] {
        car = static_cast<Car*>(Mem_Alloc(sizeof(Car)));
        memset(car, 0, sizeof *car);
        // A marker in the current rows, to show below that SetRotation writes to prev.rot and
        // leaves these as they were.
        car->rb.body.state.rot[0] = {5, 5, 5};
        Mtx3_SetRotation(car, f32(M_PI / 2), 0, 0);  // turned back by a
        const Vec3f* r = car->rb.body.prev.rot;
        EXPECT_TRUE(Near(r[0], 0, -1, 0, 1e-4f));
        EXPECT_TRUE(Near(r[1], 1, 0, 0, 1e-4f));
        EXPECT_TRUE(Near(r[2], 0, 0, 1, 1e-4f));
        EXPECT_EQ(car->rb.body.state.rot[0].x, 5.0f);  // the current rows are not touched
        // The second call begins again from the fixed basis. Had it continued from the first
        // quarter turn, row 0 would not come out as (0, 0, -1). r points into the car, so it sees
        // the new rows.
        Mtx3_SetRotation(car, 0, 0, f32(M_PI / 2));
        EXPECT_TRUE(Near(r[0], 0, 0, -1, 1e-4f));
        EXPECT_TRUE(Near(r[2], 1, 0, 0, 1e-4f));
    });
}

TEST_F(RigidBodyMath, QuadraticRootsAndTheirAbsence) {
    // With a positive a the larger root comes first: (3 + 1) / 2 = 2, then (3 - 1) / 2 = 1. A
    // discriminant of zero still succeeds and gives the same root twice; the outputs are not
    // checked when no root is reported.
    struct Case {
        f32 a, b, c;
        s32 ok;
        f32 x1, x2;
    } cases[] = {
        {1, -3, 2, 1, 2, 1},
        {2, 0, -8, 1, 2, -2},
        {1, 2, 1, 1, -1, -1},   // a double root
        {1, 0, 1, 0, 0, 0},     // none
        {0, 2, 1, 0, 0, 0},     // a at the cart's epsilon: not a quadratic
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            f32 x1 = 99, x2 = 99;
            EXPECT_EQ(Math_SolveQuadratic(c.a, c.b, c.c, &x1, &x2), c.ok) << c.a << " " << c.b << " " << c.c;
            if (c.ok) {
                EXPECT_FLOAT_EQ(x1, c.x1);
                EXPECT_FLOAT_EQ(x2, c.x2);
            }
        }
    });
}

namespace {
// The parameter is the distance in bytes between hull vertices in the planted data.
class Hull : public GameHeap, public ::testing::WithParamInterface<s32> {};

void ExpectOutwardPerpendicularNormals() {
    for (s32 i = 0; i < kHullFaceCount; i++) {
        const HullFace& f = kHullFaces[i];
        Vec3f n = gHullNormals[i];
        f32 v[4][3];
        for (s32 k = 0; k < 4; k++) Cart_HullVertex(f.index[k], v[k]);
        // The midpoint of the diagonal 0-2 stands for the face centre. The hull surrounds the
        // origin, so an outward normal has a positive dot product with it.
        f32 cx = (v[0][0] + v[2][0]) / 2, cy = (v[0][1] + v[2][1]) / 2, cz = (v[0][2] + v[2][2]) / 2;
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << i;
        EXPECT_GT(n.x * cx + n.y * cy + n.z * cz, 0.0f) << "face " << i << " points inward";
        for (s32 k = 1; k < 4; k++) {
            // Taking the other three corners relative to corner 0 checks the normal against the
            // whole quad, including the fourth corner.
            f32 d = n.x * (v[k][0] - v[0][0]) + n.y * (v[k][1] - v[0][1]) + n.z * (v[k][2] - v[0][2]);
            EXPECT_NEAR(d, 0.0f, 1e-6f) << "face " << i << " edge " << k;
        }
    }
}
}  // namespace

TEST_P(Hull, EachStrideIsFoundAndGivesTheSameNormals) {
    PlantVehicleData(Cart_DefaultVehicleData(GetParam()));
    LogCapture log;
    RunOnGameStack([] {
        Init_TriNormals();
        // Run again so that the log count below can show that the stride is reported once, not per
        // call.
        Init_TriNormals();
        ExpectOutwardPerpendicularNormals();
    });
    std::string text = log.text();
    EXPECT_EQ(Hull_VertexStride(), GetParam());
    EXPECT_EQ(CountOf(text, "vehicle: hull vertex stride " + std::to_string(GetParam())), 1u) << text;
}
// A real cart's quads may be off flat by more than the tolerance: the
// stride is still the flattest one, the hull is kept (its normals from the
// first three vertices of each face) and one line says so.
TEST_P(Hull, WarpedQuadsKeepTheirStrideAndAreReportedOnce) {
    const s32 stride = GetParam();
    PlantVehicleData(Cart_DefaultVehicleData(stride));
    f32 v[3];
    Cart_HullVertex(0, v);
    // Moves vertex 0 by 0.01 on all three axes. Being the first vertex, it sits at offset 0
    // whatever the stride.
    for (s32 c = 0; c < 3; c++) PlantBEFloat(GameAddr::kHullVerts + u32(stride * 0 + 4 * c), v[c] + 0.01f);
    LogCapture log;
    RunOnGameStack([] {
        Init_TriNormals();
        Init_TriNormals();
    });
    std::string text = log.text();
    EXPECT_EQ(Hull_VertexStride(), stride);
    EXPECT_EQ(CountOf(text, "quads are up to"), 1u) << text;
    // This is the message for a hull that is left out; a warped one must not trigger it.
    EXPECT_EQ(CountOf(text, "hull contacts are off"), 0u) << text;
    for (s32 i = 0; i < kHullFaceCount; i++) {
        Vec3f n = gHullNormals[i];
        // Only the length is checked here, since no single normal can be perpendicular to every
        // edge of a warped quad.
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f) << i;
    }
}

// Quads flat to within the tolerance say nothing.
TEST_P(Hull, QuadsWithinTheToleranceSayNothing) {
    const s32 stride = GetParam();
    PlantVehicleData(Cart_DefaultVehicleData(stride));
    f32 v[3];
    Cart_HullVertex(0, v);
    // The same nudge as in the warped case but 25 times smaller. The two amounts bracket the
    // tolerance, so changing it may mean changing both.
    for (s32 c = 0; c < 3; c++) PlantBEFloat(GameAddr::kHullVerts + u32(4 * c), v[c] + 0.0004f);
    LogCapture log;
    RunOnGameStack([] { Init_TriNormals(); });
    EXPECT_EQ(Hull_VertexStride(), stride);
    EXPECT_EQ(CountOf(log.text(), "off flat"), 0u) << log.text();
}
INSTANTIATE_TEST_SUITE_P(Strides, Hull, ::testing::Values(36, 12));

TEST_F(RigidBodyMath, AHullFittingNeitherStrideIsReportedAndLeftOut) {
    PlantVehicleData(Cart_DefaultVehicleData(0));
    LogCapture log;
    RunOnGameStack([] { Init_TriNormals(); });
    std::string text = log.text();
    EXPECT_EQ(Hull_VertexStride(), 0);
    // The first count allows a single vehicle line in all, and the second shows that this line is
    // the one about the stride.
    EXPECT_EQ(CountOf(text, "vehicle: "), 1u) << text;
    EXPECT_EQ(CountOf(text, "stride"), 1u) << text;
}
