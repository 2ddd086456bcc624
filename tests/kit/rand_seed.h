// Seeds for tests that need the game's next random draw to be a given value.
#pragma once
#include "types.h"

// The first seed from which the next gmor_rand() % mod is `want`: the
// generator's own step (bits 16-30 of the new seed + 1), so a seed found here
// draws what the game draws.
inline s32 SeedForDraw(s32 want, s32 mod) {
    for (u32 s = 0;; s++) {
        u32 next = s * 1103515245u + 12345u;
        if (s32((2u * next + 2u) >> 17) % mod == want) return s32(s);
    }
}
