// The race's parts of the test builds' carts: the car type (the life
// cycle's handlers, drawn by the test kit's race draw handler), the sound,
// scene, vehicle and race data, the reference car types 0-5 with bodies of
// distinct colours, and circuit 4 (the ring road) with a field of six and a
// cut-off of 8 s. The race's own cart and the carts that reach a race
// through other screens share them.
#pragma once
#include <vector>

#include "game_addr.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/vehicle.h"

namespace race_e2e {

// The body colours of car types 0-5, which the tests look for.
inline constexpr u32 kColours[6] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF};

// A car's body: a box of 4 x 2.4 x 4 units at a car's model scale (0.01),
// one colour, drawn unculled and without depth.
inline CartModel Body(s32 id, u32 blobOffset, u32 rgba) { return Cart_BoxModel(id, blobOffset, rgba, 200, 120, 200); }

// The car type's row (type 3) in the boot data.
inline void AddCarType(CartBootData* boot) {
    boot->types.push_back({3, 0, GameAddr::Car_AddToLists, GameAddr::Car_RemoveFromLists, GameAddr::Car_UpdateWreck,
                           GameAddr::RaceE2E_DrawCar});
}

// The scene, vehicle and race data, the six bodies from blob offset
// bodiesAt on, circuit 4 from trackAt on and the car stats, their rows
// appended. 0, or -1 when something does not fit (the bodies must end
// before trackAt, the track before the stats).
inline int PutRace(Cart* cart, u32 bodiesAt, u32 trackAt, std::vector<CartResource>* rows,
                   CartTrackLayout* track = nullptr) {
    if (Cart_PutSceneData(cart, Cart_DefaultSceneData()) != 0) return -1;
    if (Cart_PutVehicleData(cart, Cart_DefaultVehicleData(36)) != 0) return -1;
    if (Cart_PutRaceData(cart, CartRaceData()) != 0) return -1;
    CartCarStats stats;
    u32 at = bodiesAt;
    for (s32 t = 0; t < 6; t++) {
        CartModelLayout layout;
        if (Cart_PutModel(cart, Body(stats.bodyModelIdBase + t, at, kColours[t]), rows, &layout) != 0) return -1;
        at = layout.end;
    }
    CartTrackLayout L;
    if (at > trackAt || Cart_PutTrack(cart, 4, trackAt, rows, &L) != 0) return -1;
    if (L.end > stats.blobOffset) return -1;
    if (track) *track = L;
    stats.fieldSize[4] = 6;
    stats.cutoffSeconds[4] = 8;
    if (Cart_PutCarStats(cart, stats, rows) != 0) return -1;
    // The animated frames stand unloaded, as the game data starts.
    const u8 unloaded = 1;
    return Cart_PutData(cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1) == 0 ? 0 : -1;
}

}  // namespace race_e2e
