// Fixtures of the vehicle tests: the vehicle's cart constants planted where
// the cart puts them, and synthetic collision meshes placed in the game
// heap as the running race's track.
#pragma once
#include "game/vehicle/trackmesh.h"
#include "tests/kit/game_memory.h"
#include "tools/mkcart/mesh.h"
#include "tools/mkcart/vehicle.h"

// Writes the vehicle data into the test cart and copies the data segment
// into RAM (big-endian) with the math tables; the hull is looked at anew.
void PlantVehicleData(const CartVehicleData& data);

struct PlacedMesh {
    TrackCollisionMesh* mesh;
    u32 size;
    s32 checked;   // Track_CheckMesh's answer
    MeshBlock block;
};

// Builds the mesh for a heap address, plants it big-endian there, makes it
// the track of a race the game record names and checks it. edit (when
// given) changes the console-order bytes before they are planted.
PlacedMesh PlaceMesh(const MeshDesc& desc, void (*edit)(MeshBlock*) = nullptr);

// GameHeap with the default vehicle data (hull stride 36).
class VehicleData : public GameHeap {
protected:
    void SetUp() override {
        GameHeap::SetUp();
        PlantVehicleData(Cart_DefaultVehicleData(36));
    }
};

struct Car;
// A car of mass 1000 in the game heap with its input: identity rows at the
// origin, unit inertia x 1000, four wheels of radius 0.35 touching flat
// ground on springs that carry it at ride height -0.4, a fitted engine (6000 rpm limit) and the steering law c = 5, k = 10.
Car* NewTestCar(void);

// The cart's reference car as the stats of every car type, its tables and
// the race's car handlers in the type table, planted with the vehicle data
// (kinematic driving as given).
void PlantCarStats(u32 kinematicEnabled = 1);
// Loads n cars (at most 24) into the placed race: the field of the track,
// then force-loaded extras; every car at rest on the loop's road, spread
// evenly, driving along it, computer-driven with the given inputs.
struct CarInput;
void LoadCarsOnLoop(s32 n, const PlacedMesh& loop);
// The benchmarks' full race: fresh game memory and heap, the car stats with
// kinematic driving off, the loop placed, 24 cars loaded on it and every one
// at full throttle. The race, or null when the loop or the field fails.
struct Race;
Race* LoadFullThrottleFieldOnLoop(void);
