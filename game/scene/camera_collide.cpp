// Keeps track faces from coming between a player's eye and the car: the eye
// is pulled in to just before the nearest face cutting the line of sight,
// and, when that puts it too close to the car, slid along the face (up a
// wall, sideways on a floor or ceiling) to a fixed distance from the car.
#include <cmath>

#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/prim.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/trackmesh.h"

namespace {
constexpr f32 kTestedLength = 20.0f;  // of a long sight line, nearest the target
constexpr f32 kNoHit = 1.02f;
constexpr f32 kFaceMargin = 0.25f;
constexpr f32 kSlideDistSq = 7.84f;  // 2.8 from the car's centre

Vec3f sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f mul(Vec3f a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
f32 dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One pull-in and slide; false when there is nothing more to do.
bool collidePass(CameraObject* obj, Car* car, s32* faces) {
    Vec3f T = obj->target, E = obj->eye;
    Vec3f TE = sub(T, E);
    f32 L = sqrtf(dot(TE, TE));
    if (L < f32(kCamMinSight)) return false;
    Vec3f B = E;
    if (L > f32(kCamFullSight)) {
        Vec3f dir;
        Vec3f_Normalize(&dir, &TE);
        B = sub(T, mul(dir, kTestedLength));
    }
    s32 n = Track_GetCellsInBox(&T, &B, faces, kCamCollideFaces);
    f32 f = kNoHit;
    bool hitAny = false;
    Vec3f N = {0.0f, 0.0f, 0.0f};
    for (s32 i = 0; i < n; i++) {
        Poly poly;
        Track_GetFace(&poly, faces[i]);
        Vec3f hit, onPlane;
        f32 t;
        if (Poly_SegmentHit(&poly, kFaceMargin, &T, &B, &hit, &onPlane, &t) && t > 0.0f && t < f) {
            f = t;
            N = poly.normal;
            hitAny = true;
        }
    }
    // No face: done, whatever the limit says (the normal was never found).
    if (!hitAny || f > f32(kCamHitLimit)) return false;
    f32 s = f * f32(kCamHitScale);
    Vec3f P = {T.x * (1.0f - s) + B.x * s, T.y * (1.0f - s) + B.y * s, T.z * (1.0f - s) + B.z * s};
    obj->eye = P;
    Vec3f Q = sub(car->rb.body.state.pos, P);
    if (sqrtf(dot(Q, Q)) >= f32(kCamKeepDist)) return false;
    // The slide direction lies in the face, across (z first, x last, as the
    // console takes it) the sight line on a floor, the normal on a wall.
    Vec3f W = fabsf(N.y) > f32(kCamFloorNormalY) ? Vec3f{T.z - B.z, 0.0f, T.x - B.x} : Vec3f{N.z, 0.0f, N.x};
    Vec3f Wn, D, NxW;
    Vec3f_Normalize(&Wn, &W);
    Vec3f_Cross(&NxW, &N, &Wn);
    Vec3f_Normalize(&D, &NxW);
    if (D.x == 0.0f && D.y == 0.0f && D.z == 0.0f) return false;
    if (D.y < 0.0f) D = mul(D, -1.0f);
    f32 a = dot(D, D);
    f32 b = f32(kCamSlideLinear) * D.x * Q.x - 2.0f * D.y * Q.y - 2.0f * D.z * Q.z;
    f32 c = dot(Q, Q) - kSlideDistSq;
    f32 r1, r2;
    if (!Math_SolveQuadratic(a, b, c, &r1, &r2)) return false;
    f32 k = f32(kCamSlideRootScale);
    r1 *= k, r2 *= k;
    f32 slide = r1 < 0.0f ? r2 : r2 < 0.0f ? r1 : (r1 < r2 ? r1 : r2);
    if (fabsf(slide) > f32(kCamSlideMax)) return false;
    obj->eye = Vec3f{P.x + slide * D.x, P.y + slide * D.y, P.z + slide * D.z};
    return true;
}
}  // namespace

void Camera_CollideTrack(CameraObject* obj) {
    Car* car = CameraObject_Car(obj);
    if (!car || obj->mode == kCamModeInCar) return;
    const TvCamera* r = gTvCamRecord;
    // A fixed-eye TV shot stands where it was placed.
    if (gTvCamActive && obj->mode == kCamModeTv && r && r->kind == 0 && r->eyeRule == 0) return;
    s32 faces[kCamCollideFaces];
    for (s32 pass = 0; pass < kCamCollidePasses; pass++)
        if (!collidePass(obj, car, faces)) return;
}
