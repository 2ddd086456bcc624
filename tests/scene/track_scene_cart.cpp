// Writes the cart of the track scene's test build: the boot data, every
// screen mode entering the track scene, the scene object's type updated by
// it, the scene's, vehicle's and race rules' cart tables, track 5 (the
// synthetic ring road with its display list, scrolled and animated signs)
// and its sky in kTrackSceneSkyRgb.
//   gmor_track_scene_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "tests/kit/track_scene.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/vehicle.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_track_scene_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    boot.types.push_back({s16(kTrackSceneType), 0, GameAddr::ObjAdd_Update, 0, GameAddr::TrackScene_Update, 0});
    for (CartModeRow& row : boot.modes) row.slots[8] = GameAddr::TrackScene_Enter;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    if (Cart_PutSound(&cart) != 0) return 1;
    CartSceneData scene = Cart_DefaultSceneData();
    if (Cart_PutSceneData(&cart, scene) != 0) return 1;
    if (Cart_PutVehicleData(&cart, Cart_DefaultVehicleData(36)) != 0) return 1;
    if (Cart_PutRaceData(&cart, CartRaceData{}) != 0) return 1;
    std::vector<CartResource> rows;
    CartTrackLayout track;
    if (Cart_PutTrack(&cart, kTrackSceneTrack, 0x1000, &rows, &track) != 0) return 1;
    u32 end = 0;
    const CartSky sky = Cart_FlatSky(scene.skyIds[kTrackSceneTrack], kTrackSceneSkyTextures, kTrackSceneSkyRgb);
    if (Cart_PutSkies(&cart, {sky}, track.end, &rows, &end) != 0) return 1;
    rows.push_back({9999, end, end, 0, 0});
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    const u8 unloaded = 1;
    if (Cart_PutData(&cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
