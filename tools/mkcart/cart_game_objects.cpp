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
    // is a world unit, where a car is 4 x 1 x 2): flags taller than wide,
    // bases low pads wider than a car. The bomb is drawn only on its
    // carrier, in the carrier's body frame (the body coefficient, 0.01 on
    // the demo: hundredths of a unit): a box a quarter of the car's length,
    // through its roof and 0.3 above it.
    const Box boxes[] = {
        {kBombSpawnId, kCartBombColour, 50, 80, 50},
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
