// Writes the cart of the camera scene's test build: the boot data, every
// screen mode entering the camera scene, the car object type drawn by it,
// the scene's and the vehicle's cart tables, two car bodies (boxes of
// 2 x 1.2 x 2 units at the scene's scale, red and blue) and the arena's
// white wall, and a dark grey box for wheels, all drawn unculled.
//   gmor_scene_cart OUTPUT
#include <cstdio>

#include "game_addr.h"
#include "tests/kit/camera_scene.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/vehicle.h"

namespace {
// The header of every model: sync, smooth shading with nothing culled,
// opaque without depth, shade colour.
void head(std::vector<u32>* l) {
    *l = {0xE7000000, 0, 0xD9000000, 0x00200004, 0xE200001C, 0x00000000,
          0xFCFFFFFF, 0xFF000000 | 7 << 21 | 7 << 18 | 4 << 15 | 7 << 12 | 4 << 9 | 4 << 6 | 7 << 3 | 4};
}

// The arena's wall across x = 32 (64 long, 8 high), white, seen from both sides.
CartModel wall(s32 id, u32 blobOffset) {
    CartModel m;
    m.id = id;
    m.blobOffset = blobOffset;
    const u32 white = 0xFFFFFFFF;
    Cart_ModelVertex(&m.vertices, 0, 0, -32, white);
    Cart_ModelVertex(&m.vertices, 0, 8, -32, white);
    Cart_ModelVertex(&m.vertices, 0, 8, 32, white);
    Cart_ModelVertex(&m.vertices, 0, 0, 32, white);
    head(&m.list);
    m.list.insert(m.list.end(), {0x01004008, 0, 0x06000204, 0x00000406, 0xDF000000, 0});
    return m;
}


// A box of 40 x 24 x 40 model units, drawn without depth.
CartModel box(s32 id, u32 blobOffset, u32 rgba) { return Cart_BoxModel(id, blobOffset, rgba, 20, 12, 20); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gmor_scene_cart OUTPUT\n");
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    CartBootData boot = Cart_DefaultBootData();
    boot.types.push_back({s16(kCamSceneCarType), 0, 0, 0, 0, GameAddr::CamScene_Draw});
    for (CartModeRow& row : boot.modes) row.slots[8] = GameAddr::CamScene_Enter;
    if (Cart_PutBootData(&cart, boot) != 0) return 1;
    if (Cart_PutSound(&cart) != 0) return 1;
    if (Cart_PutSceneData(&cart, Cart_DefaultSceneData()) != 0) return 1;
    if (Cart_PutVehicleData(&cart, Cart_DefaultVehicleData(36)) != 0) return 1;
    std::vector<CartResource> rows;
    CartModelLayout red, blue, white;
    if (Cart_PutModel(&cart, box(kCamSceneRedModel, 0x1000, 0xFF0000FF), &rows, &red) != 0) return 1;
    if (Cart_PutModel(&cart, box(kCamSceneBlueModel, red.end, 0x0000FFFF), &rows, &blue) != 0) return 1;
    if (Cart_PutModel(&cart, wall(kCamSceneWallModel, blue.end), &rows, &white) != 0) return 1;
    CartModelLayout wheel;
    if (Cart_PutModel(&cart, box(kCamSceneWheelModel, white.end, 0x505050FF), &rows, &wheel) != 0) return 1;
    rows.push_back({kCamSceneWheelModel + 1, wheel.end, wheel.end, 0, 0});
    if (Cart_PutResources(&cart, rows.data(), u32(rows.size())) != 0) return 1;
    const u8 unloaded = 1;
    if (Cart_PutData(&cart, GameAddr::gTexAnimFramesUnloaded, &unloaded, 1) != 0) return 1;
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
