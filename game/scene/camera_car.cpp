// The cameras that follow the player's own car: in-car, the sprung chase at
// two distances, the loose follower, the course intro's path and the fixed
// placement that puts a camera at its start position without smoothing.
#include <cmath>

#include "game/race/player_slot.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"

namespace {
Vec3f add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f mul(Vec3f a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
f32 dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f cross(Vec3f a, Vec3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3f lerp(Vec3f a, Vec3f b, f32 c) { return add(mul(a, 1.0f - c), mul(b, c)); }

bool rearView(const CameraObject* obj) {
    const PlayerSlot* slot = obj->player;
    return slot && slot->latches[2];
}

// The share of the way to a goal taken this step: about the distance the car
// covers (m, squared) over the distance left (e, squared), within [lo, hi];
// hi at once when the car covers more than what is left.
f32 blend(f32 m, f32 e, f32 lo, f32 hi) {
    if (m > e) return hi;
    f32 c = sqrtf(m / e);
    return c < lo ? lo : c > hi ? hi : c;
}

const f32* fixedOffsets(u8 mode) {
    switch (mode) {
    case kCamModeInCar: return &gCamFixedOffsets[0];
    case kCamModeNearChase: return &gCamFixedOffsets[3];
    case kCamModeFarChase:
    case kCamModeIntro: return &gCamFixedOffsets[6];
    default: return nullptr;
    }
}
}  // namespace

void Camera_SetChaseFromCar(CameraObject* obj, Car* car, f32 side, f32 back, f32 height, f32 reach, f32 lift) {
    const BodyState& s = car->rb.body.state;
    if (!rearView(obj)) back = -back;
    else reach = -reach;
    Vec3f p = s.pos, F = s.rot[0], U = s.rot[1], S = s.rot[2];
    obj->eye = add(add(add(p, mul(F, back)), mul(U, height)), mul(S, side));
    obj->target = add(add(p, mul(F, reach)), mul(U, lift));
    obj->eyeVel = add(s.vel, cross(s.angvel, sub(obj->eye, p)));
    obj->camUp = U;
    Camera_UpdateBasis(obj);
}

void Camera_UpdateChase2(CameraObject* obj, Car* car, f32 side, f32 back, f32 height, f32 reach,
                         f32 targetHeight, f32 aside, f32 dt) {
    const BodyState& st = car->rb.body.state;
    Vec3f p = st.pos, v = st.vel, w = st.angvel, F = st.rot[0], U = st.rot[1], S = st.rot[2];
    f32 speed = dot(v, F);
    if (!rearView(obj)) {
        back = speed > 0.0f ? -(back + 0.042f * speed) : -back;
    } else {
        reach = -reach;
        if (speed < 0.0f) back = back - 0.042f * speed;
    }
    // The spring in four substeps, in the car's frame: the forward spring
    // damps the eye's velocity relative to the anchor, the up and side
    // springs the eye's own velocity.
    f32 h = dt * 0.25f;
    Vec3f E = obj->eye, V = obj->eyeVel;
    for (s32 i = 0; i < 4; i++) {
        Vec3f o = add(add(mul(F, back), mul(U, height)), mul(S, side));
        Vec3f anchor = add(p, o);
        Vec3f va = add(cross(w, o), v);
        Vec3f d = sub(anchor, E), dv = sub(V, va);
        f32 af = 50.0f * dot(d, F) - 14.142136f * dot(dv, F);
        f32 au = 40.0f * dot(d, U) - 12.649111f * dot(V, U);
        f32 as = 40.0f * dot(d, S) - 12.649111f * dot(V, S);
        V = add(V, mul(add(add(mul(F, af), mul(U, au)), mul(S, as)), h));
        E = add(E, mul(V, h));
    }
    if (E.y < p.y) E.y = p.y;
    obj->eye = E;
    obj->eyeVel = V;
    Vec3f T = add(add(p, mul(F, reach)), mul(obj->camUp, targetHeight));
    Vec3f step = mul(add(cross(w, sub(T, p)), v), dt);
    f32 m = dot(step, step);
    Vec3f gap = sub(obj->target, T);
    f32 e = dot(gap, gap);
    if (e > 16.0f) e = 16.0f;
    if (e < 0.001f) {
        obj->target = T;
    } else {
        f32 c = m >= 0.25f ? blend(m, e, 0.1f, 1.0f) : blend(m, e, 0.1f, 0.25f);
        obj->target = lerp(obj->target, T, c);
    }
    Camera_UpdateBasis(obj);
}

void Camera_UpdateLooseFollow(CameraObject* obj, Car* car, f32 dt) {
    const BodyState& s0 = car->rb.body.prev;
    Vec3f step = mul(s0.vel, dt);
    f32 m = dot(step, step);
    Vec3f q = add(s0.pos, step);
    Vec3f dir, away = sub(obj->eye, q);
    Vec3f_Normalize(&dir, &away);
    Vec3f D = add(q, mul(dir, 10.0f));
    if (D.y - q.y < 4.0f) D.y = q.y + 4.0f;
    Vec3f gap = sub(obj->eye, D);
    f32 e = dot(gap, gap);
    if (e > 16.0f) e = 16.0f;
    obj->eye = e < 0.001f ? D : lerp(obj->eye, D, blend(m, e, 0.1f, 1.0f));
    gap = sub(obj->target, q);
    f32 e2 = dot(gap, gap);
    if (e2 > 16.0f) e2 = 16.0f;
    obj->target = e2 < 0.001f ? q : lerp(obj->target, q, blend(m, e2, 0.1f, 1.0f));
    Camera_UpdateBasis(obj);
}

void Vec3f_LerpOffset(CameraObject* obj, const Vec3f* from, const Vec3f* to, const Vec3f* aim, f32 t) {
    Vec3f f = *from, a = *aim;
    obj->eye = add(f, mul(sub(*to, f), t));
    obj->target = add(obj->eye, a);
}

void Camera_UpdateChase(CameraObject* obj) {
    Car* car = CameraObject_Car(obj);
    if (!car) return;
    const f32* k = fixedOffsets(obj->mode);
    if (!k) return;
    f32 A = k[0], B = k[1], H = k[2];
    // The intro's end uses the far chase's pair the other way round.
    if (obj->mode == kCamModeIntro) A = k[1], B = k[0];
    const BodyState& s0 = car->rb.body.prev;
    Vec3f p = car->rb.body.state.pos, F0 = s0.rot[0], U0 = s0.rot[1];
    obj->camUp = obj->mode == kCamModeInCar ? U0 : Vec3f{0.0f, 1.0f, 0.0f};
    obj->eye = add(add(p, mul(F0, A)), mul(U0, H));
    // The target's reach is taken along the up row's level part, at the car's height.
    obj->target = Vec3f{p.x + B * U0.x, p.y, p.z + B * U0.z};
}
