// race_flow_e2e_cart OUT: the cart of the race flow's test build: the front
// end (Cart_PutFrontEnd) with the race flow's and the pause's mode rows, the
// race HUD with the race flow's data (Cart_PutHud), the sound, scene,
// vehicle and race data, car types 0-5 with one-colour bodies, circuit 4
// (the ring road) with a field of six and arena 0 with a field of one, each
// with a cut-off far past the runs, and circuits 5-11 for the attract race
// under the title. The race's enter is a test row that logs
// the start steps seen; the enters of the race over, the results, the new
// records, the name entry and the title are test rows that log the mode.
// The save block's arena 0 holds a best score of -1, so that any score the
// player alone makes there is a new record.
#include <vector>

#include "game_addr.h"
#include "src/res.h"
#include "tests/kit/cart_writer.h"
#include "tests/race/race_e2e_parts.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "tools/mkcart/vehicle.h"

namespace {
u32 align(u32 v) { return (v + 0xFFF) & ~0xFFFu; }

int PutCart(Cart* cart) {
    CartBootData boot = Cart_DefaultBootData();
    Cart_FrontEndModes(&boot);
    Cart_RaceFlowModes(&boot);
    boot.modes[28].slots[8] = GameAddr::RaceFlowE2e_ShowGo;
    boot.modes[29].slots[8] = GameAddr::RaceFlowE2e_RaceOver;
    boot.modes[34].slots[8] = GameAddr::RaceFlowE2e_Results;
    boot.modes[37].slots[8] = GameAddr::RaceFlowE2e_NewRecords;
    boot.modes[38].slots[8] = GameAddr::RaceFlowE2e_NameEntry;
    boot.modes[25].slots[8] = GameAddr::RaceFlowE2e_Title;
    race_e2e::AddCarType(&boot);
    int r = Cart_PutBootData(cart, boot);
    r |= Cart_PutSound(cart);
    r |= Cart_PutSceneData(cart, Cart_DefaultSceneData());
    r |= Cart_PutVehicleData(cart, Cart_DefaultVehicleData(36));
    r |= Cart_PutRaceData(cart, CartRaceData());
    r |= Cart_PutHud(cart);
    r |= Cart_PutDataF64(cart, GameAddr::kBgUnitScale, 1.0);
    const u8 unloaded = 1;
    r |= Cart_PutData(cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1);
    // The blob in table order: the front end's resources, then the bodies,
    // the track, the HUD's and the race flow's, the car stats, the music.
    const CartFrontEnd fe;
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
    CartTrackLayout arena;
    r |= Cart_PutTrack(cart, 0, at, &rows, &arena);
    at = align(arena.end);
    // The title after the records runs the attract race on any circuit.
    for (s32 t = 5; t < 12; t++) {
        CartTrackLayout circuit;
        r |= Cart_PutTrack(cart, t, at, &rows, &circuit);
        at = align(circuit.end);
    }
    for (const CartUiResource& res : Cart_HudResources()) {
        r |= Cart_PutResourceBytes(cart, at, res.bytes.data(), u32(res.bytes.size()));
        rows.push_back({res.id, at, at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        at += u32(res.bytes.size());
    }
    rows.push_back({-1, at, at, 0, 0});
    // The car stats after the rest, wherever the front end's resources end
    // (they grow with its screens); only the music lies beyond, at the end.
    stats.blobOffset = align(at);
    stats.fieldSize[4] = 6;
    stats.cutoffSeconds[4] = 600;
    stats.fieldSize[0] = 1;
    stats.cutoffSeconds[0] = 600;
    r |= Cart_PutCarStats(cart, stats, &rows);
    rows.push_back({s32(kCartSoundMusicRes), kResBlobSize - 12, 0, 0, 0});
    r |= Cart_PutFrontEnd(cart, fe, 0x1000, rows);
    // Over the front end's save block: arena 0's best score (track record 0
    // from 0x18, its score at 0x20).
    const u8 noScore[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    r |= Cart_PutData(cart, GameAddr::gSaveBlock + 0x18 + 0x20, noScore, 4);
    return r ? -1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    return CartWriterMain(argc, argv, PutCart, "race_flow_e2e_cart: the race flow does not fit the cart");
}
