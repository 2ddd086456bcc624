/*
 * Builds cars with a collision hull in game memory and drives them through collision passes
 * without the rest of the simulation. A test places a mesh, which makes the race, then adds cars
 * to it and alternates Coast with Run. Coast leaves each car's movement between prev and state,
 * and Run resolves it.
 */
#include "tests/vehicle/collide_kit.h"

#include <cmath>
#include <cstring>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/collide.h"
#include "game/vehicle/damage.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

Car* NewHullCar(s32 id) {
    Car* car = NewTestCar();
    Body& b = car->rb.body;
    b.halfExtents = {2, 0.5f, 1};
    // The corner distance, sqrt(5.25) = 2.291, plus 0.1 gives 2.391, so the sphere encloses the
    // whole box.
    b.boundRadius = std::sqrt(4.0f + 0.25f + 1.0f) + 0.1f;
    b.hullFaceCount = kHullFaceCount;
    b.hullVertCount = kHullVertCount;
    b.hullFaces = &kHullFaces[0];
    b.hullNormals = &gHullNormals[0];
    b.hullVerts = &kHullVerts[0];
    Vec3f *wv = nullptr, *wn = nullptr;
    RunOnGameStack([&] {
        wv = static_cast<Vec3f*>(Mem_Alloc(32 * sizeof(Vec3f)));
        wn = static_cast<Vec3f*>(Mem_Alloc(32 * sizeof(Vec3f)));
        Init_TriNormals();
    });
    b.worldVerts = wv;
    b.worldNormals = wn;
    b.prev = b.state;
    car->health = 100;
    for (CarPart& p : car->parts) p = {0, 50, 80, 100, 0};
    car->inPlay = 1;
    car->computer = 1;
    car->id = id;
    return car;
}

Contact* NewPool(void) {
    Contact* p = nullptr;
    RunOnGameStack([&] { p = static_cast<Contact*>(Mem_Alloc((kContactPoolSize + 1) * sizeof(Contact))); });
    std::memset(p, 0, (kContactPoolSize + 1) * sizeof(Contact));
    return p;
}

Race* TestRace(void) {
    Game* g = gGame;
    return g ? g->race.get() : nullptr;
}

// Needs the race to exist, since TestRace may return null. The slot taken here is the index Run
// hands to Car_CollideOtherCars.
void AddToRace(Car* car) {
    Race* r = TestRace();
    r->cars[r->carCount++] = car;
}

void SetHeading(Car* car, f32 a) {
    BodyState& s = car->rb.body.state;
    s.rot[0] = {std::cos(a), 0, std::sin(a)};
    s.rot[1] = {0, 1, 0};
    s.rot[2] = {-std::sin(a), 0, std::cos(a)};
    // The world tensors depend on the rotation, so they are rebuilt with it.
    Inertia_RotateDiag(s.rot, car->rb.body.inertiaDiag, &s.inertia);
    Inertia_RotateDiag(s.rot, car->rb.body.invInertiaDiag, &s.invInertia);
    // This copies position and velocity too; a test that sets those afterwards must update prev
    // itself.
    car->rb.body.prev = s;
}

void CollisionPass::Coast(f32 dt) {
    Race* r = TestRace();
    for (s32 i = 0; i < r->carCount; i++) {
        BodyState& s = r->cars[i]->rb.body.state;
        // Saved before the move, so the track test sees the whole path: at speed 120 and 1/60 s, 2
        // units.
        r->cars[i]->rb.body.prev = s;
        s.pos = {s.pos.x + s.vel.x * dt, s.pos.y + s.vel.y * dt, s.pos.z + s.vel.z * dt};
    }
}

void CollisionPass::Run(f32 dt, bool wheels) {
    WrF32(GameAddr::gPhysicsDt, dt);
    // Pool records are reused from the start, so the loop below must also clear the lists that
    // still link them.
    count = 0;
    Race* r = TestRace();
    for (s32 i = 0; i < r->carCount; i++) {
        Car* car = r->cars[i];
        if (car->kinematic) continue;
        Body_ClearContacts(&car->rb.body);
        Model_TransformVerts(&car->rb.body);
    }
    // A separate loop, because a pair test needs both hulls already in world space.
    for (s32 i = 0; i < r->carCount; i++) {
        Car* car = r->cars[i];
        if (car->kinematic) continue;
        if (wheels) Car_UpdateWheels(car);
        if (car->inPlay) Car_CollideOtherCars(car, i);
        // All cars share one pool and count, so its limit holds for the pass, not per car.
        Car_CollideTrack(&car->rb.body, pool, &count);
        Car_ApplyContactImpulses(car, &car->rb.body);
    }
    Collision_ResetLastPair();
}
