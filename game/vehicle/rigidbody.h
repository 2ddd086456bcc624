// The rigid-body records of a car (one chassis and four wheel bodies), the
// physical block of a car's stats that initialises them, the one collision
// hull all cars share, and the small 3x3 rotation and basis routines that the
// car physics, cameras, menu previews and race rules use.
//
// An orientation is three row vectors: row 0 forward, row 1 up, row 2 side.
// A local point p lies in the world at pos + p.x row0 + p.y row1 + p.z row2;
// a world direction d has local coordinates (row0 . d, row1 . d, row2 . d).
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

// Symmetric 3x3 matrix.
struct Tensor {
    f32 xx, yy, zz, xy, xz, yz;  // 0x00 .. 0x14
};
static_assert(sizeof(Tensor) == 24);

// One kinematic state. For a wheel, pos is its point in the car's frame,
// vel.y the suspension velocity and angvel.z the spin.
struct BodyState {
    Vec3f pos;           // 0x00
    Vec3f vel;           // 0x0C
    Vec3f angvel;        // 0x18
    Vec3f rot[3];        // 0x24 forward, up, side rows
    Tensor inertia;      // 0x48 world inertia tensor
    Tensor invInertia;   // 0x60
};
static_assert(sizeof(BodyState) == 120 && offsetof(BodyState, rot) == 0x24 &&
              offsetof(BodyState, inertia) == 0x48 && offsetof(BodyState, invInertia) == 0x60);

// A face of the shared hull.
struct HullFace {
    s32 tag;       // 0x00 copied into an expanded Poly's surface field
    s32 count;     // 0x04 vertices, at most 4
    s32 index[4];  // 0x08
};
static_assert(sizeof(HullFace) == 24 && offsetof(HullFace, index) == 8);

struct Contact;

// The chassis body (the head of RigidBody).
struct Body {
    u8 pad000[12];
    f32 mass;                       // 0x00C
    f32 invMass;                    // 0x010
    f32 inertiaDiag[3];             // 0x014 body-frame principal moments
    f32 invInertiaDiag[3];          // 0x020
    BodyState prev;                 // 0x02C snapshot at the start of the tick
    BodyState state;                // 0x0A4 current
    f32 coef;                       // 0x11C body coefficient (collision code)
    f32 boundRadius;                // 0x120 |half extents| + 0.1
    u8 pad124[12];
    Vec3f halfExtents;              // 0x130 along forward, up, side
    GamePtr<HullFace> hullFaces;    // 0x13C
    GamePtr<Vec3f> hullNormals;     // 0x140
    GamePtr<Vec3f> worldNormals;    // 0x144 set per collision pass
    s32 hullFaceCount;              // 0x148
    GamePtr<void> hullEntries;      // 0x14C
    u8 pad150[4];
    s32 hullEntryCount;             // 0x154
    GamePtr<void> hullVerts;        // 0x158
    GamePtr<Vec3f> worldVerts;      // 0x15C set per collision pass
    s32 hullVertCount;              // 0x160
    GamePtr<Contact> contacts;      // 0x164 head of the contact list
    s32 contactCount;               // 0x168
    s32 lastSurface;                // 0x16C surface type of the last contact applied
    f32 steerC;                     // 0x170 steering law: angle = k / (|v| + c)
    f32 steerK;                     // 0x174
};
static_assert(sizeof(Body) == 376 && offsetof(Body, prev) == 0x2C && offsetof(Body, state) == 0xA4 &&
              offsetof(Body, coef) == 0x11C && offsetof(Body, halfExtents) == 0x130 &&
              offsetof(Body, hullFaces) == 0x13C && offsetof(Body, hullVertCount) == 0x160 &&
              offsetof(Body, contacts) == 0x164 && offsetof(Body, lastSurface) == 0x16C &&
              offsetof(Body, steerK) == 0x174);

// One wheel body (0 and 1 at the front): the chassis head up to the states,
// then the suspension and tyre state.
struct Wheel {
    u8 pad000[12];
    f32 mass;                       // 0x00C 30
    f32 invMass;                    // 0x010
    f32 inertiaDiag[3];             // 0x014
    f32 invInertiaDiag[3];          // 0x020
    BodyState prev;                 // 0x02C
    BodyState state;                // 0x0A4
    f32 coef;                       // 0x11C wheel coefficient
    f32 radius;                     // 0x120
    u8 pad124[12];
    Vec3f extents;                  // 0x130
    u8 hullFields[0x170 - 0x13C];   // 0x13C the chassis' hull and contact fields, 0 here
    f32 springRate;                 // 0x170
    f32 damping;                    // 0x174
    f32 springOffset;               // 0x178
    f32 lift;                       // 0x17C
    f32 droop;                      // 0x180
    f32 restHeight;                 // 0x184
    Vec3f attach;                   // 0x188 x and z used
    f32 groundNormal[3];            // 0x194 the third is the contact timer (1 = in the air)
    f32 peakGrip;                   // 0x1A0
    f32 linearGrip;                 // 0x1A4
    s32 surface;                    // 0x1A8
    u8 skid;                        // 0x1AC
    u8 pad1AD[3];
    f32 skidIntensity;              // 0x1B0
    s32 skidKind;                   // 0x1B4
    f32 gripFactor;                 // 0x1B8
};
static_assert(sizeof(Wheel) == 444 && offsetof(Wheel, prev) == 0x2C && offsetof(Wheel, state) == 0xA4 &&
              offsetof(Wheel, coef) == 0x11C && offsetof(Wheel, springRate) == 0x170 &&
              offsetof(Wheel, attach) == 0x188 && offsetof(Wheel, groundNormal) == 0x194 &&
              offsetof(Wheel, surface) == 0x1A8 && offsetof(Wheel, skid) == 0x1AC &&
              offsetof(Wheel, skidIntensity) == 0x1B0 && offsetof(Wheel, skidKind) == 0x1B4 &&
              offsetof(Wheel, gripFactor) == 0x1B8);

struct RigidBody {
    Body body;           // 0x000
    Wheel wheels[4];     // 0x178
    s32 engineRpm;       // 0x868 physics rpm
    s32 gear;            // 0x86C 0 reverse, 1 and up forward
    f32 steerAngle;      // 0x870 radians
    f32 airborneTime;    // 0x874 seconds with all four wheels off the ground
};
static_assert(sizeof(RigidBody) == 0x878 && offsetof(RigidBody, wheels) == 0x178 &&
              offsetof(RigidBody, engineRpm) == 0x868);

// The physical block of a car's stats (a file format, big-endian in the cart).
struct RigidBodyParams {
    f32 mass;              // 0
    u8 pad4[4];
    f32 bodyCoef;          // 8
    Vec3f halfExtents;     // 12
    f32 lockStandstill;    // 24 degrees
    f32 lockFast;          // 28 degrees at 27.777779 units/s
    f32 wheelInvMassDiv;   // 32
    f32 wheelRadius;       // 36
    f32 wheelCoef;         // 40
    Vec3f wheelExtents;    // 44
    f32 springRate;        // 56
    f32 dampingRatio;      // 60 becomes the damping itself at init
    f32 springOffset;      // 64
    f32 lift;              // 68
    f32 droop;             // 72
    f32 restHeight;        // 76
    Vec3f attach[4];       // 80
    Vec3f wheelPos[4];     // 128
};
static_assert(sizeof(RigidBodyParams) == 176 && offsetof(RigidBodyParams, lockStandstill) == 24 &&
              offsetof(RigidBodyParams, springRate) == 56 && offsetof(RigidBodyParams, attach) == 80 &&
              offsetof(RigidBodyParams, wheelPos) == 128);

enum : s32 {
    kHullFaceCount = 10,
    kHullEntryCount = 20,
    kHullVertCount = 12,
    kHullVertBytes = 432,  // the vertex data up to the next datum of the cart
};

GMOR_DECLARE_GLOBAL(HullFace[kHullFaceCount], kHullFaces);
GMOR_DECLARE_GLOBAL(u8[kHullEntryCount * 16], kHullEntries);
GMOR_DECLARE_GLOBAL(u8[kHullVertBytes], kHullVerts);
GMOR_DECLARE_GLOBAL(Vec3f[kHullFaceCount], gHullNormals);
GMOR_DECLARE_GLOBAL(s32, gHullNormalsReady);
GMOR_DECLARE_GLOBAL(f64, kQuadraticEps);
GMOR_DECLARE_GLOBAL(f64[18], kRotYConsts);
GMOR_DECLARE_GLOBAL(f64[18], kRotY2x3Consts);
GMOR_DECLARE_GLOBAL(f32[9], kSetRotationBasis);

// Order of the 18 sine-cosine constants (the two cart tables and the
// built-in set of Math_SinCos): the reduction, then the polynomials.
enum : s32 {
    kScPosLimit,      // reduce angles above this (3.14159265)
    kScNegLimit,      // and below this (-3.14159265)
    kScHalfTurn,      // added before the turn count (pi)
    kScInvTurn,       // 0.1591549
    kScTurn,          // 6.283185
    kScSin0,          // sine coefficients of x, x^3 .. x^11
    kScCos0 = kScSin0 + 6,  // cosine coefficients of 1, x^2 .. x^12
    kScCount = kScCos0 + 7,
};
static_assert(kScCount == 18);

struct Car;

// The steering c of a body whose two locks are equal: so large that
// k / (|v| + c) is the lock itself at any speed a car reaches.
constexpr f32 kSteerConstantLockC = 1e30f;

// Converts the block in place to native order (a second conversion changes
// nothing) and initialises the chassis, its four wheels and the car's four
// trailing words from it.
void RigidBody_Init(RigidBody* rb, RigidBodyParams* params);
// Computes the shared hull's face normals once, after finding the stride of
// its vertex data (logged); an unusable hull leaves the normals zero.
void Init_TriNormals(void);
// Bytes between hull vertices (36 or 12) as found by Init_TriNormals; 0 when
// the hull fits neither or has not been looked at (hull tests are then off).
s32 Hull_VertexStride(void);
// Forgets the stride found (tests, and a new cart image).
void Hull_Reset(void);

void Math_SinCos(f32 angle, f32* s, f32* c);
// 1 and the two roots, or 0 when there is no real root or a is too small.
s32 Math_SolveQuadratic(f32 a, f32 b, f32 c, f32* x1, f32* x2);
void Basis_RotateRows(Vec3f* basis, f32 angle);
void Mtx2x3_RotateY(Vec3f* rows, f32 angle);
void Mtx3_RotateY(Vec3f* rows, f32 angle);
// Nothing for |angle| < 1e-6.
void Mtx3_RotateAxisAngle(Vec3f* rows, const Vec3f* axis, f32 angle);
void Mtx3_RotateByVector(Vec3f* rows, const Vec3f* v);
void Inertia_RotateDiag(const Vec3f* rows, const f32* diag, Tensor* out);
void Tensor_MulVec3f(Vec3f* out, const Tensor* t, const Vec3f* v);
// Rows unchanged when row0 x row1 is shorter than 1e-6.
void Basis_Orthonormalize(Vec3f* rows);
void Mtx3_MulVec3f(Vec3f* out, const Vec3f* rows, const Vec3f* v);
void Mtx3_MulVec3fTransposed(Vec3f* out, const Vec3f* rows, const Vec3f* v);
void Mtx3_MulDiff(Vec3f* out, const Vec3f* rows, const Vec3f* a, const Vec3f* b);
void Vec3f_TransformTransposed(Vec3f* out, const Vec3f* rows, const Vec3f* t, const Vec3f* v);
void Mtx3_SetRotation(Car* car, f32 a, f32 b, f32 c);
