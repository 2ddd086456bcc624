// Small geometric functions on directions and ground-plane positions (x and
// z; y is height) that the race rules, the computer drivers and the vehicle
// code share. Their answers at the degenerate cases are part of their
// contract: callers rely on them.
#pragma once
#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"

GMOR_DECLARE_GLOBAL(f64, kAngleEpsilon);
GMOR_DECLARE_GLOBAL(f64, kAngleScale);

// The angle between a and b in the cart's angle unit; 0 when |a.b| is below
// kAngleEpsilon, so also for perpendicular vectors.
f32 Vec3f_AngleBetween(Vec3f a, Vec3f b);
// -1 when the y of a x b is negative, else +1 (0 counts as +1).
f32 Vec3f_CrossYSign(Vec3f a, Vec3f b);
