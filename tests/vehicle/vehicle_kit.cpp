/*
 * Builds the game state that vehicle tests run on: cartridge data copied into memory, a placed
 * collision mesh, a hand-made car, or a field of cars loaded through the resource system. The
 * steps build on one another: the data comes first, then the mesh with its Game, Race and
 * TrackRoot, then the cars, which join that race. LoadFullThrottleFieldOnLoop runs the whole
 * chain.
 */
#include "tests/vehicle/vehicle_kit.h"

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/car.h"
#include "game/vehicle/engine.h"
#include <cstring>
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"
#include "game/core/gfxtask.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "src/res.h"
#include "tools/mkcart/car_stats.h"
#include <cmath>

// The copy overwrites memory from kRamStart to kDataSegEnd, so anything a test plants in that
// range has to come afterwards. The last two calls drop hull and mesh state kept from earlier
// data.
void PlantVehicleData(const CartVehicleData& data) {
    EXPECT_EQ(Cart_PutVehicleData(TestCartImage(), data), 0);
    PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    PlantMathTables();
    Hull_Reset();
    Track_ForgetMesh();
}

PlacedMesh PlaceMesh(const MeshDesc& desc, void (*edit)(MeshBlock*)) {
    PlacedMesh p = {};
    // The mesh is built twice, because the block holds absolute addresses that depend on where it
    // is allocated. This first build, at base 0, serves to learn the size, which must not change
    // with the base.
    u32 size = Mesh_Build(desc, 0).bytes.size();
    void *block = nullptr, *game = nullptr, *race = nullptr, *root = nullptr;
    RunOnGameStack([&] {
        block = Mem_Alloc(size);
        game = Mem_Alloc(sizeof(Game));
        race = Mem_Alloc(sizeof(Race));
        root = Mem_Alloc(sizeof(TrackRoot));
    });
    u32 base = GamePtr<void>::toAddr(block);
    p.block = Mesh_Build(desc, base);
    // Done before planting, so that the game sees the edited bytes and p.block matches them.
    if (edit) edit(&p.block);
    PlantBEBytes(base, p.block.bytes.data(), u32(p.block.bytes.size()));
    for (u32 i = 0; i < sizeof(Game); i += 4) Port_Wr32(static_cast<u8*>(game) + i, 0);
    for (u32 i = 0; i < sizeof(Race); i += 4) Port_Wr32(static_cast<u8*>(race) + i, 0);
    for (u32 i = 0; i < sizeof(TrackRoot); i += 4) Port_Wr32(static_cast<u8*>(root) + i, 0);
    Port_Wr16(static_cast<u8*>(game) + offsetof(Game, kind), 2);  // a race scene
    Port_Wr32(static_cast<u8*>(game) + offsetof(Game, race), GamePtr<void>::toAddr(race));
    Port_Wr32(static_cast<u8*>(race) + offsetof(Race, trackRoot), GamePtr<void>::toAddr(root));
    Port_Wr32(static_cast<u8*>(root) + offsetof(TrackRoot, data), base);
    // Completes the chain from gGame through race and trackRoot to the block, before the check
    // runs. A refused mesh is returned as well, so callers must look at checked.
    Port_Wr32(At(GameAddr::gGame), GamePtr<void>::toAddr(game));
    p.mesh = reinterpret_cast<TrackCollisionMesh*>(block);
    p.size = u32(p.block.bytes.size());
    RunOnGameStack([&] { p.checked = Track_CheckMesh(p.mesh, block, p.size); });
    return p;
}

Car* NewTestCar(void) {
    Car* car = nullptr;
    CarInput* in = nullptr;
    RunOnGameStack([&] {
        car = static_cast<Car*>(Mem_Alloc(sizeof(Car)));
        in = static_cast<CarInput*>(Mem_Alloc(sizeof(CarInput)));
    });
    std::memset(car, 0, sizeof(Car));
    std::memset(in, 0, sizeof(CarInput));
    car->input = in;
    Body& b = car->rb.body;
    b.mass = 1000, b.invMass = 0.001f;
    for (s32 i = 0; i < 3; i++) b.inertiaDiag[i] = 1000, b.invInertiaDiag[i] = 0.001f;
    b.steerC = 5, b.steerK = 10;
    BodyState& s = b.state;
    s.rot[0] = {1, 0, 0}, s.rot[1] = {0, 1, 0}, s.rot[2] = {0, 0, 1};
    // The inertia in world axes is derived from the rows and the diagonal, so it must be computed
    // again whenever the rows change.
    Inertia_RotateDiag(s.rot, b.inertiaDiag, &s.inertia);
    Inertia_RotateDiag(s.rot, b.invInertiaDiag, &s.invInertia);
    car->gripScale = 1, car->brakeStrength = 10, car->coastDrag = 1, car->surfaceResponse = 1;
    car->surfaceResponseInv = 1, car->wheelTurnRate = 1;
    Spline st{};
    st.maxRpm = 6000, st.idleRpm = 900, st.torque0 = 180, st.peakTorque = 300, st.peakRpm = 3500;
    st.gearCount = 6, st.ratios[0] = -3.2f, st.ratios[1] = 3.4f, st.finalDrive = 1.0f;
    // Gears 2 to 5 get 2.9, 2.4, 1.9 and 1.4.
    for (s32 g = 2; g < 6; g++) st.ratios[g] = 3.4f - 0.5f * (g - 1);
    Spline_ComputeCoeffs(&car->engine, &st);
    const f32 pts[4][2] = {{1.2f, -0.8f}, {1.2f, 0.8f}, {-1.2f, -0.8f}, {-1.2f, 0.8f}};
    for (s32 i = 0; i < 4; i++) {
        Wheel& w = car->rb.wheels[i];
        w.radius = 0.35f;
        w.invInertiaDiag[2] = 0.5f;
        w.attach = {pts[i][0], 0, pts[i][1]};
        w.state.pos = {pts[i][0], -0.3f, pts[i][1]};
        w.prev.pos = w.state.pos;
        w.state.rot[0] = {1, 0, 0}, w.state.rot[1] = {0, 1, 0}, w.state.rot[2] = {0, 0, 1};
        w.groundNormal[0] = 0, w.groundNormal[1] = 1, w.groundNormal[2] = 0;
        w.linearGrip = w.peakGrip = 1.25f, w.gripFactor = 1;
        w.springRate = 30000, w.damping = 2000, w.springOffset = 0.3f;
        w.restHeight = -0.2f, w.droop = 0.3f, w.lift = -0.1f;
    }
    return car;
}

void PlantCarStats(u32 kinematicEnabled) {
    std::vector<CartResource> rows;
    EXPECT_EQ(Cart_PutCarStats(TestCartImage(), CartCarStats{}, &rows), 0);
    EXPECT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
    CartVehicleData d = Cart_DefaultVehicleData(36);
    d.kinematicEnabled = kinematicEnabled;
    PlantVehicleData(d);
    RunOnGameStack([] { Res_ComputeSizes(); });
    // The handler and the globals are written after PlantVehicleData, whose copy would overwrite
    // those that lie in its range.
    TypeHandler& h = gTypeHandlers[0];
    Port_Wr16(&h.type, 3);
    Port_Wr8(&h.updatesWhilePaused, 0);
    Port_Wr32(&h.add, CodeAddr<void(ObjList*, void*)>::fromHost(Car_AddToLists).addr);
    Port_Wr32(&h.remove, CodeAddr<s32(ObjList*, void*)>::fromHost(Car_RemoveFromLists).addr);
    Port_Wr32(&h.update, CodeAddr<void(void*)>::fromHost(Car_UpdateWreck).addr);
    Port_Wr32(&h.draw, 0);
    Port_Wr32(&gTypeHandlerCount, 1);
    Port_Wr32(&gRaceSetupGameType, 1);
    Port_Wr32(&gRaceSetupTrack, 5);
    Port_Wr32(&gRaceSetupCup, 1);
    Port_Wr8(&gGameRoot.humanCount, 0);
}

// Needs PlaceMesh to have run for this loop, since gGame and its race come from there.
void LoadCarsOnLoop(s32 n, const PlacedMesh& loop) {
    Race* race = gGame->race;
    race->nodes = GamePtr<TrackNode>::fromAddr(loop.block.base + loop.block.nodesOffset);
    race->nodeInfo = GamePtr<SegmentInfo>::fromAddr(loop.block.base + loop.block.nodeInfoOffset);
    race->nodeCount = 32;
    RunOnGameStack([&] {
        Race_LoadCarResources();
        // Res_Get is called for its effect of adding a car to the race; if the count did not grow,
        // the loop would not end. Ids repeat after 12, so the 13th car uses 31000 again, and the
        // load is forced to get another car from an id already loaded.
        while (race->carCount < n) {
            Res_SetForceLoad();
            Res_Get(31000 + race->carCount % 12);
            Res_ClearForceLoad();
        }
    });
    for (s32 i = 0; i < race->carCount; i++) {
        Car* car = race->cars[i];
        f32 a = 6.2831853f * f32(i) / f32(race->carCount) + 0.05f;
        BodyState& s = car->rb.body.state;
        s.pos = {90 * std::cos(a), 1.0f, 90 * std::sin(a)};
        // Forward along the road (counter-clockwise), up, side = forward x up.
        s.rot[0] = {-std::sin(a), 0, std::cos(a)};
        s.rot[1] = {0, 1, 0};
        s.rot[2] = {-std::cos(a), 0, -std::sin(a)};
        Inertia_RotateDiag(s.rot, car->rb.body.inertiaDiag, &s.inertia);
        Inertia_RotateDiag(s.rot, car->rb.body.invInertiaDiag, &s.invInertia);
        // Same as the new state, so that the jump from the loaded position does not look like
        // motion.
        car->rb.body.prev = s;
        // With 24 cars, car 1 is at 0.262 + 0.05 = 0.312 radians, and 0.312 / 6.283 x 32 = 1.59
        // gives segment 1. The remainder keeps the result below the 32 nodes if an angle passes a
        // full turn.
        car->seg = s32(a / 6.2831853f * 32) % 32;
        car->dir = 1;
    }
}

Race* LoadFullThrottleFieldOnLoop(void) {
    GameMemoryReset();
    GameHeapReset();
    PlantCarStats(0);
    PlacedMesh loop = PlaceMesh(Mesh_Loop());
    // Null tells the caller that the mesh was refused or, further down, that the field does not
    // have exactly 24 cars.
    if (loop.checked != 0) return nullptr;
    LoadCarsOnLoop(24, loop);
    Race* race = gGame->race;
    if (race->carCount != 24) return nullptr;
    for (s32 i = 0; i < race->carCount; i++) {
        CarInput* in = race->cars[i]->input;
        in->accelerate = 1, in->brake = 0;
    }
    return race;
}
