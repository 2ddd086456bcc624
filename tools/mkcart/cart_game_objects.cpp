#include "tools/mkcart/cart_game_objects.h"

#include "game/race/race_start.h"
#include "tools/mkcart/cart_model.h"

int Cart_PutGameObjectModels(Cart* cart, u32* at, u32 limit, std::vector<CartResource>* rows) {
    struct Box {
        s32 id;
        u32 rgba;
        s16 hx, hy, hz;
    };
    // All in hundredths of a unit. A flag is drawn at twice a scale: at its
    // base the track objects' scale (kTrackObjectScale), on its carrier the
    // carrier's body coefficient; the demo gives both 0.01, so that the flag
    // a car picks up stays the flag it was: 2 x 6 x 2 units each side of its
    // middle, taller than a car is long. The bases, at the track objects'
    // scale, are low pads wider than a car (4 x 1 x 2). The bomb is drawn
    // only on its carrier, in the body's frame: a box a quarter of the car's
    // length, through its roof and 0.8 above it, where the chase views that
    // show the car show it (at 0.3 above the roof it showed a few pixels).
    const Box boxes[] = {
        {kBombSpawnId, kCartBombColour, 50, 130, 50},
        {kFlagSpawnId0, kCartFlagColour[0], 100, 300, 100},
        {kFlagSpawnId1, kCartFlagColour[1], 100, 300, 100},
        {kBaseSpawnId0, kCartBaseColour[0], 500, 100, 500},
        {kBaseSpawnId1, kCartBaseColour[1], 500, 100, 500},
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
