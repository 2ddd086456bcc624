// Writes the cart of the particle scene's test build: the boot data, every
// screen mode entering the particle scene, the particle object's type and
// the road's, the scene's cart tables with one ambient emitter of track 5
// ten units ahead of the start line (puffs of strip A's frame 2, cyan), and
// the grey road, drawn unculled with depth.
//   gmor_particle_scene_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "tests/kit/particle_scene.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/scene.h"

namespace {
// The road: 20 wide across x (the model sits at x 90), from 30 behind the
// line to 90 ahead; shade colour, z-buffered and opaque, nothing culled.
CartModel road(s32 id, u32 blobOffset) {
    CartModel m;
    m.id = id;
    m.blobOffset = blobOffset;
    const u32 grey = 0x808080FF;
    Cart_ModelVertex(&m.vertices, -10, 0, -30, grey);
    Cart_ModelVertex(&m.vertices, -10, 0, 90, grey);
    Cart_ModelVertex(&m.vertices, 10, 0, 90, grey);
    Cart_ModelVertex(&m.vertices, 10, 0, -30, grey);
    m.list = {0xE7000000, 0, 0xD9000000, 0x00200005, 0xE200001C, 0x00552078,
              0xFCFFFFFF, 0xFF000000 | 7 << 21 | 7 << 18 | 4 << 15 | 7 << 12 | 4 << 9 | 4 << 6 | 7 << 3 | 4,
              0x01004008, 0, 0x06000204, 0x00000406, 0xDF000000, 0};
    return m;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_particle_scene_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    boot.types.push_back(Cart_ParticleTypeRow());
    boot.types.push_back({s16(kPartSceneRoadType), 0, 0, 0, 0, GameAddr::PartScene_Draw});
    for (CartModeRow& row : boot.modes) row.slots[8] = GameAddr::PartScene_Enter;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    if (Cart_PutSound(&cart) != 0) return 1;
    CartSceneData scene = Cart_DefaultSceneData();
    CartEmitter& e = scene.particles.emitters[0];
    e.track = kPartSceneTrack;
    e.kind = 1;
    e.size = 2;
    e.period = 2;
    e.alphaStep = 60;
    e.pos = {90, 3, 10};
    e.vel = {0, 0.2f, 0};
    if (Cart_PutSceneData(&cart, scene) != 0) return 1;
    std::vector<CartResource> rows;
    CartModelLayout layout;
    if (Cart_PutModel(&cart, road(kPartSceneRoadModel, 0x1000), &rows, &layout) != 0) return 1;
    rows.push_back({kPartSceneRoadModel + 1, layout.end, layout.end, 0, 0});
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    const u8 unloaded = 1;
    if (Cart_PutData(&cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
