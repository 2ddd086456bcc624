/*
 * Turns each car's contact with the track into forces. Car_UpdateWheels first ages each wheel's
 * contact timer and probes the ground; a hit stores the face normal, two grip values and a new
 * wheel height in the wheel. Car_ApplyWheelForces and Car_ApplySuspensionForces then read that
 * stored contact and add to force and torque sums owned by the caller, so the probe must come
 * before them. The timer shares storage with the normal's z, and a value below 1 means the wheel
 * touches ground. Tyre forces also rewrite wheel spin and skid state as they go.
 */
#include "game/vehicle/wheels.h"

#include <cmath>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/engine.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/trackmesh.h"
#include "port/game/hooks.h"
#include "src/libc/gmor_math.h"

using namespace vec3;

namespace {
inline f32 len(Vec3f a) { return std::sqrt(dot(a, a)); }
inline f32 minf(f32 a, f32 b) { return a < b ? a : b; }
inline f32 maxf(f32 a, f32 b) { return a > b ? a : b; }
inline f64 W(s32 i) { return kWheelTorqueConsts[i]; }

// Keeps the wheel within its travel, measured down from restHeight. The upper limit is tested
// last, so it wins if the two limits ever cross.
void clampHeight(Wheel* w) {
    f32 lo = w->restHeight - w->droop, hi = w->restHeight - w->lift;
    f32& y = w->state.pos.y;
    if (y < lo) y = lo;
    if (y > hi) y = hi;
}

// Friction of one direction: full grip beyond a slip of 5, linear below.
f32 friction(f32 slip, f32 g1, f32 g2, f32 n, f32 q) {
    if (slip > 5) return -q * g2 * n;
    if (slip < -5) return q * g2 * n;
    // The factor reaches 1 in size at a slip of 5, where g2 takes over from g1; a slip of 2.5
    // gives -0.5 * q * g1 * n. The sign opposes the slip.
    return q * g1 * (-0.2f * slip) * n;
}
}  // namespace

// A compressed suspension gives a negative x and so a positive push; a negative v (closing) adds
// to it.
f32 Spring_Force(f32 k, f32 x, f32 c, f32 v) { return -k * x - c * v; }

void Body_ClearContacts(Body* body) {
    body->contacts = nullptr;
    body->contactCount = 0;
}

void Car_UpdateWheels(Car* car) {
    for (Wheel& w : car->rb.wheels) {
        f32& timer = w.groundNormal[2];
        // This must run before the probe: raising last pass's contact to 1 makes a wheel whose
        // probe misses count as airborne. Further misses then add the step time, so timer - 1
        // measures how long contact has been lost.
        if (timer < 1.0f)
            timer = 1.0f;
        else
            timer += gPhysicsDt;
        Wheel_ProbeGround(car, &w);
    }
}

void Wheel_ProbeGround(Car* car, Wheel* wheel) {
    const BodyState& s = car->rb.body.state;
    // The probe runs from a point 0.6 up in body space, at the wheel's previous x and z, to the
    // wheel's current position.
    Vec3f top = {wheel->prev.pos.x, 0.6f, wheel->prev.pos.z};
    Vec3f p0, p1;
    Vec3f_TransformTransposed(&p0, s.rot, &s.pos, &top);
    Vec3f_TransformTransposed(&p1, s.rot, &s.pos, &wheel->state.pos);
    s32 cell = Track_GetCellIndex(p1.x, p1.z);
    if (cell < 0) return;
    u32 count = 0;
    const u16* ids = Track_GetCellFaceIds(cell, &count);
    // Hits are taken up to a quarter beyond the wheel, so ground just below a hanging wheel still
    // counts.
    f32 best = 1.25f, bestGl = 0, bestGp = 0;
    s32 surface = -999;
    Vec3f normal = {0, 0, 0};
    f32 speed = len(s.vel);
    for (u32 k = 0; k < count; k++) {
        Poly face;
        Track_GetFace(&face, ids[k]);
        const Vec3f n = face.normal;
        // For unit vectors, the face must lie within 60 degrees of the car's up axis and 45
        // degrees of level, so an overturned car gets no contact. The second limit also keeps
        // normal.z below 1, which the shared contact timer relies on.
        if (!(dot(n, s.rot[1]) > 0.5f) || !(n.y > 0.707f)) continue;
        if (!Poly_ContainsXZMargin(&face, &p1, 0.3f)) continue;
        Vec3f hit, on;
        f32 t;
        if (!Plane_IntersectSegment(&face.v[0], &n, wheel->radius, &p0, &p1, &hit, &on, &t)) continue;
        if (!(t > 0 && t < best)) continue;
        // Grip rises with speed: the multiplier is 1.5 at rest and 3.0 at a speed of 36.
        f32 sp = f32(speed * 0.2777778 * 0.15000000000000002 + 1.5);
        SurfaceGrip grip;
        Surface_GetGrip(face.surface, &grip);
        f32 gp = grip.grip, gl = grip.grip;
        // A response of exactly 1 uses the surface's grip unaltered. gripFactor goes straight into
        // the wheel, but only for a hit nearer than those before it, so the nearest face has the
        // last word.
        if (car->surfaceResponse == 1.0f) {
            wheel->gripFactor = 1.0f;
        } else {
            // Only the shortfall from 1.25 is scaled: grip 0.65 with an inverse response of 0.5
            // gives 1.25 - 0.6 * 0.5 = 0.95.
            if (gp != 1.25f) gp = maxf(0.5f, 1.25f - (1.25f - gp) * car->surfaceResponseInv);
            if (gl == 1.25f) {
                wheel->gripFactor = 1.0f;
            } else {
                // Maps grip 1.25 to 1 and 0.65 to 0; surfaceBlend then moves the result towards 1.
                f32 x = 1.0f - (1.25f - gl) * 1.6666666f;
                f32 y = car->surfaceBlend * (1.0f - x) + x;
                wheel->gripFactor = minf(1.0f, y);
                gl = maxf(0.5f, 1.25f - car->surfaceResponseInv * (1.25f - gl));
            }
        }
        best = t;
        normal = n;
        surface = face.surface;
        bestGl = gl * sp;
        bestGp = gp * sp;
    }
    if (best < 1.25f) {
        f32 y0 = wheel->state.pos.y;
        wheel->groundNormal[0] = normal.x;
        wheel->groundNormal[1] = normal.y;
        wheel->groundNormal[2] = normal.z;  // also the contact timer: below 1 now
        wheel->peakGrip = bestGp;
        wheel->linearGrip = bestGl;
        // best is a fraction of the way from 0.6 to the old height: with y0 = -0.4, a hit at 0.5
        // puts the wheel at 0.1, and one above 1 lowers it.
        f32 y = 0.6f + best * (y0 - 0.6f);
        f32 j = minf(0.1f, speed * 0.003f);
        f32 u = f32(gmor_rand()) / 32767.0f;
        // Roughness for about one probe in nine, with bumps up likelier than drops. The offset is
        // at most half of j, and the clamp below keeps it within the wheel's travel.
        if (u < 0.02f || u > 0.91f) y += (u - 0.5f) * j;
        wheel->state.pos.y = y;
        wheel->surface = surface;
        wheel->state.vel.y = 0;
        clampHeight(wheel);
    }
}

// Returns the tyre's force in world space; r is the arm from the body's centre to the contact. It
// changes the wheel's spin and skid state and adds to spinTorque only when driven wheels slip.
// Friction is computed from the spin found on entry, so a spin set here first acts on friction in
// a later call.
Vec3f Wheel_ComputeTireForce(Car* car, Wheel* wheel, f32 load, const Vec3f* r, f32* spinTorque, s32 i) {
    const BodyState& s = car->rb.body.state;
    const CarInput& in = *car->input;
    const Vec3f fwd = s.rot[0], side = s.rot[2];
    const Vec3f n = {wheel->groundNormal[0], wheel->groundNormal[1], wheel->groundNormal[2]};
    const f32 R = wheel->radius;
    const f32 ax = wheel->state.rot[2].x, az = wheel->state.rot[2].z;
    // D is the rolling direction and A the axle direction after steering; with ax = 0 and az = 1
    // they are the car's forward and side axes.
    const Vec3f D = sub(scale(fwd, az), scale(side, ax));
    const Vec3f A = add(scale(fwd, ax), scale(side, az));
    const bool rear = i >= 2;
    const bool handbrake = rear && in.handbrake;
    const Vec3f vp = add(cross(s.angvel, *r), s.vel);
    const Vec3f vt = sub(vp, scale(n, dot(n, vp)));
    f32& spin = wheel->state.angvel.z;
    // Spin is negative when rolling forwards, so free rolling cancels: 20 along D with R = 0.5
    // needs a spin of -40 for zero slip.
    const Vec3f sl = add(scale(D, spin * R), vt);

    f32 sl2 = dot(sl, sl);
    if (sl2 > 80) {
        wheel->skid = 1, wheel->skidKind = 2, wheel->skidIntensity = minf(1.0f, (sl2 - 80) / 80);
    } else {
        wheel->skid = 0;
    }
    f32 vt2 = dot(vt, vt);
    if (handbrake && vt2 > 1) wheel->skid = 1, wheel->skidKind = 1, wheel->skidIntensity = minf(1.0f, (vt2 - 1) / 119);

    const f32 N = n.y * load;
    const f32 lat = dot(A, sl), lon = dot(D, sl);
    const f32 g1 = wheel->linearGrip, g2 = wheel->peakGrip;
    f32 Fl = friction(lon, g1, g2, N, 1.0f);
    // Only sideways grip is cut, and only at the rear: 0.55 under handbrake, otherwise from 0.55
    // at gripFactor 0 to full at 1.
    f32 q = rear ? (handbrake ? 0.55f : wheel->gripFactor * 0.45f + 0.55f) : 1.0f;
    f32 Fa = friction(lat, g1, g2, N, q);

    const f32 fv = dot(s.vel, fwd);
    Fl *= car->gripScale;
    Fa *= car->gripScale;
    // Driving against the current motion faster than 3 counts as braking, with 30% more grip,
    // until the car has slowed.
    const bool wrongWay = (in.accelerate && !in.reverse && fv < -3) || (in.reverse && fv > 3);
    if (wrongWay) {
        Fl *= 1.3f, Fa *= 1.3f;
        wheel->skid = 1, wheel->skidKind = 0, wheel->skidIntensity = minf(1.0f, std::fabs(fv) / 30);
    }
    const bool braking = (in.brake && !in.accelerate) || wrongWay;
    Vec3f force;
    // The handbrake is tested first so that it locks the rear wheels even with throttle held. A
    // slow wheel under braking locks at once; a faster one is stepped towards zero without
    // crossing it.
    if (handbrake || (braking && std::fabs(spin) < 10)) {
        spin = 0;
        force = add(scale(D, Fl), scale(A, Fa));
    } else if (braking) {
        f32 step = Port_CarBrake(car) * car->brakeStrength * 1.4f;
        if (spin > 0)
            spin = maxf(0.0f, spin - step);
        else
            spin = minf(0.0f, spin + step);
        force = add(scale(D, Fl), scale(A, Fa));
    } else if (!in.accelerate) {
        // Coasting (no throttle, brake or handbrake; a brake with throttle
        // held drives below).
        spin = -dot(D, vt) / R;
        // Drag holds the spin slightly short of free rolling, which later shows up as retarding
        // slip. The 2 * c threshold stops the subtraction from reversing the spin.
        f32 c = car->coastDrag * 0.6f;
        if (spin > 2 * c)
            spin -= c;
        else if (spin < -2 * c)
            spin += c;
        else if (n.y > 0.98f)
            spin *= 0.95f;
        force = add(scale(D, Fl), scale(A, Fa));
    } else {
        f32 T = Car_GetDriveTorque(car);
        f32 f = Port_CarDrive(car, in.reverse) * T;
        if (in.brake) T *= 0.1f, f *= 0.1f;
        f32 Fd = f / R;
        f32 forward;
        // Wheelspin starts when torque exceeds the available grip or slip is already large, but
        // not at a contact speed of 35 or more.
        bool spins = (std::fabs(T / R) > N * g1 || std::fabs(lon) > 8 || wheel->skid) && vt2 < 1225;
        // A spinning wheel pushes the car with friction alone, and the torque left over goes into
        // its spin. A gripping wheel follows the road speed and passes on the full drive force.
        if (spins) {
            if (!wheel->skid) {
                wheel->skid = 1, wheel->skidKind = 0;
                wheel->skidIntensity = Fd == 0 ? 0.0f : minf(1.0f, std::fabs(Fd) / 6000);
            }
            *spinTorque += R * Fl - f;
            forward = Fl;
        } else {
            spin = -dot(D, vt) / R;
            forward = Fd;
        }
        force = add(scale(D, forward), scale(A, Fa));
    }

    if (!wheel->skid) {
        // Wheels 1 and 3 skid early on positive sideways slip and wheels 0 and 2 on negative; past
        // 7 either direction counts.
        bool outside = (i == 1 || i == 3) ? lat > 4 : lat < -4;
        if (std::fabs(lat) > 7 || outside)
            wheel->skid = 1, wheel->skidKind = 2, wheel->skidIntensity = minf(1.0f, std::fabs(lat) * 0.125f);
    }
    if (rear && !wheel->skid) {
        // Relies on wheels 0 and 1 being handled before 2 and 3 in the same pass.
        const Wheel& partner = car->rb.wheels[i == 2 ? 1 : 0];
        if (partner.skid && partner.skidKind == 2)
            wheel->skid = 1, wheel->skidKind = 2, wheel->skidIntensity = partner.skidIntensity;
    }

    if (car->startState) {
        if (car->startBoost < 0.51f) {
            force = scale(force, car->startBoost);
            wheel->skid = 1, wheel->skidKind = 0, wheel->skidIntensity = 1;
            // A very poor start also sways the rear sideways, with a force that swings as
            // startTime advances.
            if (rear && car->startBoost < 0.35f)
                force = add(force, scale(side, f32(1.2 * car->rb.body.mass *
                                                   std::cos((car->startTime + 0.1) * 4.084070445))));
        } else {
            if (car->startTime < 2.0f) wheel->skid = 1, wheel->skidKind = 0, wheel->skidIntensity = 1;
            // The start bonus fades with time: 2.2 at startTime 0, 1.675 at 2, tending to 1.
            f32 k = f32(std::pow(0.75, f64(car->startTime)) * 1.2 + 1.0);
            force = scale(force, k);
            *spinTorque *= k;
        }
    }
    return force;
}

// Adds gravity once, even in the air, then each grounded wheel's tyre force and torque. The wheels
// must go in index order because the rear ones read the front ones' skid state.
void Car_ApplyWheelForces(Car* car, Vec3f* F, Vec3f* T, f32* spinTorques) {
    const BodyState& s = car->rb.body.state;
    const CarInput& in = *car->input;
    // Read apart, in statements of their own: folded into one test, the
    // compiler would load the two adjacent bytes as one 16-bit value, a load
    // of another width than the bytes were stored with.
    const bool handbrake = in.handbrake != 0;
    const bool reverse = in.reverse != 0;
    const bool arena = Car_OnArena();
    const f32 mass = car->rb.body.mass;
    f32 Wt = 12.0f * mass;
    if (!arena) Wt *= 1.25f;
    F->y -= Wt;
    const Vec3f up = s.rot[1], fwd = s.rot[0], side = s.rot[2];
    // The reverse of the weight's part lying in the car's floor plane, so it points uphill; it is
    // zero when the car is level.
    const Vec3f p = sub(Vec3f{0, Wt, 0}, scale(up, Wt * up.y));
    const f32 pLen = len(p);
    Vec3f vdir = s.vel;
    f32 v2 = dot(s.vel, s.vel);
    if (v2 > 0) vdir = scale(s.vel, 1.0f / std::sqrt(v2));
    for (s32 i = 0; i < 4; i++) {
        Wheel* w = &car->rb.wheels[i];
        // One wheel off the ground is enough to reset the handbrake timer for the whole car.
        if (!(w->groundNormal[2] < 1.0f && w->groundNormal[1] > 0)) {
            w->skid = 0;
            car->handbrakeTimer = 0;
            continue;
        }
        f32 y = w->state.pos.y - 0.14f;
        // The height of the force's arm is limited, since a longer arm would tip the car more; a
        // start in progress uses a fixed height.
        f32 yc = y > 0 ? 0.0f : y < W(0) ? -0.45f : y;
        if (car->startState) yc = -0.1f;
        Vec3f local = {w->attach.x, yc, w->attach.z}, r;
        Mtx3_MulVec3fTransposed(&r, s.rot, &local);
        const Vec3f vp = add(cross(s.angvel, r), s.vel);
        Vec3f Ft = Wheel_ComputeTireForce(car, w, 0.25f * 12.0f * mass, &r, &spinTorques[i], i);
        Vec3f tau = {0, 0, 0};
        // The spin tested is the one the tyre call has just left, so a braked, locked wheel
        // qualifies. Four such wheels together cancel the whole downhill part.
        if (w->state.angvel.z == 0 && vp.x == 0 && vp.y == 0 && vp.z == 0 && len(Ft) > 0.25f * pLen) {
            // Held still on a slope: the tyre carries its share of the
            // weight's downhill part, pushing uphill.
            *F = add(*F, scale(p, 0.25f));
        } else {
            *F = add(*F, Ft);
            tau = cross(r, Ft);
        }
        if (!handbrake && !reverse && up.y > W(1) && car->handbrakeTimer < W(2) && v2 > W(3)) {
            if (!arena) {
                f32 fd = dot(fwd, vdir);
                if (W(5) < fd && fd < W(4)) {
                    bool right = dot(side, vdir) > 0;
                    // Steadies a slide: yaw torque turning the nose towards the direction of
                    // travel is multiplied by 2.5, the opposite by 0.4.
                    f32 k = right ? (tau.y > 0 ? 0.4f : 2.5f) : (tau.y > 0 ? 2.5f : 0.4f);
                    tau.y *= k;
                }
            }
            // Removes the pitching torque entirely, then scales the rolling torque by 1 + W(6).
            tau = sub(tau, scale(side, dot(side, tau)));
            tau = add(tau, scale(fwd, f32(dot(fwd, tau) * W(6))));
        }
        tau = add(tau, scale(side, f32(dot(side, tau) * W(7))));
        tau = add(tau, scale(fwd, f32(dot(fwd, tau) * W(8))));
        // Front-wheel yaw under handbrake varies linearly with squared speed, reaching W(11) times
        // its value at the W(9) limit.
        if (handbrake && i <= 1 && v2 < W(9)) tau.y = f32(tau.y * ((W(9) - v2) * W(10) + W(11)));
        *T = add(*T, tau);
    }
    // Damps tumbling in the air with a torque against the rotation, larger for bodies with more
    // inertia.
    if (car->rb.airborneTime > 0) {
        const f32* d = car->rb.body.inertiaDiag;
        f32 k = f32(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * W(12));
        *T = sub(*T, scale(s.angvel, k));
    }
}

// Adds a spring and damper force along the car's up axis for each grounded wheel; h is the time
// over which the wheel's height change is measured.
void Car_ApplySuspensionForces(Car* car, Vec3f* F, Vec3f* T, f32 h) {
    const BodyState& s = car->rb.body.state;
    const Vec3f up = s.rot[1];
    const bool arena = Car_OnArena();
    const f32 mass = car->rb.body.mass;
    for (s32 i = 0; i < 4; i++) {
        Wheel* w = &car->rb.wheels[i];
        if (w->groundNormal[2] < 1.0f && w->groundNormal[1] > 0) {
            f32 x = w->restHeight - w->springOffset - w->state.pos.y;
            Vec3f local = {kSuspensionForwardOffsets[i], -0.095f, w->attach.z}, r;
            Mtx3_MulVec3fTransposed(&r, s.rot, &local);
            f32 u = dot(cross(s.angvel, r), up);
            u = u < -4 ? -4.0f : u > 4 ? 4.0f : u;
            f32 vrel = dot(up, s.vel) + u;
            f32 vd = vrel;
            // With h = 0 there is no suspension speed to compare with.
            if (std::fabs(vrel) >= 2 && h != 0) {
                // A wheel rising towards the body gives a negative speed, matching a sinking body.
                // Taking the smaller of the two speeds keeps a sudden height step from causing a
                // huge damping force.
                f32 vs = (w->prev.pos.y - w->state.pos.y) / h;
                vd = std::fabs(vrel) < std::fabs(vs) ? vrel : vs;
                vd = vd < -20 ? -20.0f : vd > 20 ? 20.0f : vd;
            }
            f32 f = Spring_Force(w->springRate, x, w->damping, vd);
            if (!arena) f *= 1.25f;
            // Caps each wheel's effect at an acceleration of 70 upwards and 1 downwards, so a hard
            // landing cannot throw the car.
            if (f * car->rb.body.invMass > 70)
                f = 70 * mass;
            else if (f * car->rb.body.invMass < -1)
                f = -mass;
            Vec3f fu = scale(up, f);
            *F = add(*F, fu);
            Vec3f tau = cross(r, fu);
            if (f < 0) tau = scale(tau, 0.5f);
            *T = add(*T, tau);
        }
    }
    // Done after all the forces, since they need the old heights. If the height then stays
    // unchanged, the next call sees a suspension speed of zero.
    for (Wheel& w : car->rb.wheels) w.prev.pos.y = w.state.pos.y;
}

void Car_PullDownAboveFace(Car* car) {
    TrackFace* face = Car_GetFaceUnder(car);
    if (!face) return;
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return;
    Poly poly;
    Track_GetFace(&poly, s32(face - m->faces.get()));
    const Vec3f n = poly.normal;
    if (!(std::fabs(n.y) > kPullDownMinNormalY) || poly.count < 1) return;
    Vec3f& pos = car->rb.body.state.pos;
    // Height of the face's plane at the car's x and z; the test on n.y above keeps this division
    // away from zero.
    f32 yp = (dot(n, poly.v[0]) - n.x * pos.x - n.z * pos.z) / n.y;
    // Changes the velocity directly, so each call pulls once, and only while the car is more than
    // 2 above the plane.
    if (pos.y - yp > 2) car->rb.body.state.vel.y = f32(car->rb.body.state.vel.y - gPhysicsDt * kPullDownRate);
}
