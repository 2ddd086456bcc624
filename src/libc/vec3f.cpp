/*
 * Does 3-vector arithmetic, rotations and angle measurement in single precision, handing results
 * back mostly through the out pointer. The angle routines take sines and cosines from gmor_sinf
 * and gmor_cosf. Math_Atan2 instead searches a tangent table shared through gAtanTable, which its
 * first call fills and gAtanTableReady then marks as done. Vec3f_HeadingAngleXZ combines the
 * length and dot routines with gmor_acos to turn a direction into a stereo position.
 */
#include "src/libc/vec3f.h"

#include <cmath>

#include "src/libc/convert.h"
#include "src/libc/gmor_math.h"
#include "src/libultra/gu.h"

void Vec3f_Set(Vec3f* out, f32 x, f32 y, f32 z) {
    out->x = x;
    out->y = y;
    out->z = z;
}

void Vec3f_Copy(Vec3f* out, const Vec3f* v) {
    out->x = v->x;
    out->y = v->y;
    out->z = v->z;
}

void Vec3f_Add(Vec3f* out, const Vec3f* a, const Vec3f* b) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
}

void Vec3f_Sub(Vec3f* out, const Vec3f* a, const Vec3f* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
}

void Vec3f_Scale(Vec3f* out, const Vec3f* v, f32 s) {
    out->x = s * v->x;
    out->y = s * v->y;
    out->z = s * v->z;
}

void Vec3f_Dot(f32* out, const Vec3f* a, const Vec3f* b) {
    *out = a->x * b->x + a->y * b->y + a->z * b->z;
}

// With out == a the y and z terms read the x (and y) already written: the
// console's in-place behaviour, kept because callers depend on it.
void Vec3f_Cross(Vec3f* out, const Vec3f* a, const Vec3f* b) {
    out->x = a->y * b->z - a->z * b->y;
    out->y = a->z * b->x - a->x * b->z;
    out->z = a->x * b->y - a->y * b->x;
}

void Vec3f_Length(f32* out, const Vec3f* v) {
    f32 sq = v->x * v->x + v->y * v->y + v->z * v->z;
    *out = sq == 0.0f ? 0.0f : std::sqrt(sq);
}

void Vec3f_Normalize(Vec3f* out, const Vec3f* v) {
    f32 sq = v->x * v->x + v->y * v->y + v->z * v->z;
    // Only lengths above the threshold reach the division below.
    if (static_cast<f64>(sq) <= kVecNormalizeEps) {
        out->x = 0.0f;
        out->y = 0.0f;
        out->z = 0.0f;
        return;
    }
    f32 inv = 1.0f / std::sqrt(sq);
    out->x = v->x * inv;
    out->y = v->y * inv;
    out->z = v->z * inv;
}

void Vec3f_SetLength(Vec3f* out, const Vec3f* v, f32 len) {
    f32 cur;
    Vec3f_Length(&cur, v);
    if (cur == 0.0f) return;
    f32 f = len / cur;
    out->x = v->x * f;
    out->y = v->y * f;
    out->z = v->z * f;
}

void Vec3f_CosAngle(f32* out, const Vec3f* a, const Vec3f* b) {
    f32 dot, la, lb;
    Vec3f_Dot(&dot, a, b);
    Vec3f_Length(&la, a);
    Vec3f_Length(&lb, b);
    *out = dot / (la * lb);
}

f32 Vec3f_DistSq(const Vec3f* a, const Vec3f* b) {
    f32 dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return dx * dx + dy * dy + dz * dz;
}

void Vec3f_FromAngleXY(Vec3f* out, f32 t) {
    out->x = gmor_cosf(t);
    out->y = gmor_sinf(t);
    out->z = 0.0f;
}

// z is negated so that the angle turns the same way as Vec3f_RotateY: a quarter turn takes +x to
// -z.
void Vec3f_FromAngleXZ(Vec3f* out, f32 t) {
    out->x = gmor_cosf(t);
    out->y = 0.0f;
    out->z = -gmor_sinf(t);
}

// The length covers all three components, z included, and is taken before out is written, so out
// may be v itself.
void Vec3f_FromAngleXYScaled(Vec3f* out, const Vec3f* v, f32 t) {
    f32 len;
    Vec3f_Length(&len, v);
    out->x = len * gmor_cosf(t);
    out->y = len * gmor_sinf(t);
    out->z = 0.0f;
}

void Vec3f_AngleXY(f32* out, const Vec3f* v) { *out = Math_Atan2(v->y, v->x); }

// A quarter turn takes +y to +z. out must differ from v for a true rotation, because z reads v->y
// after out->y is written; Vec3f_RotateY and Vec3f_RotateZ have the same dependence.
void Vec3f_RotateX(Vec3f* out, const Vec3f* v, f32 t) {
    f32 c = gmor_cosf(t), s = gmor_sinf(t);
    out->x = v->x;
    out->y = c * v->y - s * v->z;
    out->z = s * v->y + c * v->z;
}

void Vec3f_RotateY(Vec3f* out, const Vec3f* v, f32 t) {
    f32 c = gmor_cosf(t), s = gmor_sinf(t);
    out->x = c * v->x + s * v->z;
    out->y = v->y;
    out->z = c * v->z - s * v->x;
}

void Vec3f_RotateZ(Vec3f* out, const Vec3f* v, f32 t) {
    f32 c = gmor_cosf(t), s = gmor_sinf(t);
    out->x = c * v->x - s * v->y;
    out->y = s * v->x + c * v->y;
    out->z = v->z;
}

void Vec3f_RotateZ2(Vec3f* out, const Vec3f* v, f32 t) { Vec3f_RotateZ(out, v, t); }

s32 Vec3f_HeadingAngleXZ(const Vec3f* a, const Vec3f* b, const Vec3f* c) {
    Vec3f h = {b->x, 0.0f, b->z};
    Vec3f d = {c->x - a->x, 0.0f, c->z - a->z};
    f32 dl, hl, dot;
    Vec3f_Length(&dl, &d);
    // Too close for a meaningful direction, so the centre is returned; this also keeps dl from
    // being zero in the division below. The heading needs a non-zero XZ part for the same reason.
    if (dl <= 0.2f) return 128;
    Vec3f_Length(&hl, &h);
    Vec3f_Dot(&dot, &h, &d);
    // Rounding can push the cosine slightly past 1 or -1. gmor_acos then returns 0, and 0 degrees
    // gives 128 just as 180 would.
    f64 m = gmor_acos(dot / (dl * hl)) * 57.29577957855229;
    f32 side = h.z * d.x - h.x * d.z;
    f64 deg;
    // Folds back onto front, so only the sideways part counts. With heading +z, a target towards
    // +x has m = 90 and gives 0, one towards -x gives 180 degrees, or 256. At 45 and at 135
    // degrees on the +x side the result is the same 45 degrees, or 64.
    if (side >= 0.0f) deg = m <= 90.0 ? 90.0 - m : m - 90.0;
    else deg = m <= 90.0 ? 90.0 + m : 270.0 - m;
    return Math_TruncS32(deg * 1.4222222222222223);
}

namespace {
// Stores tangents, not angles: entry i is tan(i * kAtanStep), rising from 0 to just under 1, so
// finding a ratio's index gives its angle.
void buildAtanTable(void) {
    for (int i = 0; i < 1024; i++) {
        f32 t = static_cast<f32>(i * kAtanStep);
        gAtanTable[i] = gmor_sinf(t) / gmor_cosf(t);
    }
    gAtanTableReady = 1;
}

// Index of the table entry nearest below r by bisection (at most eleven probes).
s32 atanIndex(f32 r) {
    s32 lo = 0, hi = 1023;
    for (;;) {
        s32 mid = (lo + hi) / 2;
        f32 t = gAtanTable[mid];
        if (r > t) lo = mid + 1;
        else if (r < t) hi = mid - 1;
        else return mid;
        // The last candidate is returned without being probed, so its tangent may lie just above
        // or just below r. The index stays within 0 to 1023.
        if (lo >= hi) return lo;
    }
}
}  // namespace

f32 Math_Atan2(f32 y, f32 x) {
    constexpr f64 P = 3.14159265, H = 1.570796325;
    if (!gAtanTableReady) buildAtanTable();
    if (x == 0.0f) return y > 0.0f ? 1.57079637f : -1.57079637f;
    if (y == 0.0f) return x > 0.0f ? 0.0f : 3.14159274f;
    // Each branch divides the smaller magnitude by the larger, since the table covers only ratios
    // up to about 1, then adds or subtracts the angle from the nearest axis. For y = 1, x = -2 the
    // ratio 0.5 gives about 0.464, and pi - 0.464 = 2.678.
    if (y > 0.0f) {
        if (x > 0.0f) {
            if (y < x) return static_cast<f32>(atanIndex(y / x) * kAtanStep);
            return static_cast<f32>(H - atanIndex(x / y) * kAtanStep);
        }
        if (y < -x) return static_cast<f32>(P - atanIndex(-y / x) * kAtanStep);
        return static_cast<f32>(H + atanIndex(-x / y) * kAtanStep);
    }
    if (x < 0.0f) {
        if (x < y) return static_cast<f32>(atanIndex(y / x) * kAtanStep - P);
        return static_cast<f32>(-H - atanIndex(x / y) * kAtanStep);
    }
    if (x > -y) return static_cast<f32>(-(atanIndex(-y / x) * kAtanStep));
    return static_cast<f32>(atanIndex(-x / y) * kAtanStep - H);
}
