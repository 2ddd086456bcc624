// Writes the cart of the effects scene's test build: the boot data, every
// screen mode entering the effects scene, the scene object's type (updated by
// it) and the car's (drawn by the car drawing), the scene's, vehicle's and
// race rules' cart tables, the ring road as tracks 5, 10 (where it rains) and
// 11 (lit by headlights, its road and walls in dark colours), a sky for each,
// the two flares of the scene (the sun ahead, the sun behind), the red box of
// the car's body and the dark box of its wheels.
//   gmor_effects_scene_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "src/res.h"
#include "tests/kit/effects_scene.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/vehicle.h"

namespace {
enum : u32 {
    kSkyRgb = 0x4090E0,
    kNightSkyRgb = 0x101830,
    kNightRoadRgb = 0x202020,
    kNightWallRgb = 0x281810,
};
// Track t's sky textures from kSkyTextures + 10 t on.
constexpr s32 kSkyTextures = 45100;

// A box of 2 x 1.2 x 2 units at the scale 0.05 (the car's body), or of
// 0.8 x 0.48 x 0.8 at 0.02 (a wheel), z-buffered so that the road's decals
// lie under it.
CartModel box(s32 id, u32 blobOffset, u32 rgba) { return Cart_BoxModel(id, blobOffset, rgba, 20, 12, 20, true); }

// Track 11 at night: the list's road and wall vertices in dark colours (the
// signs keep theirs), so that only the headlight brightens the road.
void darken(Cart* cart, const CartTrackLayout& t) {
    u32 at = kResBlobRom + t.dlOffset + 24 + u32(t.dlCommands) * 8;
    for (s32 v = 0; v < t.dlVertices; v++, at += 16) {
        u8* c = &cart->bytes[at + 12];
        u32 rgb = u32(c[0]) << 16 | u32(c[1]) << 8 | c[2];
        u32 to = rgb == kCartTrackRoadRgb ? kNightRoadRgb : rgb == kCartTrackWallRgb ? kNightWallRgb : rgb;
        c[0] = u8(to >> 16), c[1] = u8(to >> 8), c[2] = u8(to);
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_effects_scene_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    boot.types.push_back({s16(kEffSceneType), 0, GameAddr::ObjAdd_Update, 0, GameAddr::EffScene_Update, 0});
    boot.types.push_back({s16(kEffSceneCarType), 0, 0, 0, 0, GameAddr::Car_Draw});
    for (CartModeRow& row : boot.modes) row.slots[8] = GameAddr::EffScene_Enter;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    if (Cart_PutSound(&cart) != 0) return 1;
    CartSceneData scene = Cart_DefaultSceneData();
    if (Cart_PutSceneData(&cart, scene) != 0) return 1;
    if (Cart_PutVehicleData(&cart, Cart_DefaultVehicleData(36)) != 0) return 1;
    if (Cart_PutRaceData(&cart, CartRaceData{}) != 0) return 1;
    std::vector<CartResource> rows;
    u32 at = 0x1000;
    CartModelLayout body, wheel;
    if (Cart_PutModel(&cart, box(kEffSceneBodyModel, at, 0xFF0000FF), &rows, &body) != 0) return 1;
    if (Cart_PutModel(&cart, box(kEffSceneWheelModel, body.end, 0x505050FF), &rows, &wheel) != 0) return 1;
    at = wheel.end;
    for (s32 track : {5, 10, 11}) {
        CartTrackLayout t;
        if (Cart_PutTrack(&cart, track, at, &rows, &t) != 0) return 1;
        if (track == 11) darken(&cart, t);
        // Each track's sky of its own textures.
        const u32 rgb = track == 11 ? kNightSkyRgb : kSkyRgb;
        const CartSky sky = Cart_FlatSky(scene.skyIds[track], kSkyTextures + 10 * track, rgb);
        if (Cart_PutSkies(&cart, {sky}, t.end, &rows, &at) != 0) return 1;
    }
    // The camera looks along +z from (90, 6, -14): the sun low over the road
    // far ahead, or as far behind.
    CartFlare ahead;
    ahead.flareId = kEffSceneFlareAhead, ahead.infoId = kEffSceneFlareAhead + 1;
    ahead.imageId = kEffSceneFlareAhead + 2;
    ahead.sun = {90.0f, 40.0f, 1000.0f};
    CartFlare behind = ahead;
    behind.flareId = kEffSceneFlareBehind, behind.infoId = kEffSceneFlareBehind + 1;
    behind.imageId = kEffSceneFlareBehind + 2;
    behind.sun = {90.0f, 40.0f, -1000.0f};
    if (Cart_PutFlare(&cart, at, ahead, &rows) != 0) return 1;
    // Its closing row gives way to the next flare's first.
    at = (rows.back().offset + 63) & ~63u;
    rows.pop_back();
    if (Cart_PutFlare(&cart, at, behind, &rows) != 0) return 1;
    // The closing row under an id no mode loads (the modes' UI file 0 would
    // otherwise be this row, as large as the rest of the blob).
    rows.back().id = 9999;
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    const u8 unloaded = 1;
    if (Cart_PutData(&cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
