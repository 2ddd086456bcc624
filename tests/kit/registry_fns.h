// Host functions of the registry's test rows: game code reaches them by their
// N64 code address (GameAddr::TestFn_...) through the slots.
#pragma once
#include "types.h"

// a * 1000 + b: the result shows both arguments arrived in order.
u32 TestFn_Mix(u32 a, u32 b);
// x * n: a float and an integer argument, a float result.
f32 TestFn_Scale(f32 x, s32 n);
