/*
 * Advances a running race by one chunk of time in two passes over the object list.
 * World_UpdateEffects moves cars, props and cameras, and Car_PhysicsStep then works on the
 * positions it left, so their order matters. The second pass transforms car hulls into stack
 * buffers, runs the zone checks, gathers contacts car by car and applies their impulses. It ends
 * with recover, which rights tipped cars and puts fallen ones back. gRightingRequest carries a
 * request from the tipping timer to the righting code, and is also honoured if already set when
 * the pass starts.
 */
#include "game/vehicle/tick.h"

#include <cmath>

#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/race/path.h"
#include "game/race/race.h"
#include "game/race/modes.h"
#include "game/race/track_object.h"
#include "game/race/triggers.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/collide.h"
#include "game/vehicle/contact.h"
#include "game/vehicle/damage.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"
#include "src/libc/gmor_math.h"

namespace {
enum : s16 {
    kObjTypeCar = 3,
    kObjTypeFlag0 = 15,
    kObjTypeBase0 = 16,
    kObjTypeFlag1 = 17,
    kObjTypeBase1 = 18,
};

constexpr Vec3f kIdentity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Unit vector in the ground plane at a random angle: a draw of 8192 is about a quarter turn and
// gives roughly {1, 0, 0}.
Vec3f randomHeading() {
    f32 s, c;
    Math_SinCos(f32(f64(gmor_rand()) / 32767.0 * 6.2831853), &s, &c);
    return {s, 0, c};
}

void setIdentity(Vec3f* rows) {
    for (s32 i = 0; i < 3; i++) rows[i] = kIdentity[i];
}

// A body's velocity under gravity: the double of the game data, as the
// console's double arithmetic does it.
f32 fall(f32 vy, f32 dt) { return f32(f64(vy) - f64(dt) * kPropGravity); }

// state doubles as a clock: exactly -1 keeps the prop still, and any other value grows by dt as it
// flies. Position uses the velocity from before this step's gravity, which is applied last.
void moveTriggerProp(TriggerProp* p, f32 dt) {
    if (p->state == -1.0f) return;
    p->state += dt;
    p->pos.x += p->vel.x * dt;
    p->pos.y += p->vel.y * dt;
    p->pos.z += p->vel.z * dt;
    Vec3f turn = {p->spin.x * dt, p->spin.y * dt, p->spin.z * dt};
    Mtx3_RotateByVector(p->rot, &turn);
    p->vel.y = fall(p->vel.y, dt);
}

// flightTime runs for both kinds of prop and finally hides them, after which the first test skips
// them. Behaviour 1 turns on the spot, ignoring velocity and gravity.
void moveProp(Prop* p, f32 dt) {
    if (!p->visible || !p->launched) return;
    if (p->behaviour == 1) {
        if (p->spinTime > p->flightTime) {
            f32 t = p->spinTime - p->flightTime;
            // The last turn is cut to the time left, so the total rotation does not depend on
            // chunk size: with spinTime 1.0, flightTime 0.98 and dt 0.05 it turns for 0.02.
            if (dt < t) t = dt;
            Vec3f turn = {p->spin.x * t, p->spin.y * t, p->spin.z * t};
            Mtx3_RotateByVector(p->rot, &turn);
        }
    } else {
        p->pos.x += p->vel.x * dt;
        p->pos.y += p->vel.y * dt;
        p->pos.z += p->vel.z * dt;
        Vec3f turn = {p->spin.x * dt, p->spin.y * dt, p->spin.z * dt};
        Mtx3_RotateByVector(p->rot, &turn);
        p->vel.y = fall(p->vel.y, dt);
    }
    p->flightTime += dt;
    if (f64(p->flightTime) >= kPropFlightEnd) p->visible = 0;
}

// The wheels' local state after a car was put back: no suspension travel,
// at rest, unturned.
void resetWheels(RigidBody& rb) {
    for (Wheel& w : rb.wheels) {
        w.state.pos.y = 0;
        w.state.vel = {0, 0, 0};
        w.state.angvel = {0, 0, 0};
        setIdentity(w.state.rot);
        // prev must follow the reset, or the wheel would seem to have jumped since the last step.
        w.prev = w.state;
    }
}

// Midpoint of a path node's road, a unit above it.
Vec3f nodeMid(const TrackNode* n) {
    return {(n->edge[0].x + n->edge[1].x) * 0.5f, (n->edge[0].y + n->edge[1].y) * 0.5f + 1.0f,
            (n->edge[0].z + n->edge[1].z) * 0.5f};
}

// A height of 12 is well above the -30 floor recover uses without a node, so the car is not put
// back again at once. Velocity is left as it was, and recover copies the result into prev.
void putBackOnArena(Car* car) {
    BodyState& s = car->rb.body.state;
    s.pos = gRaceSetupTrack == 2 ? Vec3f{10, 12, 10} : Vec3f{0, 12, 0};
    setIdentity(s.rot);
}

// Half a unit from the midpoint of the car's node toward the next one in its
// direction, facing it, at rest.
void putBackOnPath(Car* car, Race* race, const TrackNode* at) {
    RigidBody& rb = car->rb;
    BodyState& s = rb.body.state;
    s32 count = race->nodeCount;
    s32 m = car->seg + car->dir;
    // The path is a loop: with 10 nodes, segment 9 going forward gives 10 and wraps to 0, and
    // segment 0 going backward gives -1 and wraps to 9.
    if (m >= count) m -= count;
    if (m < 0) m += count;
    const TrackNode* next = Track_GetNode(m);
    Vec3f A = nodeMid(at);
    Vec3f B = next ? nodeMid(next) : A;
    f32 dx = B.x - A.x, dz = B.z - A.z;
    // L leaves out height, so the half unit is measured over the ground and y changes in
    // proportion: from A {0, 1, 0} to B {10, 3, 0}, L is 10 and the car lands at {0.5, 1.1, 0}.
    f32 L = std::sqrt(dx * dx + dz * dz);
    s.vel = {0, 0, 0};
    s.angvel = {0, 0, 0};
    setIdentity(s.rot);
    setIdentity(rb.body.prev.rot);
    // Coincident nodes (or no direction yet) give no heading: the car stands
    // on the node, unturned.
    if (L <= 1e-3f) {
        s.pos = rb.body.prev.pos = A;
        return;
    }
    if (L < 1e-9f) L = 1e-9f;
    Vec3f P = {A.x + (B.x - A.x) / L * 0.5f, A.y + (B.y - A.y) / L * 0.5f, A.z + (B.z - A.z) / L * 0.5f};
    s.pos = rb.body.prev.pos = P;
    Vec3f ahead = {B.x - P.x, B.y - P.y, B.z - P.z};
    // Row 0 is the forward axis. It is overwritten after setIdentity, so the other two rows hold
    // defined axes when the basis is orthonormalised.
    rb.body.prev.rot[0] = ahead;
    Basis_Orthonormalize(rb.body.prev.rot);
    s.rot[0] = ahead;
    Basis_Orthonormalize(s.rot);
}

void recover(Car* car, Race* race, bool arena, f32 dt) {
    RigidBody& rb = car->rb;
    BodyState& s = rb.body.state;
    const TrackNode* node = arena ? nullptr : Track_GetNode(car->seg);
    // Without a node to stand on, a circuit car is put back as on an arena.
    f32 floor = node ? node->edge[0].y - 90.0f : -30.0f;

    // An up axis with y below 0.25 leans more than about 75 degrees, and 900 is a speed of 30
    // squared. Both must hold without a break for more than 3 units of time, since one pass that
    // fails the test restarts the clock.
    if (rb.body.prev.rot[1].y < 0.25f && s.vel.x * s.vel.x + s.vel.y * s.vel.y + s.vel.z * s.vel.z < 900.0f) {
        car->tippedTime += dt;
        if (car->tippedTime > 3.0f) {
            gRightingRequest = 1;
            car->tippedTime = 0;
        }
    } else {
        car->tippedTime = 0;
    }

    // A request raised just above is used up in the same call, so it rights this car and not the
    // next one in the loop.
    if (gRightingRequest) {
        car->righting = 1;
        s.vel = {0, 0, 0};
        s.angvel = {0, 0, 0};
        const Vec3f& f = s.rot[0];
        // The car is righted by rolling about its forward axis, towards the side its third axis
        // points to. With that axis almost vertical a roll would not bring the roof up, so the
        // rotation is reset instead.
        if (std::fabs(f.y) < 0.99f) {
            f32 k = s.rot[2].y > 0 ? 7.5f : -7.5f;
            s.angvel = {f.x * k, f.y * k, f.z * k};
        } else {
            setIdentity(s.rot);
        }
        rb.body.prev = s;
        resetWheels(rb);
        gRightingRequest = 0;
    }

    // The floor follows the road: a node edge at height 20 puts it at -70. The test reads prev,
    // which the righting above has already brought in line with the current state.
    if (floor > rb.body.prev.pos.y) {
        if (node)
            putBackOnPath(car, race, node);
        else
            putBackOnArena(car);
        rb.body.prev = s;
        resetWheels(rb);
    }
}

Race* runningRace() {
    Game* g = gGame;
    return g ? g->race.get() : nullptr;
}

// Bounds the count so loops stay within 24 cars, which also keeps a car index usable as a bit
// number in the 32-bit contactMask.
s32 raceCarCount(const Race* race) {
    s32 n = race->carCount;
    return n < 0 ? 0 : n > 24 ? 24 : n;
}
}  // namespace

void World_UpdateEffects(ObjList* list, f32 dt) {
    // Forgets the cached face under each car before anything moves, so the first Car_GetFaceUnder
    // afterwards searches at the new position.
    if (Race* race = runningRace()) {
        s32 n = raceCarCount(race);
        for (s32 i = 0; i < n; i++)
            if (Car* car = race->cars[i]) car->faceUnder = -1;
    }
    for (s32 i = 0; i < list->numUpdate; i++) {
        void* obj = list->update[i];
        if (!obj) continue;
        switch (static_cast<ObjHeader*>(obj)->type) {
        case kObjTypeCar:
            Car_UpdatePhysics(static_cast<Car*>(obj), dt);
            break;
        case kObjTypeTriggerProp:
            if (TriggerProp* p = static_cast<TriggerProp*>(static_cast<TrackObject*>(obj)->data.get()))
                moveTriggerProp(p, dt);
            break;
        case kObjTypeCamera:
            Camera_Update(static_cast<CameraObject*>(obj), dt);
            break;
        case kObjTypeProp:
            moveProp(static_cast<Prop*>(obj), dt);
            break;
        default:
            break;
        }
    }
}

void Car_PhysicsStep(ObjList* list, f32 dt) {
    gPhysicsDt = dt;
    // Every car's transformed hull for this pass: no allocation.
    alignas(8) u8 hullVerts[kHullSliceCars * kHullSliceBytes];
    alignas(8) u8 hullNormals[kHullSliceCars * kHullSliceBytes];
    Contact pool[kContactPoolSize];
    s32 contacts = 0;

    s32 slice = 0;
    // Hulls are prepared in a loop of their own, so Car_CollideOtherCars below meets no
    // non-kinematic car whose hull is still waiting for this pass's transform.
    for (s32 i = 0; i < list->numUpdate; i++) {
        void* obj = list->update[i];
        if (!obj || static_cast<ObjHeader*>(obj)->type != kObjTypeCar) continue;
        Car* car = static_cast<Car*>(obj);
        if (car->kinematic) continue;
        Body_ClearContacts(&car->rb.body);
        // More cars than the race holds find no slice of their own: their
        // hull stays as the last pass left it.
        if (slice < kHullSliceCars) {
            // The pointers lead into this function's stack buffers and are valid only until it
            // returns. A slice is 384 bytes, room for 32 vectors, so the third car starts at byte
            // 768.
            car->rb.body.worldVerts = reinterpret_cast<Vec3f*>(hullVerts + slice * kHullSliceBytes);
            car->rb.body.worldNormals = reinterpret_cast<Vec3f*>(hullNormals + slice * kHullSliceBytes);
            slice++;
        }
        Model_TransformVerts(&car->rb.body);
    }

    for (s32 i = 0; i < list->numUpdate; i++) {
        void* obj = list->update[i];
        if (!obj) continue;
        switch (static_cast<ObjHeader*>(obj)->type) {
        case kObjTypeTriggerProp:
            Trigger_CheckCarsInZone(static_cast<TrackObject*>(obj)->data.get());
            break;
        case kObjTypeCamera:
            Camera_CollideTrack(static_cast<CameraObject*>(obj));
            break;
        case kObjTypeFlag0:
        case kObjTypeFlag1:
            Team_CheckFlagPickup(static_cast<TrackObject*>(obj)->data.get());
            break;
        case kObjTypeBase0:
        case kObjTypeBase1:
            Team_CheckBaseZone(static_cast<TrackObject*>(obj)->data.get());
            break;
        default:
            break;
        }
    }

    Race* race = runningRace();
    if (!race) return;
    const s32 n = raceCarCount(race);
    for (s32 i = 0; i < n; i++) {
        Car* car = race->cars[i];
        if (!car) continue;
        if (!car->kinematic) {
            // Impulses come last because they act on what both collision calls have gathered. A
            // car out of play skips the other cars but still meets the track.
            Car_UpdateWheels(car);
            if (car->inPlay) Car_CollideOtherCars(car, i);
            Car_CollideTrack(&car->rb.body, pool, &contacts);
            Car_ApplyContactImpulses(car, &car->rb.body);
        }
        Car_CheckTriggersAndPickups(car);
    }
    Car_CollideKinematicPairs();
    Collision_ResetLastPair();

    const bool arena = Car_OnArena() != 0;
    // Recovery waits until contacts are done for the whole field, so no car is moved while others
    // are still being tested against it.
    for (s32 i = 0; i < n; i++) {
        Car* car = race->cars[i];
        if (car && !car->kinematic) recover(car, race, arena, dt);
    }
}

void Car_CollideKinematicPairs(void) {
    Game* g = gGame;
    if (!g) return;
    Race* race = g->race;
    if (!race) return;
    s32 list[24];
    s32 n = 0;
    s32 count = race->carCount < 24 ? race->carCount : 24;
    for (s32 i = 0; i < count; i++) {
        Car* car = race->cars[i];
        if (car && car->kinematic) list[n++] = i;
    }
    if (n < 2) return;
    for (s32 x = 0; x < n; x++)
        for (s32 y = x + 1; y < n; y++) {
            Car* a = race->cars[list[x]];
            Car* b = race->cars[list[y]];
            const Vec3f& pa = a->rb.body.state.pos;
            const Vec3f& pb = b->rb.body.state.pos;
            f32 dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
            f32 d2 = dx * dx + dy * dy + dz * dz;
            // Each car's mask holds the other's index: for cars 2 and 5, a gets bit 5 (32) and b
            // gets bit 2 (4).
            u32 bitA = 1u << list[y], bitB = 1u << list[x];
            // Two set bits mean this contact was already handled, so the pair only waits to
            // separate. At a squared distance of exactly 16 neither branch changes anything.
            if ((a->contactMask & bitA) && (b->contactMask & bitB)) {
                if (d2 > 16) a->contactMask &= ~bitA, b->contactMask &= ~bitB;
            } else if (d2 < 16) {
                a->contactMask |= bitA, b->contactMask |= bitB;
                a->speedFraction = b->speedFraction = 0;
                f32 r1 = f32(gmor_rand()) / 32767.0f;
                f32 r2 = f32(gmor_rand()) / 32767.0f;
                a->speedRamp = r1 * 0.1f + 0.05f;
                b->speedRamp = r2 * 0.1f + 0.05f;
                // One draw decides both values, so the two cars always get opposite sides: r1 of
                // 0.7 gives a 0.25 and b 0.75.
                a->lateralFraction = r1 > 0.5f ? 0.25f : 0.75f;
                b->lateralFraction = r1 > 0.5f ? 0.75f : 0.25f;
                Vec3f ua = randomHeading();
                Vec3f ub = randomHeading();
                Car_OnCollision2(&a->rb, &ua, &b->rb, &ub, 5.0f);
            }
        }
}
