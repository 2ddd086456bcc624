/*
 * Builds a race cart in two steps: first the boot tables and the sound, scene, vehicle, race and
 * HUD data, then a resource blob laid out by the running offset at. The rows that describe the
 * blob gather in one list, passed on to the later writers, so the calls must keep their order.
 * Each writer's result is OR-ed into r, and a nonzero one ends as -1.
 */
#include "tests/bench/game_frame_cart.h"

#include <vector>

#include "game_addr.h"
#include "src/res.h"
#include "tests/race/race_e2e_parts.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/drivers.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/track_objects.h"
#include "tools/mkcart/vehicle.h"

namespace {
// Rounds up to a 4096-byte boundary: 0x1001 becomes 0x2000, while 0x1000 stays as it is.
u32 align(u32 v) { return (v + 0xFFF) & ~0xFFFu; }
}  // namespace

int GameFrame_PutCart(Cart* cart) {
    CartBootData boot = Cart_DefaultBootData();
    Cart_FrontEndModes(&boot);
    Cart_RaceFlowModes(&boot);
    race_e2e::AddCarType(&boot);
    boot.types.push_back({7, 0, 0, GameAddr::ObjRemove_AiDriver, 0, 0});
    for (const CartTypeRow& r : Cart_TrackObjectTypeRows()) boot.types.push_back(r);
    int r = Cart_PutBootData(cart, boot);
    r |= Cart_PutSound(cart);
    r |= Cart_PutSceneData(cart, Cart_DefaultSceneData());
    r |= Cart_PutVehicleData(cart, Cart_DefaultVehicleData(36));
    r |= Cart_PutRaceData(cart, CartRaceData());
    r |= Cart_PutHud(cart);
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    const u8 unloaded = 1;
    r |= Cart_PutData(cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1);
    // The blob in table order: the front end's resources, the bodies, the
    // track, the HUD's, the car stats, the drivers' profiles, the music.
    const CartFrontEnd fe;
    // Only reserves room: Cart_PutFrontEnd writes these bytes last, from the same 0x1000, so the
    // two starts must change together.
    u32 at = 0x1000;
    for (const CartUiResource& res : Cart_FrontEndResources(fe)) at += u32(res.bytes.size());
    std::vector<CartResource> rows;
    at = align(at);
    CartCarStats stats;
    for (s32 t = 0; t < 6; t++) {
        CartModelLayout layout;
        r |= Cart_PutModel(cart, race_e2e::Body(stats.bodyModelIdBase + t, at, race_e2e::kColours[t]), &rows, &layout);
        at = layout.end;
    }
    CartTrackLayout track;
    r |= Cart_PutTrack(cart, 4, align(at), &rows, &track);
    at = align(track.end);
    for (const CartUiResource& res : Cart_HudResources()) {
        r |= Cart_PutResourceBytes(cart, at, res.bytes.data(), u32(res.bytes.size()));
        rows.push_back({res.id, at, at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        at += u32(res.bytes.size());
    }
    rows.push_back({-1, at, at, 0, 0});
    // The car stats begin at a fixed offset, so everything placed so far must end by there. This
    // return leaves a partly written cart.
    if (at > stats.blobOffset) return -1;
    // Index 4 is the track number given to Cart_PutTrack above.
    stats.fieldSize[4] = 12;
    stats.cutoffSeconds[4] = 600;
    r |= Cart_PutCarStats(cart, stats, &rows);
    r |= Cart_PutDrivers(cart, Cart_DefaultDrivers(), &rows);
    rows.push_back({s32(kCartSoundMusicRes), kResBlobSize - 12, 0, 0, 0});
    r |= Cart_PutFrontEnd(cart, fe, 0x1000, rows);
    return r ? -1 : 0;
}
