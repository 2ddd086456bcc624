/*
 * Stateless vector helpers, mostly on the ground plane (x and z, height ignored), giving angles,
 * sides, distances and crossings.
 */
#include "game/race/geom.h"

#include <cmath>

#include "game/vehicle/prim.h"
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

// Parallel vectors give 1, so the result is never 0.
f32 Vec3f_CrossYSign(Vec3f a, Vec3f b) { return a.z * b.x - a.x * b.z < 0.0f ? -1.0f : 1.0f; }

f32 Vec3f_DistXZ(Vec3f a, Vec3f b) {
    f32 dx = a.x - b.x, dz = a.z - b.z;
    if (dx == 0 && dz == 0) return 1.0f;
    return sqrtf(dx * dx + dz * dz);
}

// Measures how far b lies from the line through p and a: x is the projection of ab onto that line,
// by the cosine rule. With a (0,0), p (4,0), b (1,3), x is 1 and the result 3. Equal p and a make
// pa 1, which avoids a division by zero.
f32 Math_PointLineDist2D(Vec3f p, Vec3f a, Vec3f b) {
    f32 pb = Vec3f_DistXZ(p, b), ab = Vec3f_DistXZ(a, b), pa = Vec3f_DistXZ(p, a);
    f32 x = (ab * ab - pb * pb + pa * pa) / (2 * pa);
    f32 h = ab * ab - x * x;
    return h < 0 ? 0.0f : sqrtf(h);
}

// The same test as the vehicle's collision primitive, on x and z.
u8 Seg_Intersect2D(const Segment2D* a, const Segment2D* b) {
    return Seg2D_Intersects(a->start.x, a->start.z, a->end.x, a->end.z, b->start.x, b->start.z, b->end.x,
                            b->end.z) != 0;
}

u8 Math_SameSign(f32 x, f32 y) { return (x < 0 && y < 0) || (x > 0 && y > 0); }
