// Writes the cart of the race's test build: the boot data with the car type
// (the life cycle's handlers, drawn by the test kit's race draw handler) and
// modes 26 and 28 handled by the kit's race scene, the sound, scene, vehicle
// and race data, the reference car types 0-5 with bodies of distinct
// colours, and circuit 4 (the ring road) with a field of six and a cut-off
// of 8 s.
//   gmor_race_e2e_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/vehicle.h"

namespace {
// The body colours of car types 0-5, which the test looks for.
const u32 kColours[6] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF};

void vertex(std::vector<u8>* out, s16 x, s16 y, s16 z, u32 rgba) {
    const s16 v[6] = {x, y, z, 0, 0, 0};
    for (s16 w : v) out->push_back(u8(u16(w) >> 8)), out->push_back(u8(w));
    for (int i = 3; i >= 0; i--) out->push_back(u8(rgba >> (8 * i)));
}

// A box of 4 x 2.4 x 4 units at the car's model scale (0.01), one colour,
// drawn unculled and without depth.
CartModel body(s32 id, u32 blobOffset, u32 rgba) {
    CartModel m;
    m.id = id;
    m.blobOffset = blobOffset;
    for (s32 i = 0; i < 8; i++) vertex(&m.vertices, i & 1 ? 200 : -200, i & 2 ? 120 : -120, i & 4 ? 200 : -200, rgba);
    std::vector<u32>& l = m.list;
    l = {0xE7000000, 0, 0xD9000000, 0x00200004, 0xE200001C, 0x00000000,
         0xFCFFFFFF, 0xFF000000 | 7 << 21 | 7 << 18 | 4 << 15 | 7 << 12 | 4 << 9 | 4 << 6 | 7 << 3 | 4};
    l.insert(l.end(), {0x01008010, 0});
    const u8 faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        l.insert(l.end(), {0x06000000u | u32(f[0] * 2) << 16 | u32(f[1] * 2) << 8 | u32(f[2] * 2),
                           u32(f[0] * 2) << 16 | u32(f[2] * 2) << 8 | u32(f[3] * 2)});
    l.insert(l.end(), {0xDF000000, 0});
    return m;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_race_e2e_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    boot.types.push_back({3, 0, GameAddr::Car_AddToLists, GameAddr::Car_RemoveFromLists, GameAddr::Car_UpdateWreck,
                          GameAddr::RaceE2E_DrawCar});
    boot.modes[26].slots[8] = GameAddr::RaceE2E_Enter;
    boot.modes[28].slots[7] = GameAddr::RaceE2E_Update;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    if (Cart_PutSound(&cart) != 0) return 1;
    if (Cart_PutSceneData(&cart, Cart_DefaultSceneData()) != 0) return 1;
    if (Cart_PutVehicleData(&cart, Cart_DefaultVehicleData(36)) != 0) return 1;
    if (Cart_PutRaceData(&cart, CartRaceData()) != 0) return 1;
    std::vector<CartResource> rows;
    CartCarStats stats;
    u32 at = 0x1000;
    for (s32 t = 0; t < 6; t++) {
        CartModelLayout layout;
        if (Cart_PutModel(&cart, body(stats.bodyModelIdBase + t, at, kColours[t]), &rows, &layout) != 0) return 1;
        at = layout.end;
    }
    CartTrackLayout track;
    if (Cart_PutTrack(&cart, 4, 0x20000, &rows, &track) != 0) return 1;
    stats.fieldSize[4] = 6;
    stats.cutoffSeconds[4] = 8;
    if (Cart_PutCarStats(&cart, stats, &rows) != 0) return 1;
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    const u8 unloaded = 1;
    if (Cart_PutData(&cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
