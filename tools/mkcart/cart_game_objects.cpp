#include "tools/mkcart/cart_game_objects.h"

#include "game/race/race_start.h"
#include "tools/mkcart/cart_model.h"

int Cart_PutGameObjectModels(Cart* cart, u32* at, u32 limit, std::vector<CartResource>* rows) {
    struct Box {
        s32 id;
        u32 rgba;
        s16 hx, hy, hz;
    };
    // Track objects are drawn at the track objects' scale (1: a model unit
    // is a world unit, where a car is 8 x 2 x 4): a bomb a quarter of a
    // car's length, flags taller than wide, bases low pads wider than a car.
    const Box boxes[] = {
        {kBombSpawnId, kCartBombColour, 1, 1, 1},
        {kFlagSpawnId0, kCartFlagColour[0], 1, 3, 1},
        {kFlagSpawnId1, kCartFlagColour[1], 1, 3, 1},
        {kBaseSpawnId0, kCartBaseColour[0], 5, 1, 5},
        {kBaseSpawnId1, kCartBaseColour[1], 5, 1, 5},
    };
    u32 next = (*at + 0xFFF) & ~0xFFFu;
    for (const Box& b : boxes) {
        CartModelLayout layout;
        if (Cart_PutModel(cart, Cart_BoxModel(b.id, next, b.rgba, b.hx, b.hy, b.hz, true), rows, &layout) != 0)
            return -1;
        next = layout.end;
    }
    if (next > limit) return -1;
    *at = next;
    return 0;
}
