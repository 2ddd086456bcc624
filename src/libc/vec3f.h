// The game's single-precision 3-vector routines (y up, XZ the ground plane)
// and its table-driven arc tangent. Outputs are written x, y, z in turn,
// each from the values current at that moment: when an output aliases an
// input, later components see those already written (the contact solver
// relies on it).
#pragma once
#include "game_addr.h"
#include "types.h"

struct Vec3f {
    f32 x, y, z;
};
static_assert(sizeof(Vec3f) == 12);

GMOR_DECLARE_GLOBAL(s32, gAtanTableReady);
GMOR_DECLARE_GLOBAL(f32[1024], gAtanTable);
GMOR_DECLARE_GLOBAL(f64, kVecNormalizeEps);

// Angle step of Math_Atan2 (about pi/4096).
constexpr f64 kAtanStep = 0.0007669903930664063;

void Vec3f_Set(Vec3f* out, f32 x, f32 y, f32 z);
void Vec3f_Copy(Vec3f* out, const Vec3f* v);
void Vec3f_Add(Vec3f* out, const Vec3f* a, const Vec3f* b);
void Vec3f_Sub(Vec3f* out, const Vec3f* a, const Vec3f* b);
void Vec3f_Scale(Vec3f* out, const Vec3f* v, f32 s);
void Vec3f_Dot(f32* out, const Vec3f* a, const Vec3f* b);
void Vec3f_Cross(Vec3f* out, const Vec3f* a, const Vec3f* b);
// Exactly 0 for a zero vector.
void Vec3f_Length(f32* out, const Vec3f* v);
// The zero vector when |v|^2 (as double) is at or below the cart threshold.
void Vec3f_Normalize(Vec3f* out, const Vec3f* v);
// out untouched when |v| is 0.
void Vec3f_SetLength(Vec3f* out, const Vec3f* v, f32 len);
void Vec3f_CosAngle(f32* out, const Vec3f* a, const Vec3f* b);
f32 Vec3f_DistSq(const Vec3f* a, const Vec3f* b);
void Vec3f_FromAngleXY(Vec3f* out, f32 t);
void Vec3f_FromAngleXZ(Vec3f* out, f32 t);
void Vec3f_FromAngleXYScaled(Vec3f* out, const Vec3f* v, f32 t);
void Vec3f_AngleXY(f32* out, const Vec3f* v);
void Vec3f_RotateX(Vec3f* out, const Vec3f* v, f32 t);
void Vec3f_RotateY(Vec3f* out, const Vec3f* v, f32 t);
void Vec3f_RotateZ(Vec3f* out, const Vec3f* v, f32 t);
void Vec3f_RotateZ2(Vec3f* out, const Vec3f* v, f32 t);
// Stereo direction of c seen from a with heading b: 0..256, 128 ahead,
// behind, or when c is within 0.2 of a in XZ.
s32 Vec3f_HeadingAngleXZ(const Vec3f* a, const Vec3f* b, const Vec3f* c);
// Angle of (x, y) in radians, -pi..pi, in steps of kAtanStep.
f32 Math_Atan2(f32 y, f32 x);

// Value forms of the plain vector arithmetic, for formulas written as
// expressions (the vehicle code's). Each is the written-out expression in
// the same order, so a result is the same to the bit as the arithmetic by
// hand; a file takes them with `using namespace vec3;`.
namespace vec3 {
inline Vec3f add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f scale(Vec3f a, f32 k) { return {a.x * k, a.y * k, a.z * k}; }
inline f32 dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f cross(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace vec3
