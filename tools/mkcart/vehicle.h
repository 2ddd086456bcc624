// The vehicle code's cart constants at their registry addresses: the one car
// hull (12 vertices, 10 quads of a box in two sections), the sine-cosine
// constants of the two cart rotation routines, the set-up basis, the
// tolerances of the collision primitives and the surface keys.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "types.h"

struct CartSurfaceKey {
    s32 key;   // a texture's resource id
    s8 type;   // its surface type
};

struct CartVehicleData {
    // Bytes between hull vertices: 36 or 12; any other value writes a hull
    // that fits neither (a face names vertex 40).
    s32 hullStride = 36;
    f64 quadraticEps = 1e-9;
    f64 rotYConsts[18];
    f64 rotY2x3Consts[18];
    f32 setRotationBasis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    f64 polyMinSegLenSq = 1e-8;
    f64 planeParallelEps = 1e-6;
    // Written in order, then the end row (key -1) unless endRow is false.
    std::vector<CartSurfaceKey> surfaceKeys;
    bool endRow = true;
    // Car physics: the wheel torque rules W0 .. W12, the suspension force
    // points' forward offsets, the two doubles of the pull-down service, the
    // up axis and zero vector of the motion step and the kinematic switch.
    f64 wheelTorque[13] = {-0.3, 0.7, 1.0, 25.0, 0.99, 0.5, -0.5, -0.5, -0.5, 400.0, 0.005, 1.0, 0.001};
    f32 suspensionForward[4] = {1.2f, 1.2f, -1.2f, -1.2f};
    f64 pullDownMinNormalY = 0.5;
    f64 pullDownRate = 30.0;
    f32 upAxis[3] = {0, 1, 0};
    f32 zeroVector[3] = {0, 0, 0};
    u32 kinematicEnabled = 1;
    // Collisions and damage: the angle functions, the solver's start sums
    // and tilt threshold, the sweep test, the hit zones and force
    // thresholds, the damage divisor, the wreck delay and the dent factor.
    f64 angleEpsilon = 1e-4;
    f64 angleScale = 57.29577951308232;  // degrees
    f32 contactSumStart[6] = {0, 0, 0, 0, 0, 0};
    f64 tiltUpThreshold = 0.3;
    f64 sweep[4] = {1e-6, -0.5, 4.0, 0.5};
    f64 hitForceTrack = 1.0;
    f64 hitForceCars = 1.0;
    f32 zoneBounds[5] = {30, 60, 120, 150, 180.5f};
    f32 damageDivisor = 1.0f;
    f64 wreckDelay = 2.0;
    f64 dentDistFactor = 1.0 / 900.0;
    // The hit rules: announcer line tables, hit points per damage point and
    // the scoring constants in the order of kHitScoreConsts.
    s32 linesBigHit[3] = {150, 151, 152};
    s32 linesMidHit[4] = {170, 171, 172, 173};
    s32 linesWreck[5] = {190, 191, 192, 193, 194};
    f64 hpPerDamage = 1.0;
    f64 hitScore[11] = {5.0, 1.0, 50.0, 0.5, 1.5, 1e8, 6e10, 6e10, 1e8, 6e10, 6e10};
    // The physics tick: gravity and the flight end of knocked props, the
    // righting request's first value, and the slow-down factor of kinematic
    // driving.
    f64 propGravity = 9.8;
    f64 propFlightEnd = 4.0;
    u8 rightingRequest = 0;
    f64 kinematicSlowDown = 0.5;
    // The driver's reverse on the pad: B held with the stick pulled back,
    // its angle from the stick's side (atan2 of y and x, in radians, times
    // the scale: degrees) past the least: within 45 degrees of straight back
    // and beyond, not a stick that only leans back on its way to a side.
    f64 reverseAngleScale = 180.0 / 3.14159265358979323846;
    f32 reverseAngleMin = 45.0f;
};

// The reference values, with the hull at the given stride.
CartVehicleData Cart_DefaultVehicleData(s32 hullStride = 36);
// The hull's vertices in vertex order (x along forward, y up, z side).
void Cart_HullVertex(s32 index, f32 out[3]);
// Writes everything above into the data segment. 0, or -1 when a value
// could not be placed.
int Cart_PutVehicleData(Cart* cart, const CartVehicleData& data);
