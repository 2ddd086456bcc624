// Writes the cart of the props' test build: the race's test cart (booted by
// GMOR_BOOT into a cup race on circuit 4, seen from above), with the track
// object and prop types, the rules' constants, and on the circuit a spawn
// list of three objects and a prop list of two props (prop_scene_cart.h).
// Mode 26 enters through the props' enter handler (GMOR_PROPS_SHOWN).
//   gmor_prop_scene_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "tests/race/prop_scene_cart.h"
#include "tests/race/race_e2e_parts.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/track_objects.h"

namespace {
constexpr s32 kModelBase = 61000, kPropModelBase = 62100;

int PutObjects(Cart* cart, const CartTrackLayout& track, u32 at, std::vector<CartResource>* rows) {
    std::vector<CartSpawn> spawns;
    std::vector<CartProp> props;
    for (s32 i = 0; i < 5; i++) {
        const PropSceneThing& t = kPropSceneThings[i];
        // 10 world units from the centre to each face: static props and
        // props are drawn at the model's own scale, placed objects at 0.01,
        // blocks at the spawn's 0.1.
        s16 half = t.kind == 23 ? 1000 : t.kind == 30 ? 100 : 10;
        CartModelLayout layout;
        if (Cart_PutModel(cart, Cart_BoxModel(kModelBase + i, at, t.rgba, half, half, half), rows, &layout) != 0)
            return -1;
        at = layout.end;
        if (t.kind == 31) {
            CartPropModel m;
            m.id = kPropModelBase + i;
            m.radius = 10;
            m.modelId = kModelBase + i;
            if (Cart_PutPropModel(cart, &at, rows, m) != 0) return -1;
            props.push_back({m.id, {t.x, 0, t.z}});
        } else {
            spawns.push_back({t.kind, kModelBase + i, {t.x, 0, t.z, 0, 0, 0}});
        }
    }
    return Cart_PutTrackObjects(cart, &at, rows, track, spawns, props);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_prop_scene_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    race_e2e::AddCarType(&boot);
    for (const CartTypeRow& row : Cart_TrackObjectTypeRows()) boot.types.push_back(row);
    boot.modes[26].slots[8] = GameAddr::PropScene_Enter;
    boot.modes[28].slots[7] = GameAddr::RaceE2E_Update;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    if (Cart_PutSound(&cart) != 0) return 1;
    std::vector<CartResource> rows;
    CartTrackLayout track;
    if (race_e2e::PutRace(&cart, 0x1000, 0x20000, &rows, &track) != 0) return 1;
    if (Cart_PutRulesData(&cart, CartRulesData{}) != 0) return 1;
    if (PutObjects(&cart, track, (track.end + 0xFFF) & ~0xFFFu, &rows) != 0) return 1;
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
