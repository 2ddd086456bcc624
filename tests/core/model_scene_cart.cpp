// Writes the cart of the model scene's test build: the boot data, every
// screen mode entering the model scene, an object type drawn by it, and the
// model it loads: a shaded red left half and a blue textured right half,
// 150 x 84 units facing +z, back faces culled.
//   gmor_model_scene_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "tests/kit/model_scene.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"

namespace {
void vertex(std::vector<u8>* out, s16 x, s16 y, s16 s, s16 t, u32 rgba) {
    const s16 v[6] = {x, y, 0, 0, s, t};
    for (s16 w : v) out->push_back(u8(u16(w) >> 8)), out->push_back(u8(w));
    for (int i = 3; i >= 0; i--) out->push_back(u8(rgba >> (8 * i)));
}
// The combine words for (0 - 0) * 0 + d in colour and alpha, both cycles.
void combine(std::vector<u32>* l, u32 d, u32 alphaD) {
    l->push_back(0xFCFFFFFF);
    l->push_back(0xFF000000 | 7 << 21 | 7 << 18 | d << 15 | 7 << 12 | alphaD << 9 | d << 6 | 7 << 3 | alphaD);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_model_scene_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    boot.types.push_back({s16(kModelSceneType), 0, 0, 0, 0, GameAddr::ModelScene_Draw});
    for (CartModeRow& row : boot.modes) row.slots[8] = GameAddr::ModelScene_Enter;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    // The sound driver starts at every boot: the cart carries its banks and
    // tables as every cart does (the scene's resource table replaces the
    // music row it writes).
    if (Cart_PutSound(&cart) != 0) return 1;

    CartModel m;
    m.id = kModelSceneModel;
    m.blobOffset = 0x1000;
    const u32 red = 0xFF0000FF, white = 0xFFFFFFFF;
    vertex(&m.vertices, -75, -42, 0, 0, red);
    vertex(&m.vertices, 0, -42, 0, 0, red);
    vertex(&m.vertices, 0, 42, 0, 0, red);
    vertex(&m.vertices, -75, 42, 0, 0, red);
    vertex(&m.vertices, 0, -42, 0, 128, white);
    vertex(&m.vertices, 75, -42, 128, 128, white);
    vertex(&m.vertices, 75, 42, 128, 0, white);
    vertex(&m.vertices, 0, 42, 0, 0, white);
    std::vector<u32>& l = m.list;
    l = {0xE7000000, 0,           // pipe sync
         0xD9000000, 0x00200404,  // smooth shading, back faces culled
         0xE200001C, 0x00000000}; // opaque, no depth
    combine(&l, 4, 4);            // shade
    l.insert(l.end(), {0x01004008, 0, 0x06000204, 0x00000406,  // the red quad
                       0xFD100000, u32(kModelSceneTexture),    // 4 x 4 RGBA16 texels
                       0xF5100000, 0x07000000, 0xE6000000, 0, 0xF3000000, 0x0700F800, 0xE7000000, 0,
                       0xF5100200, 0x00000000, 0xF2000000, 0x0000C00C, 0xD7000002, 0xFFFFFFFF});
    combine(&l, 1, 6);  // texel 0, opaque
    l.insert(l.end(), {0x01004008, 64, 0x06000204, 0x00000406, 0xD7000000, 0, 0xDF000000, 0});
    m.pairs = {{u32(kModelSceneTexture), u32(kModelSceneTexture)}};
    std::vector<u8> blue;
    for (int i = 0; i < 16; i++) blue.push_back(0x00), blue.push_back(0x3F);
    m.textures = {{kModelSceneTexture, 0x800, blue}};
    std::vector<CartResource> rows;
    CartModelLayout layout;
    if (Cart_PutModel(&cart, m, &rows, &layout) != 0) return 1;
    rows.push_back({kModelSceneModel + 1, layout.end, layout.end, 0, 0});
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    // The animated frames stand unloaded, as the game data starts.
    const u8 unloaded = 1;
    if (Cart_PutData(&cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
