/*
 * Plain arithmetic without state, so equal arguments give equal results.
 */
#include "tests/kit/registry_fns.h"

u32 TestFn_Mix(u32 a, u32 b) { return a * 1000 + b; }
f32 TestFn_Scale(f32 x, s32 n) { return x * f32(n); }
