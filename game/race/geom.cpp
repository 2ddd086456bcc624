#include "game/race/geom.h"

#include <cmath>

#include "src/libc/gmor_math.h"

f32 Vec3f_AngleBetween(Vec3f a, Vec3f b) {
    f32 d = a.x * b.x + a.y * b.y + a.z * b.z;
    if (std::fabs(f64(d)) < kAngleEpsilon) return 0.0f;
    f32 aa = a.x * a.x + a.y * a.y + a.z * a.z;
    f32 bb = b.x * b.x + b.y * b.y + b.z * b.z;
    f64 c = f64(d) / std::sqrt(f64(aa) * f64(bb));
    // Rounding can put the cosine of (anti)parallel vectors just past 1.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return f32(gmor_acos(c) * kAngleScale);
}

f32 Vec3f_CrossYSign(Vec3f a, Vec3f b) { return a.z * b.x - a.x * b.z < 0.0f ? -1.0f : 1.0f; }
