// What the props' test cart places on circuit 4, for the test that looks
// for it: three spawned objects and two props, each a box of its own colour
// 20 x 20 units across, inside the ring road.
#pragma once
#include "types.h"

struct PropSceneThing {
    const char* what;
    s16 kind;   // the spawn kind, or 31 for a prop
    f32 x, z;
    u32 rgba;
};
inline constexpr PropSceneThing kPropSceneThings[5] = {
    {"static prop", 19, 40, 0, 0xFF8000FFu},
    {"placed object", 23, -40, 0, 0x8000FFFFu},
    {"block", 30, 0, 40, 0x008040FFu},
    {"prop A", 31, 0, -40, 0xFFFFFFFFu},
    {"prop B", 31, -30, 30, 0xFF80C0FFu},
};
