/*
 * Moves one car through one tick. Game mode, the launch and kinematic driving come first, and the
 * mode or kinematic driving can end the tick early. After that the controls set steering, gear and
 * engine rpm once, and three equal substeps move the chassis, gather wheel and suspension forces
 * and turn them into new velocities and wheel spin. Wheel heights follow the ground between
 * substeps and are put back afterwards. The world inertia tensors are rebuilt last, for the next
 * tick.
 */
#include "game/vehicle/physics.h"

#include <cmath>

#include "game/core/gfxtask.h"
#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/engine.h"
#include "game/vehicle/kinematic.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/trackmesh.h"
#include "game/vehicle/wheels.h"

using namespace vec3;

namespace {
Vec3f normalised(Vec3f a) {
    f32 l = std::sqrt(dot(a, a));
    return l > 0 ? scale(a, 1.0f / l) : a;
}

enum : s32 { kGameTimeTrial = 2 };

void clampHeight(Wheel* w) {
    f32 lo = w->restHeight - w->droop, hi = w->restHeight - w->lift;
    f32& y = w->state.pos.y;
    if (y < lo) y = lo;
    if (y > hi) y = hi;
}

// The smallest squared distance from the car to a view's eye (1e7 with no
// camera object).
f32 nearestEyeDistSq(Game* g, const Vec3f& pos) {
    f32 best = 1e7f;
    for (s32 v = 0; v < gViewCount && v < kObjViewMax; v++) {
        CameraObject* cam = static_cast<CameraObject*>(g->objList.views[v].get());
        if (!cam) continue;
        f32 dx = cam->eye.x - pos.x, dy = cam->eye.y - pos.y, dz = cam->eye.z - pos.z;
        f32 d = dx * dx + dy * dy + dz * dz;
        if (d < best) best = d;
    }
    return best;
}

// Leaves kinematic driving: the rows follow the velocity.
void leaveKinematic(Car* car) {
    BodyState& s = car->rb.body.state;
    // A stopped car has no direction of travel and is turned to face +x.
    Vec3f fwd = (s.vel.x == 0 && s.vel.y == 0 && s.vel.z == 0) ? Vec3f{1, 0, 0} : normalised(s.vel);
    Vec3f side = cross(fwd, kUpAxis);
    // Moving straight along the up axis leaves no side row to build: the
    // rows stay as they are.
    if (dot(side, side) > 1e-12f) {
        side = normalised(side);
        s.rot[0] = fwd;
        s.rot[2] = side;
        s.rot[1] = normalised(cross(side, fwd));
    }
    car->kinematic = 0;
}

// 1 when the car ran kinematic this tick (no dynamics follow).
bool kinematicSwitch(Car* car, Game* g, bool arena, f32 dt) {
    const Vec3f& pos = car->rb.body.state.pos;
    if (gKinematicEnabled && !arena && car->computer && !car->kinematic) {
        // Kinematic driving starts beyond 200 units from the nearest eye (40000 is 200 squared)
        // and ends within 198 (39204), so a car at the limit does not flip every tick.
        if (gViewCount == 0 || nearestEyeDistSq(g, pos) > 40000.0f) CarAI_InitTarget(car);
    }
    if (!car->kinematic) return false;
    CarAI_SteerToTarget(car, dt);
    if (gKinematicEnabled && !(gViewCount != 0 && nearestEyeDistSq(g, pos) < 39204.0f)) return true;
    leaveKinematic(car);
    // The car was already steered to its target this tick, so dynamics begin with the next one.
    return true;
}

bool isLate(Car* car, Game* g) {
    return g->subClocks[1].total >= car->cutoffTime && gRaceSetupTrack >= 4 &&
           gRaceSetupGameType != kGameTimeTrial && !Car_Cheat(car, kCheatNoCutoff);
}

bool isBlocked(Car* car) {
    if (car->computer) return false;
    PlayerSlot* slot = car->slot;
    if (!slot) return false;
    CameraObject* cam = static_cast<CameraObject*>(slot->camera.get());
    return cam && cam->mode == 7;
}
}  // namespace

void Car_UpdatePhysics(Car* car, f32 dt) {
    Game* g = gGame;
    CarInput& in = *car->input;
    RigidBody& rb = car->rb;
    BodyState& s = rb.body.state;
    const s16 mode = g ? g->mode : 0;
    if (mode == kModeCourseIntro && car->inPlay) return;
    if (mode == kModeCountdown) {
        Car_UpdateRpm(car, dt);
        return;
    }
    rb.body.prev = s;
    const bool arena = Car_OnArena();

    // Launch.
    if (car->startState) {
        bool held = in.accelerate || in.reverse;
        if (car->startTime != 0) {
            // A non-zero time marks a launch under way; it ends at 4, or when neither accelerate
            // nor reverse is held.
            car->startTime += dt;
            if (car->startTime >= 4.0f || !held) car->startState = 0;
        } else {
            if (held) {
                // Judged once, on the first tick, against 65% of the maximum rpm. Within 6% of it
                // the boost is 3; at 90%, H is 0.25 and the boost is 0.1 + 0.1 * 2.667 = 0.37.
                f32 H = car->soundRpm / f32(car->engine.maxRpm) - 0.65f;
                if (std::fabs(H) < 0.06f)
                    car->startBoost = 3.0f;
                else if (std::fabs(H) < 0.2f || H < 0)
                    car->startState = 0;
                else
                    car->startBoost = f32(0.1 + (0.35 - H) * 2.6666666666666674);
            } else {
                car->startState = 0;
            }
            car->startTime = 0.001f;
        }
    }

    if (g && kinematicSwitch(car, g, arena, dt)) return;

    // Brake to reverse.
    if (!gRaceSettling && in.brake && !(g && isLate(car, g)) && !car->wrecked && !isBlocked(car) &&
        dot(s.vel, s.rot[0]) < 1.0f) {
        in.brake = 0, in.reverse = 1, in.accelerate = 1;
    }

    // Wheel contact summary.
    rb.airborneTime = 1000;
    s32 airborne = 0;
    for (const Wheel& w : rb.wheels) {
        // A value of 1 or more here means the wheel is off the ground, with its airborne time
        // added to 1: 1.25 stands for 0.25. The car takes the smallest of these, or zero while a
        // wheel touches.
        f32 t = w.groundNormal[2];
        if (t >= 1.0f) {
            airborne++;
            if (t - 1.0f < rb.airborneTime) rb.airborneTime = t - 1.0f;
        }
    }
    if (airborne < 4) rb.airborneTime = 0;
    const s32 touching = 4 - airborne;

    // Steering.
    f32 rate = dt * 10.0f * car->wheelTurnRate;
    if (rate > 1) rate = 1;
    f32 st = f32(in.steer) * 0.0164f;
    f32 speed = std::sqrt(dot(s.vel, s.vel));
    // Cubing softens small inputs: a steer of 30 gives 0.49, cubed 0.12, while 61 gives about 1.
    // Higher speed narrows the angle.
    f32 angle = -(rb.body.steerK / (speed + rb.body.steerC)) * st * st * st;
    f32 d = dot(s.vel, s.rot[0]);
    // Rolling backwards narrows the steering from full at -5 to a quarter at -50; at -20 the
    // factor is 30 / 60 + 0.25 = 0.75.
    if (d < -5) angle *= d < -50 ? 0.25f : f32((d + 50) * 0.016666666666666666 + 0.25);
    rb.steerAngle = angle;
    for (s32 i = 0; i < 2; i++) {
        Wheel& w = rb.wheels[i];
        f32 a = std::atan2(w.state.rot[2].x, w.state.rot[2].z);
        Mtx3_RotateAxisAngle(w.state.rot, &kUpAxis, (angle - a) * rate);
    }

    // Engine.
    Car_SelectGear(car, f32(-rb.wheels[0].state.angvel.z * 9.5493));
    Car_UpdateEngineRpm(car);

    // Differential.
    for (s32 a = 0; a < 4; a += 2) {
        Wheel& l = rb.wheels[a];
        Wheel& r = rb.wheels[a + 1];
        // A pair shares its mean spin when both wheels touch or both are in the air; otherwise
        // each wheel keeps its own.
        if ((l.groundNormal[2] < 1.0f) == (r.groundNormal[2] < 1.0f)) {
            f32 mean = (l.state.angvel.z + r.state.angvel.z) * 0.5f;
            l.state.angvel.z = r.state.angvel.z = mean;
        }
    }

    // Spin cap.
    f32 w2 = dot(s.angvel, s.angvel);
    f32 cap2 = arena ? 225.0f : 36.0f, capLen = arena ? 15.0f : 6.0f;
    if (w2 > cap2) s.angvel = scale(s.angvel, capLen / std::sqrt(w2));

    // Wheel points at the start of the tick.
    Vec3f A[4], B[4];
    for (s32 i = 0; i < 4; i++) {
        // A holds the car-space positions to restore after the substeps; B holds the same points
        // in the world, which fix the ground planes used below.
        A[i] = rb.wheels[i].state.pos;
        Vec3f_TransformTransposed(&B[i], s.rot, &s.pos, &A[i]);
    }

    const f32 h = f32(dt * 0.3333333333333333);
    for (s32 step = 0; step < 3; step++) {
        Vec3f F1 = kZeroVector, T1 = kZeroVector, F2 = kZeroVector, T2 = kZeroVector;
        f32 spinTorque[4] = {0, 0, 0, 0};
        s.pos = add(s.pos, scale(s.vel, h));
        if (car->righting) {
            f32 dr = dot(s.angvel, s.rot[0]);
            // Righting keeps the roll rate at 6 or more in its present direction: a rate of 2
            // gains 4.
            if (std::fabs(dr) < 6) s.angvel = add(s.angvel, scale(s.rot[0], (dr > 0 ? 6.0f : -6.0f) - dr));
        }
        Vec3f turn = scale(s.angvel, h);
        Mtx3_RotateByVector(s.rot, &turn);
        Car_ApplyWheelForces(car, &F1, &T1, spinTorque);
        Car_ApplySuspensionForces(car, &F2, &T2, h);
        s.vel = add(s.vel, scale(add(F1, F2), h * rb.body.invMass));
        Vec3f Iw;
        Tensor_MulVec3f(&Iw, &s.inertia, &s.angvel);
        // Euler's equation: the cross product is the gyroscopic torque of the spinning body, added
        // to the outside torques.
        Vec3f sum = add(add(cross(Iw, s.angvel), T1), T2);
        Vec3f acc;
        Tensor_MulVec3f(&acc, &s.invInertia, &sum);
        s.angvel = add(s.angvel, scale(acc, h));
        for (s32 i = 0; i < 4; i++) {
            Wheel& w = rb.wheels[i];
            f32& spin = w.state.angvel.z;
            f32 roll = h * spin;
            spin += w.invInertiaDiag[2] * spinTorque[i] * h;
            if (spin > 200) spin = 200;
            if (spin < -200) spin = -200;
            Mtx2x3_RotateY(w.state.rot, roll);
        }
        // A slow car is held on slopes.
        f32 v2 = dot(s.vel, s.vel);
        // Below speed 2, with all wheels down and no drive, small velocities are damped or removed
        // so that the car does not creep.
        if (v2 < 4) {
            SurfaceGrip grip;
            Surface_GetGrip(rb.wheels[0].surface, &grip);
            f32 g2 = grip.grip * grip.grip;
            if (!in.accelerate && airborne == 0 && !in.reverse) {
                f32 b, a, q;
                if (in.brake || in.handbrake)
                    b = 0.8f, a = 4.0f, q = 0.36f * g2;
                else
                    b = a = 0.4f, q = 0.05f;
                // The forward row's y is the sine of the slope. At a grip of 1 a braked car holds
                // up to 0.36, about 21 degrees; an unbraked one to 0.05, about 3.
                if (q > std::fabs(s.rot[0].y)) {
                    if (v2 < b) {
                        s.vel.x = 0, s.vel.z = 0;
                        if (dot(s.angvel, s.angvel) < 0.1f) s.angvel = {0, 0, 0};
                    } else if (v2 < a) {
                        s.vel = sub(s.vel, scale(s.rot[0], 0.04f * dot(s.vel, s.rot[0])));
                    }
                }
                if (0.48f * g2 > std::fabs(s.rot[2].y)) {
                    f32 ds = dot(s.vel, s.rot[2]);
                    s.vel = sub(s.vel, scale(s.rot[2], std::fabs(ds) < 0.2f ? ds : 0.04f * ds));
                }
            }
        }
        // The last substep needs no new heights, because the loop after it restores the old ones.
        if (step < 2) {
            for (s32 i = 0; i < 4; i++) {
                Wheel& w = rb.wheels[i];
                if (!(w.groundNormal[2] < 1.0f && w.groundNormal[1] > 0)) continue;
                Vec3f n = {w.groundNormal[0], w.groundNormal[1], w.groundNormal[2]};
                Vec3f p;
                Vec3f_TransformTransposed(&p, s.rot, &s.pos, &A[i]);
                // q is how far the moved wheel point lies below the plane through its old place,
                // and q / r the travel along the car's up row that closes the gap. On level ground
                // a car that sank 0.1 gets its wheel raised by 0.1.
                f32 q = dot(sub(B[i], p), n);
                f32 r = dot(n, s.rot[1]);
                if (r > 0.1f) {
                    w.state.pos.y = q / r + A[i].y;
                    clampHeight(&w);
                }
            }
        }
    }

    for (s32 i = 0; i < 4; i++) {
        Wheel& w = rb.wheels[i];
        w.state.pos = A[i];
        // Applied per wheel: four such skids leave about 99.5% of the velocity.
        if (w.skid && w.skidKind == 2) s.vel = scale(s.vel, 0.9987f);
    }
    car->handbrakeTimer += dt;
    if (car->handbrakeTimer > 100000) car->handbrakeTimer = 100000;
    if (in.handbrake) car->handbrakeTimer = 10;
    if (touching >= 3 && dot(s.vel, s.rot[0]) < -44) s.vel = scale(s.vel, 0.97f);
    for (Wheel& w : rb.wheels) {
        w.state.pos.y -= 10 * dt;
        clampHeight(&w);
    }
    // 0.707 is the cosine of 45 degrees, so righting ends once the car leans less than that.
    if (s.rot[1].y > 0.707f) car->righting = 0;
    // Must follow the last change to the rows, since both tensors are body diagonals turned by
    // them.
    Inertia_RotateDiag(s.rot, rb.body.inertiaDiag, &s.inertia);
    Inertia_RotateDiag(s.rot, rb.body.invInertiaDiag, &s.invInertia);
}
