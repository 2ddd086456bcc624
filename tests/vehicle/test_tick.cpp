/*
 * Tests what the vehicle tick does to cars, props and cameras, driving the game's own code on a
 * small placed track or arena. Link-time wrappers note each call of the collision pass in a shared
 * call trace and mostly forward to the real function, so a test clears the trace, runs one step
 * and compares the text. The base fixture places the mesh first, then adds cars to both the race
 * and the update list, and steps the physics on the game stack. Motion of props and cameras is run
 * through World_UpdateEffects, and the derived fixture calls the path-following functions directly
 * on its cars.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/race/track_object.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/contact.h"
#include "game/vehicle/kinematic.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/tick.h"
#include "game/vehicle/wheels.h"
#include "src/mem/mem.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/vehicle/vehicle_kit.h"

// The collision pass's callees, wrapped at link time so that the pass's
// order shows in the trace; each still does its work.
extern "C" {
// The linker's wrap option sends calls of a symbol to its __wrap_ form and keeps the original
// reachable as __real_. Because the names carry the C++ mangling, extern "C" must stop them being
// mangled again, and a change to a wrapped function's parameter types changes the name needed
// here.
void __real__Z20Model_TransformVertsP4Body(Body* body);
void __real__Z20Car_CollideOtherCarsP3Cari(Car* car, s32 index);
void __real__Z16Car_CollideTrackP4BodyP7ContactPi(Body* body, Contact* pool, s32* count);
void __real__Z24Car_ApplyContactImpulsesP3CarP4Body(Car* car, Body* body);
void __real__Z23Collision_ResetLastPairv(void);
void __real__Z19Camera_CollideTrackP12CameraObject(CameraObject* obj);
void __real__Z13Camera_UpdateP12CameraObjectf(CameraObject* obj, f32 dt);
void __wrap__Z13Camera_UpdateP12CameraObjectf(CameraObject* obj, f32 dt) {
    CallTrace_Note("Camera_Update");
    __real__Z13Camera_UpdateP12CameraObjectf(obj, dt);
}
void __wrap__Z19Camera_CollideTrackP12CameraObject(CameraObject* obj) {
    CallTrace_Note("Camera_CollideTrack");
    __real__Z19Camera_CollideTrackP12CameraObject(obj);
}
void __wrap__Z20Model_TransformVertsP4Body(Body* body) {
    CallTrace_Note("Model_TransformVerts");
    __real__Z20Model_TransformVertsP4Body(body);
}
void __wrap__Z20Car_CollideOtherCarsP3Cari(Car* car, s32 index) {
    // The index goes into the note so the trace tells which car the call was made for.
    CallTrace_Note(("Car_CollideOtherCars:" + std::to_string(index)).c_str());
    __real__Z20Car_CollideOtherCarsP3Cari(car, index);
}
void __wrap__Z16Car_CollideTrackP4BodyP7ContactPi(Body* body, Contact* pool, s32* count) {
    // The count is read before the real call, so the note holds the contacts already in the pool
    // on entry and not those this call adds.
    CallTrace_Note(("Car_CollideTrack:" + std::to_string(*count)).c_str());
    __real__Z16Car_CollideTrackP4BodyP7ContactPi(body, pool, count);
}
void __wrap__Z24Car_ApplyContactImpulsesP3CarP4Body(Car* car, Body* body) {
    CallTrace_Note("Car_ApplyContactImpulses");
    __real__Z24Car_ApplyContactImpulsesP3CarP4Body(car, body);
}
void __wrap__Z23Collision_ResetLastPairv(void) {
    CallTrace_Note("Collision_ResetLastPair");
    __real__Z23Collision_ResetLastPairv();
}
// The race rules' entries of the pass are only noted: their own tests run them.
void __wrap__Z23Trigger_CheckCarsInZonePv(void*) { CallTrace_Note("Trigger_CheckCarsInZone"); }
void __wrap__Z20Team_CheckFlagPickupPv(void*) { CallTrace_Note("Team_CheckFlagPickup"); }
void __wrap__Z18Team_CheckBaseZonePv(void*) { CallTrace_Note("Team_CheckBaseZone"); }
void __wrap__Z27Car_CheckTriggersAndPickupsP3Car(Car*) { CallTrace_Note("Car_CheckTriggersAndPickups"); }
}

namespace {
// One thirtieth of a second, so 30 steps make one second of game time.
constexpr f32 kDt = 1.0f / 30;

// Shared fixture for the tick tests. The race and list pointers stay null until Place has run, so
// Place must come before AddCar and Step.
class Tick : public VehicleData {
protected:
    Race* race = nullptr;
    ObjList* list = nullptr;
    PlacedMesh placed;

    // The loop (a circuit, 32 path nodes at speed 30) or a plane arena.
    void Place(bool loop) {
        placed = PlaceMesh(loop ? Mesh_Loop() : Mesh_Plane(4, 16));
        // ASSERT_EQ returns from the enclosing function on failure, so Place has to return void.
        ASSERT_EQ(placed.checked, 0);
        race = gGame->race;
        list = &gGame->objList;
        if (loop) {
            // The node tables lie inside the placed block, so their addresses are the block's base
            // plus the stored offsets.
            race->nodes = GamePtr<TrackNode>::fromAddr(placed.block.base + placed.block.nodesOffset);
            race->nodeInfo = GamePtr<SegmentInfo>::fromAddr(placed.block.base + placed.block.nodeInfoOffset);
            race->nodeCount = 32;
            gRaceSetupTrack = 5;
        } else {
            race->arena = 1;
            gRaceSetupTrack = 1;
        }
    }
    // Appends the new car to the race's car array and to the update list. Tests that loop over
    // cases with Step set both counts back to 0 first, so a case runs with its own car alone.
    Car* AddCar() {
        Car* car = NewTestCar();
        car->header.type = 3;
        car->inPlay = 1;
        car->computer = 1;
        // The previous state starts equal to the current one. A test that edits the state
        // afterwards copies it again, or uses SetRows, which does so.
        car->rb.body.prev = car->rb.body.state;
        race->cars[race->carCount++] = car;
        list->update[list->numUpdate++] = car;
        return car;
    }
    // Runs one physics step over the update list on the game stack; the lambda captures by
    // reference, so dt and the list are read while Step is still active.
    void Step(f32 dt = kDt) {
        RunOnGameStack([&] { Car_PhysicsStep(list, dt); });
    }
    // Row 0 of the rotation is forward, row 1 up and row 2 the side axis. The whole state is
    // copied to prev, so values set before this call, such as the position, carry over too.
    static void SetRows(Car* car, Vec3f f, Vec3f u, Vec3f s) {
        BodyState& b = car->rb.body.state;
        b.rot[0] = f, b.rot[1] = u, b.rot[2] = s;
        car->rb.body.prev = b;
    }
};

// Compares exactly, without tolerance, so it passes for a rotation that was set to identity and
// not for one that merely came close to it.
bool IsIdentity(const Vec3f* r) {
    return r[0].x == 1 && r[0].y == 0 && r[0].z == 0 && r[1].x == 0 && r[1].y == 1 && r[1].z == 0 &&
           r[2].x == 0 && r[2].y == 0 && r[2].z == 1;
}
}  // namespace

// The collision pass calls in its fixed order: hulls, then the objects'
// triggers, then per car wheels, car-car, track, impulses and pickups, then
// the kinematic pairs and the pair reset.
TEST_F(Tick, CollisionPassCallsInItsOrder) {
    // Three cars cover the three paths: a is ordinary, k is kinematic and gets the pickup check
    // alone, and out is not in play. The trace shows that out skips the car-car call but still
    // collides with the track.
    Place(false);
    Car* a = AddCar();
    Car* k = AddCar();
    Car* out = AddCar();
    k->kinematic = 1;
    out->inPlay = 0;
    TrackObject* trigObj = nullptr;
    TrackObject* flag = nullptr;
    TrackObject* base = nullptr;
    u8* cam = nullptr;
    RunOnGameStack([&] {
        trigObj = static_cast<TrackObject*>(Mem_Alloc(sizeof(TrackObject)));
        flag = static_cast<TrackObject*>(Mem_Alloc(sizeof(TrackObject)));
        base = static_cast<TrackObject*>(Mem_Alloc(sizeof(TrackObject)));
        cam = static_cast<u8*>(Mem_Alloc(0x100));
    });
    std::memset(trigObj, 0, sizeof(TrackObject));
    std::memset(flag, 0, sizeof(TrackObject));
    std::memset(base, 0, sizeof(TrackObject));
    std::memset(cam, 0, 0x100);
    // The type selects the call: 6 leads to the trigger zone check, 17 to the flag pickup and 16
    // to the base zone. The camera is a raw block whose leading s16 is set to 9. These four calls
    // appear in the trace in list order.
    trigObj->type = 6, flag->type = 17, base->type = 16;
    *reinterpret_cast<s16*>(cam) = 9;
    list->update[list->numUpdate++] = trigObj;
    list->update[list->numUpdate++] = cam;
    list->update[list->numUpdate++] = flag;
    list->update[list->numUpdate++] = base;
    // Cleared after the setup, so the text holds the calls of this one step.
    CallTrace_Clear();
    Step(0.05f);
    EXPECT_EQ(std::string(CallTrace_Text()),
              "Model_TransformVerts Model_TransformVerts "
              "Trigger_CheckCarsInZone Camera_CollideTrack Team_CheckFlagPickup Team_CheckBaseZone "
              "Car_CollideOtherCars:0 Car_CollideTrack:0 Car_ApplyContactImpulses Car_CheckTriggersAndPickups "
              "Car_CheckTriggersAndPickups "
              // The first car's contact stays in the tick's shared pool.
              "Car_CollideTrack:1 Car_ApplyContactImpulses Car_CheckTriggersAndPickups "
              "Collision_ResetLastPair");
    // The step used here differs from kDt, so the check shows that the global takes the dt passed
    // in.
    EXPECT_FLOAT_EQ(gPhysicsDt, 0.05f);
    // The non-kinematic cars took consecutive slices of the two buffers.
    EXPECT_EQ(out->rb.body.worldVerts.addr - a->rb.body.worldVerts.addr, u32(kHullSliceBytes));
    EXPECT_EQ(out->rb.body.worldNormals.addr - a->rb.body.worldNormals.addr, u32(kHullSliceBytes));
    // The kinematic car sits between the other two in the list yet takes no slice. That is why a
    // and out are one slice apart and not two.
    EXPECT_EQ(k->rb.body.worldVerts.addr, 0u);
    // The motion pass: face-under caches invalidated, then the objects.
    a->faceUnder = k->faceUnder = 7;
    // The cars drop out of the list here but remain in the race, so the faceUnder checks below
    // show that the reset does not depend on the update list.
    list->numUpdate = 2;  // the cameras and props need no car
    list->update[0] = cam;
    list->update[1] = trigObj;
    CallTrace_Clear();
    World_UpdateEffects(list, kDt);
    EXPECT_EQ(std::string(CallTrace_Text()), "Camera_Update");
    EXPECT_EQ(a->faceUnder, -1);
    EXPECT_EQ(k->faceUnder, -1);
}

// Steps two kinds of prop together: a TriggerProp reached through the data pointer of a listed
// TrackObject, and a Prop that is itself in the list. Each update moves both, so the expected
// values build on the earlier calls.
TEST_F(Tick, FlyingPropsMoveFallAndStop) {
    Place(false);
    TriggerProp* p = nullptr;
    TrackObject* obj = nullptr;
    Prop* prop = nullptr;
    RunOnGameStack([&] {
        p = static_cast<TriggerProp*>(Mem_Alloc(sizeof(TriggerProp)));
        obj = static_cast<TrackObject*>(Mem_Alloc(sizeof(TrackObject)));
        prop = static_cast<Prop*>(Mem_Alloc(sizeof(Prop)));
    });
    std::memset(p, 0, sizeof *p);
    std::memset(obj, 0, sizeof *obj);
    std::memset(prop, 0, sizeof *prop);
    obj->type = 6;
    obj->data = p;
    // A state of -1 means idle. From 0 upwards the state counts the flight time, so 0 becomes 0.1
    // after one step of 0.1 s.
    p->state = -1;
    p->vel = {2, 5, 0};
    p->rot[0] = {1, 0, 0}, p->rot[1] = {0, 1, 0}, p->rot[2] = {0, 0, 1};
    prop->type = 31;
    prop->visible = 1, prop->launched = 1, prop->behaviour = 1;
    // The spin time is not a multiple of the 0.1 s step, so the second update has to cut the turn
    // short: 0.15 - 0.1 leaves 0.05 s.
    prop->spinTime = 0.15f;
    prop->spin = {0, 10, 0};
    prop->vel = {3, 3, 3};
    prop->rot[0] = {1, 0, 0}, prop->rot[1] = {0, 1, 0}, prop->rot[2] = {0, 0, 1};
    list->update[list->numUpdate++] = obj;
    list->update[list->numUpdate++] = prop;
    // An idle trigger prop stays put; the prop turns 1 radian.
    World_UpdateEffects(list, 0.1f);
    // The angle is taken from the x and z parts of row 0, a turn about the y axis: 10 rad/s for
    // 0.1 s is 1 radian. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(std::atan2(prop->rot[0].z, prop->rot[0].x)), 1.0f, 1e-3f);
    EXPECT_EQ(p->pos.x, 0);
    EXPECT_EQ(p->state, -1);
    p->state = 0;
    World_UpdateEffects(list, 0.1f);
    EXPECT_FLOAT_EQ(p->state, 0.1f);
    EXPECT_FLOAT_EQ(p->pos.x, 0.2f);
    // The height uses the velocity from before gravity: 5 * 0.1 = 0.5. Applying gravity first
    // would give 4.02 * 0.1 = 0.402.
    EXPECT_FLOAT_EQ(p->pos.y, 0.5f);
    EXPECT_FLOAT_EQ(p->vel.y, f32(5 - 0.1 * 9.8));
    // A spinning-only prop turns for its spin time, then stops turning; it
    // never moves and disappears at the flight end (4 s).
    // 10 rad/s for 0.1 s, then only 0.05 s of spin left.
    f32 heading = std::atan2(prop->rot[0].z, prop->rot[0].x);
    // The second update adds 10 * 0.05 = 0.5 radian to the first one's 1.0.
    EXPECT_NEAR(std::fabs(heading), 1.5f, 1e-3f);
    World_UpdateEffects(list, 0.1f);
    EXPECT_NEAR(std::fabs(std::atan2(prop->rot[0].z, prop->rot[0].x)), 1.5f, 1e-3f);
    EXPECT_EQ(prop->pos.x, 0);
    EXPECT_EQ(prop->visible, 1);
    // One more step of 0.1 s takes the flight time from 3.95 to 4.05, past the 4 s end.
    prop->flightTime = 3.95f;
    World_UpdateEffects(list, 0.1f);
    EXPECT_EQ(prop->visible, 0);
    f32 before = prop->flightTime;
    World_UpdateEffects(list, 0.1f);
    EXPECT_EQ(prop->flightTime, before);  // invisible: no longer moved
    // A flying prop moves and falls.
    prop->visible = 1, prop->behaviour = 0, prop->flightTime = 0;
    World_UpdateEffects(list, 0.5f);
    // 3 * 0.5 = 1.5. The velocity check after it starts from 3 again, which shows that the
    // spinning phase applied no gravity.
    EXPECT_FLOAT_EQ(prop->pos.x, 1.5f);
    EXPECT_FLOAT_EQ(prop->vel.y, f32(3 - 0.5 * 9.8));
}

// Righting: a car lying tipped and slow is rolled back 3 s later (here in
// steps of 0.5 s: 3.0 is not yet past the limit, 3.5 is).
TEST_F(Tick, TippedCarIsRightedAfterThreeSeconds) {
    Place(false);
    // The rows f, u and s give the attitude, and the y part of u tells how far the car is tipped:
    // -1 on the roof, 0 on a side. At 0.25 it no longer counts as tipped. The speed limit is
    // strict as well, so 29 is righted and 30 is not. The roll is positive for the right side and
    // negative for the roof and the left side.
    struct Case {
        const char* what;
        Vec3f f, u, s;
        f32 speed;
        s32 steps;
        bool righted;
        bool identity;  // nose down: set upright at once
        f32 roll;       // angular velocity along the forward row
    } cases[] = {
        {"roof, 6 steps", {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 0, 6, false, false, 0},
        {"roof, 7 steps", {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 0, 7, true, false, -7.5f},
        {"left side", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0, 7, true, false, -7.5f},
        {"right side", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0, 7, true, false, 7.5f},
        {"nose", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0, 7, true, true, 0},
        {"roof, moving 29", {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 29, 7, true, false, -7.5f},
        {"roof, moving 30", {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 30, 7, false, false, 0},
        {"up 0.25", {1, 0, 0}, {0, 0.25f, 0.9682458f}, {0, -0.9682458f, 0.25f}, 0, 7, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        race->carCount = 0;
        list->numUpdate = 0;
        Car* car = AddCar();
        car->rb.body.state.pos = {20, 5, 20};
        SetRows(car, c.f, c.u, c.s);
        for (s32 i = 0; i < c.steps; i++) {
            // Velocities are set again before each step, so gravity and contacts cannot build up
            // and the car keeps the speed under test. The last step's result is left untouched for
            // the checks.
            car->rb.body.state.vel = {c.speed, 0, 0};
            car->rb.body.state.angvel = {0, 0, 0};
            Step(0.5f);
        }
        EXPECT_EQ(car->righting, c.righted ? 1 : 0);
        EXPECT_EQ(gRightingRequest, 0);
        if (!c.righted) continue;
        const BodyState& s = car->rb.body.state;
        EXPECT_EQ(car->tippedTime, 0);
        EXPECT_EQ(IsIdentity(s.rot), c.identity);
        // The dot product with the forward row gives the roll rate about the car's own long axis,
        // whichever way it faces.
        f32 along = s.angvel.x * s.rot[0].x + s.angvel.y * s.rot[0].y + s.angvel.z * s.rot[0].z;
        EXPECT_FLOAT_EQ(along, c.roll);
        // Also holds for the case entered at speed 29: righting stops the car before it sets the
        // roll.
        EXPECT_EQ(s.vel.x, 0);
        // A byte comparison covers the whole state at once, so prev must be a full copy made after
        // the last change to the state.
        EXPECT_EQ(0, std::memcmp(&car->rb.body.prev, &s, sizeof s));
        for (const Wheel& w : car->rb.wheels) {
            EXPECT_EQ(w.state.pos.y, 0);
            EXPECT_EQ(w.state.angvel.z, 0);
            EXPECT_TRUE(IsIdentity(w.state.rot));
        }
    }
}

// A car below the floor is put back half a unit from its node's midpoint
// toward the next node in its direction, a unit above the road, facing it,
// at rest; the floor test is strict.
TEST_F(Tick, CarBelowTheFloorIsPutBackOnThePath) {
    Place(true);
    const TrackNode* nodes = race->nodes;
    // The neighbour wraps around the 32 nodes: from 0 going -1 it is 31, and from 31 going 1 it is
    // 0. The pair -90.01 and -90.0 brackets the strict floor limit.
    struct Case {
        s32 seg, dir;
        f32 y;
        bool reset;
        s32 next;
    } cases[] = {
        {5, 1, -90.01f, true, 6},
        {5, 1, -90.0f, false, 6},
        {0, -1, -100, true, 31},
        {31, 1, -100, true, 0},
        {7, 0, -100, true, 7},  // no direction yet: on the node itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seg << " " << c.dir << " " << c.y);
        race->carCount = 0;
        list->numUpdate = 0;
        Car* car = AddCar();
        car->seg = c.seg, car->dir = c.dir;
        car->rb.body.state.pos = {50, c.y, 0};
        // Nonzero velocities make the at-rest checks meaningful.
        car->rb.body.state.vel = {0, -20, 3};
        car->rb.body.state.angvel = {1, 2, 3};
        car->rb.body.prev = car->rb.body.state;
        Step();
        const BodyState& s = car->rb.body.state;
        if (!c.reset) {
            // The height is expected to stay exact although vel.y is -20, so the physics step does
            // not itself advance the position of this car.
            EXPECT_EQ(s.pos.y, c.y);
            continue;
        }
        // Midpoint between the two road edges of a node, raised by one unit.
        auto mid = [](const TrackNode& n) {
            return Vec3f{(n.edge[0].x + n.edge[1].x) / 2, (n.edge[0].y + n.edge[1].y) / 2 + 1,
                         (n.edge[0].z + n.edge[1].z) / 2};
        };
        Vec3f A = mid(nodes[c.seg]), B = mid(nodes[c.next]);
        f32 dx = B.x - A.x, dz = B.z - A.z, L = std::sqrt(dx * dx + dz * dz);
        // With no direction both points coincide and L is 0, so k must be 0 there to avoid
        // dividing by it. Otherwise dx * k and dz * k make a shift of length 0.5.
        f32 k = c.next == c.seg ? 0 : 0.5f / L;
        EXPECT_NEAR(s.pos.x, A.x + dx * k, 1e-4f);
        EXPECT_NEAR(s.pos.z, A.z + dz * k, 1e-4f);
        EXPECT_NEAR(s.pos.y, 1.0f, 1e-5f);
        EXPECT_EQ(s.vel.x, 0);
        EXPECT_EQ(s.vel.y, 0);
        EXPECT_EQ(s.angvel.z, 0);
        if (c.next == c.seg) {
            EXPECT_TRUE(IsIdentity(s.rot));
        } else {
            EXPECT_NEAR(s.rot[0].x, dx / L, 1e-4f);
            EXPECT_NEAR(s.rot[0].z, dz / L, 1e-4f);
            EXPECT_NEAR(s.rot[1].y, 1.0f, 1e-5f);
        }
        // In the case without direction, normalising a zero-length vector would give NaN, and this
        // loop catches that in the rows that are built from the direction.
        for (f32 v : {s.rot[0].x, s.rot[0].y, s.rot[0].z, s.rot[1].x, s.rot[2].x, s.rot[2].z})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(0, std::memcmp(&car->rb.body.prev, &s, sizeof s));
    }
}

TEST_F(Tick, CarBelowAnArenaFloorIsPutBackAtTheArenaPoint) {
    Place(false);
    // The arena floor limit is -30 and strict. The point a car returns to depends on
    // gRaceSetupTrack, so the third case changes that number while the mesh stays the same.
    struct Case {
        s32 track;
        f32 y;
        bool reset;
        Vec3f at;
    } cases[] = {
        {1, -30.01f, true, {0, 12, 0}},
        {1, -30.0f, false, {}},
        {2, -31, true, {10, 12, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        gRaceSetupTrack = c.track;
        race->carCount = 0;
        list->numUpdate = 0;
        Car* car = AddCar();
        car->rb.body.state.pos = {40, c.y, 40};
        // The car starts turned, with forward along z, so the identity check below can pass only
        // if the reset wrote the rotation.
        SetRows(car, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
        Step();
        const BodyState& s = car->rb.body.state;
        if (!c.reset) {
            EXPECT_EQ(s.pos.x, 40);
            continue;
        }
        EXPECT_EQ(s.pos.x, c.at.x);
        EXPECT_EQ(s.pos.y, c.at.y);
        EXPECT_EQ(s.pos.z, c.at.z);
        EXPECT_TRUE(IsIdentity(s.rot));
        EXPECT_EQ(car->rb.body.prev.pos.y, 12);
    }
}

// Kinematic cars skip wheels, car-car, track and recovery but still trigger.
TEST_F(Tick, KinematicCarsSkipCollisionsAndRecovery) {
    Place(true);
    Car* car = AddCar();
    car->kinematic = 1;
    car->seg = 3, car->dir = 1;
    // Far below the loop's limit of -90, with a valid node and direction, so a car that was not
    // kinematic would be put back here.
    car->rb.body.state.pos = {0, -500, 0};
    car->rb.body.prev = car->rb.body.state;
    // A marker value: a wheel update would overwrite it, so finding 0.5 afterwards shows none ran.
    for (Wheel& w : car->rb.wheels) w.groundNormal[2] = 0.5f;
    CallTrace_Clear();
    Step();
    EXPECT_EQ(std::string(CallTrace_Text()), "Car_CheckTriggersAndPickups Collision_ResetLastPair");
    EXPECT_EQ(car->rb.body.state.pos.y, -500);
    EXPECT_EQ(car->rb.wheels[0].groundNormal[2], 0.5f);  // no wheel update
}

namespace {
// Puts the path-following tests on the loop. The vehicle data is planted before any car is made,
// and the base SetUp has to run first.
class Kinematic : public Tick {
protected:
    void SetUp() override {
        Tick::SetUp();
        CartVehicleData d = Cart_DefaultVehicleData(36);
        d.kinematicSlowDown = 1.0;  // no random slow-down in these tests
        PlantVehicleData(d);
        Place(true);
    }
};
}  // namespace

TEST_F(Kinematic, EnteringAimsThreeNodesAheadAcrossARandomLane) {
    // The target is seg + 3 * dir, wrapped to 0..31: 29 + 3 = 32 becomes 0, and 1 - 3 = -2 becomes
    // 30. The cases 28 and 3 land on the last and first node without wrapping.
    struct Case {
        s32 seg, dir, target;
    } cases[] = {{4, 1, 7}, {29, 1, 0}, {28, 1, 31}, {1, -1, 30}, {3, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seg << " " << c.dir);
        Car* car = AddCar();
        car->seg = c.seg, car->dir = c.dir;
        // Spin and skid start nonzero, so the zero checks show that entering clears them.
        car->rb.body.state.angvel = {1, 1, 1};
        car->rb.wheels[2].skid = 1;
        CarAI_InitTarget(car);
        EXPECT_EQ(car->kinematic, 1);
        EXPECT_EQ(car->targetNode, c.target);
        // The lane is random, so the test checks its range and then uses the drawn value to work
        // out the expected target.
        EXPECT_GE(car->lateralFraction, 0.18f);
        EXPECT_LE(car->lateralFraction, 0.82f);
        EXPECT_EQ(car->speedFraction, 0);
        EXPECT_EQ(car->speedFractionLimit, 1.0f);
        EXPECT_FLOAT_EQ(car->speedRamp, 0.1f);
        EXPECT_EQ(car->rb.body.state.angvel.x, 0);
        EXPECT_EQ(car->rb.wheels[2].skid, 0);
        const TrackNode& n = race->nodes[c.target];
        f32 f = car->lateralFraction;
        // A fraction of 0 lies on edge 1 and a fraction of 1 on edge 0, so 0.18 is 82 percent of
        // edge 1 plus 18 percent of edge 0.
        EXPECT_NEAR(car->target.x, n.edge[1].x * (1 - f) + n.edge[0].x * f, 1e-4f);
        EXPECT_NEAR(car->target.z, n.edge[1].z * (1 - f) + n.edge[0].z * f, 1e-4f);
        EXPECT_NEAR(car->target.y, n.edge[0].y + 2, 1e-5f);
    }
}

// 0.1 per second up to the limit: the path speed (30) after 10 s.
TEST_F(Kinematic, RampsToThePathSpeedInTenSeconds) {
    Car* car = AddCar();
    car->seg = 0, car->dir = 1;
    const TrackNode& n = race->nodes[0];
    // Starts in the middle of the road at height 2, the height above the road that targets use.
    car->rb.body.state.pos = {(n.edge[0].x + n.edge[1].x) / 2, 2, (n.edge[0].z + n.edge[1].z) / 2};
    CarAI_InitTarget(car);
    // 297 steps are 9.9 s, so the fraction is about 0.99, just short of the limit.
    for (s32 t = 0; t < 297; t++) CarAI_SteerToTarget(car, kDt);
    EXPECT_LT(car->speedFraction, 1.0f);
    EXPECT_GT(car->speedFraction, 0.98f);
    // 303 steps make 10.1 s, which would be 1.01 without the limit. The exact comparison with 1
    // shows that the value is clamped.
    for (s32 t = 0; t < 6; t++) CarAI_SteerToTarget(car, kDt);
    EXPECT_EQ(car->speedFraction, 1.0f);
    const Vec3f& v = car->rb.body.state.vel;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 30.0f, 1e-3f);
    // It followed the road: still between the walls (radii 80 and 100).
    const Vec3f& p = car->rb.body.state.pos;
    // Horizontal distance from the origin, around which the loop runs.
    f32 r = std::sqrt(p.x * p.x + p.z * p.z);
    EXPECT_GT(r, 80.0f);
    EXPECT_LT(r, 100.0f);
    EXPECT_GE(car->lateralFraction, 0.18f);
    EXPECT_LE(car->lateralFraction, 0.82f);
}

// A car 8 or more from its target keeps it; inside 8 it aims two nodes
// ahead of its current node.
TEST_F(Kinematic, RetargetsTwoNodesAheadInsideEight) {
    // The limit is strict: at 8.0 the old target stays and at 7.99 it is replaced.
    struct Case {
        f32 dist;
        bool retarget;
    } cases[] = {{8.0f, false}, {7.99f, true}, {0.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dist);
        Car* car = AddCar();
        car->seg = 10, car->dir = -1;
        CarAI_InitTarget(car);
        // From node 10 going -1 the first target is 10 - 3 = 7, while a retarget gives 10 - 2 = 8,
        // so the two outcomes can be told apart.
        ASSERT_EQ(car->targetNode, 7);
        car->rb.body.state.pos = {car->target.x + c.dist, car->target.y, car->target.z};
        // With a dt of 0 the car covers no distance, so the choice is made at the distance set
        // above.
        CarAI_SteerToTarget(car, 0);
        EXPECT_EQ(car->targetNode, c.retarget ? 8 : 7);
    }
}
