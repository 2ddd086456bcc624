// Fixtures of the track-object, prop, trigger and game-type rule tests: a
// race scene with the spawn kinds' and props' type rows and the rules'
// cart constants planted, cars with a box hull placed by hand, a track
// whose object grid is known, and resources served from the test cart.
#pragma once
#include <vector>

#include "game/core/gfxtask.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/trackmesh.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/track_objects.h"

struct Car;
struct TrackCollisionMesh;

// What RulesScene's set-up plants over a reset race scene: the rules'
// constants, the type rows, an empty object list and model slots.
void RulesSceneReset(void);
// RulesScene::boxCar and gridTrack for any race.
Car* RulesBoxCar(Race* race, s32 id, f32 x, f32 z, s32 pad = -1);
// RulesScene::move.
void RulesScene_Move(Car* car, f32 x0, f32 z0, f32 x1, f32 z1);
TrackCollisionMesh* RulesGridTrack(Race* race, u8 w, u8 h, f32 ox, f32 oz, f32 cell);

class RulesScene : public RaceScene {
protected:
    void SetUp() override;
    void TearDown() override;
    // A car (as RaceScene::addCar) with the reference car's box (half
    // extents 2, 0.5, 1), unturned, standing at (x, 0, z) now and at the
    // start of the chunk.
    Car* boxCar(s32 id, f32 x, f32 z, s32 pad = -1);
    // Moves the car: frame-start position (x0, z0), current (x1, z1).
    static void move(Car* car, f32 x0, f32 z0, f32 x1, f32 z1);
    // A flat checked track whose object grid has w x h cells of `cell` from
    // (ox, oz), its cell lists empty. Returns the mesh.
    TrackCollisionMesh* gridTrack(u8 w, u8 h, f32 ox, f32 oz, f32 cell);
    // Resources: rows and bytes from blob offset 0x20000; serve() plants the
    // table (ending it after the last) and computes sizes.
    std::vector<CartResource> rows;
    u32 at = 0x20000;
    // A model resource whose list sets primitive colour rgba and ends; its id.
    s32 putModel(s32 id, u32 rgba = 0xFF0000FF);
    // end: where the table's end row goes (0: after the last resource).
    void serve(u32 end = 0);
    static s32 count(s32 id);
    // The ids of the objects in grid cell c (front first).
    static std::vector<u32> cell(s32 c);
};
