#include <cmath>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/collide.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/prim.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/wheels.h"

using namespace vec3;

namespace {
inline Vec3f lerp(Vec3f a, Vec3f b, f32 t) { return add(a, scale(sub(b, a), t)); }

constexpr s32 kWorldHullRoom = 32;  // the tick's world buffers hold 32 vectors each

// The hull face of a body in world space, or false when the face does not
// fit the world buffers.
bool worldFace(const Body* b, s32 i, Poly* out) {
    const HullFace& f = b->hullFaces[i];
    s32 n = f.count;
    if (n < 0 || n > 4) return false;
    out->surface = f.tag;
    out->normal = b->worldNormals[i];
    out->count = n;
    for (s32 k = 0; k < n; k++) {
        s32 v = f.index[k];
        if (v < 0 || v >= b->hullVertCount || v >= kWorldHullRoom) return false;
        out->v[k] = b->worldVerts[v];
    }
    return true;
}

bool collidable(const Car* c) { return c && c->inPlay && !c->kinematic; }
}  // namespace

void Model_TransformVerts(Body* body) {
    const BodyState& s = body->state;
    s32 stride = Hull_VertexStride();
    Vec3f* wv = body->worldVerts;
    Vec3f* wn = body->worldNormals;
    if (wv && body->hullVerts && stride) {
        const u8* base = static_cast<const u8*>(body->hullVerts.get());
        s32 n = body->hullVertCount < kWorldHullRoom ? body->hullVertCount : kWorldHullRoom;
        for (s32 i = 0; i < n; i++) {
            const f32* p = reinterpret_cast<const f32*>(base + stride * i);
            Vec3f v = {p[0], p[1], p[2]};
            Vec3f_TransformTransposed(&wv[i], s.rot, &s.pos, &v);
        }
    }
    if (wn && body->hullNormals) {
        const Vec3f zero = {0, 0, 0};
        s32 n = body->hullFaceCount < kWorldHullRoom ? body->hullFaceCount : kWorldHullRoom;
        for (s32 j = 0; j < n; j++) {
            Vec3f v = body->hullNormals[j];
            Vec3f_TransformTransposed(&wn[j], s.rot, &zero, &v);
        }
    }
}

s32 Seg_SphereSweepIntersect(const Vec3f* p0, const Vec3f* p1, const Vec3f* q0, const Vec3f* q1, f32 r,
                             f32 tmin, f32 tmax, f32* outT, Vec3f* outA, Vec3f* outB, Vec3f* outMid) {
    const f64* k = kSweepConsts;
    Vec3f dp = sub(*p1, *p0), dq = sub(*q1, *q0);
    Vec3f d = sub(dp, dq);
    f32 A = dot(d, d);
    if (f64(A) < k[0]) return 0;
    Vec3f w = sub(*p0, *q0);
    f32 c = dot(w, w);
    f32 B = 2.0f * dot(d, w);
    f32 tc = f32(f64(B / A) * k[1]);
    f32 hit = f32(k[2] * f64(r * r));
    if (A * tc * tc + B * tc + c > hit) return 0;
    f32 disc = f32(f64(B) * B - f64(c - hit) * k[2] * A);
    if (disc < 0 || A == 0) return 0;
    f32 t = disc != 0 ? f32((-f64(B) - std::sqrt(f64(disc))) * (k[3] / A)) : -B / (2.0f * A);
    if (t < tmin || t > tmax) return 0;
    *outA = lerp(*p0, *p1, t);
    *outB = lerp(*q0, *q1, t);
    *outMid = scale(add(*outA, *outB), 0.5f);
    *outT = t;
    return 1;
}

s32 Car_CollideCars(Car* a, Car* b) {
    Body* ba = &a->rb.body;
    Body* bb = &b->rb.body;
    // A hull the start-up check refused is never tested face against face.
    if (ba->hullFaceCount <= 0 || !Hull_VertexStride() || !ba->worldVerts || !bb->worldVerts ||
        !ba->worldNormals || !bb->worldNormals)
        return 0;
    bool found = false;
    f32 threshold = -200.0f;
    Contact c = {};
    const f32 raise = Car_OnArena() ? 0.22f : 0.08f;
    const s32 na = ba->hullFaceCount < kWorldHullRoom ? ba->hullFaceCount : kWorldHullRoom;
    const s32 nb = bb->hullFaceCount < kWorldHullRoom ? bb->hullFaceCount : kWorldHullRoom;
    const BodyState& sa = ba->state;
    const BodyState& sb = bb->state;
    // Each face expanded once; two faces whose boxes are apart cannot cut
    // each other, so their clip is skipped.
    Poly polysB[kWorldHullRoom];
    Aabb boxesB[kWorldHullRoom];
    bool okB[kWorldHullRoom];
    for (s32 j = 0; j < nb; j++) {
        okB[j] = worldFace(bb, j, &polysB[j]);
        if (okB[j]) Points_ComputeAABB(polysB[j].v, polysB[j].count, &boxesB[j]);
    }
    for (s32 i = 0; i < na; i++) {
        Poly pa;
        if (!worldFace(ba, i, &pa)) continue;
        Aabb boxA;
        Points_ComputeAABB(pa.v, pa.count, &boxA);
        for (s32 j = 0; j < nb; j++) {
            if (!okB[j] || !Aabb_Overlap(&boxA, &boxesB[j])) continue;
            const Poly& pb = polysB[j];
            f32 minA, minB;
            Vec3f seg[2];
            if (!Poly_IntersectSegment(&pa, &minA, &pb, &minB, seg)) continue;
            Vec3f m = scale(add(seg[0], seg[1]), 0.5f);
            m.y = f32(f64(m.y) + raise);
            Vec3f rA = sub(m, sa.pos), rB = sub(m, sb.pos);
            Vec3f vA = add(cross(sa.angvel, rA), sa.vel);
            Vec3f vB = add(cross(sb.angvel, rB), sb.vel);
            Vec3f dv = sub(vA, vB);
            f32 sB = dot(pb.normal, dv), sA = dot(pa.normal, dv);
            if (!(sB < -threshold || sA > threshold)) continue;
            bool useB = sB < -sA;
            Vec3f n = useB ? pb.normal : scale(pa.normal, -1.0f);
            f32 depth = useB ? -0.5f * minA : -0.5f * minB;
            bool consistent = dot(n, rA) < 0 && dot(n, rB) > 0;
            if (!consistent && found) continue;
            found = true;
            if (consistent) threshold = useB ? -sB : sA;
            c.restitution = 0.5f;
            c.friction = 0.1f;
            c.friction2 = 0.1f;
            c.n = n;
            f32 reach = std::sqrt(dot(dv, dv)) * gPhysicsDt;
            f32 push = depth < reach ? depth : reach;
            c.push = push > 0.1f ? push : 0.1f;
            c.pos = rA;
            c.otherArm = rB;
            if (threshold > 0) c.vel = vA, c.otherVel = vB;
            else c.vel = {0, 0, 0}, c.otherVel = {0, 0, 0};
        }
    }
    if (found) Car_ApplyCollisionImpulse(a, b, &c);
    return found;
}

void Car_CollideOtherCars(Car* a, s32 index) {
    Game* g = gGame;
    Race* race = g ? g->race.get() : nullptr;
    if (!race) return;
    s32 count = race->carCount < 24 ? race->carCount : 24;
    Body* ba = &a->rb.body;
    for (s32 i = index + 1; i < count; i++) {
        Car* b = race->cars[i];
        if (!collidable(b) || b == a) continue;
        Body* bb = &b->rb.body;
        Vec3f d = sub(bb->state.pos, ba->state.pos);
        f32 d2 = dot(d, d);
        Vec3f rel = sub(ba->state.vel, bb->state.vel);
        if (d2 < 900.0f && dot(rel, rel) > 900.0f) {
            f32 t;
            Vec3f pa, pb, mid;
            if (Seg_SphereSweepIntersect(&ba->prev.pos, &ba->state.pos, &bb->prev.pos, &bb->state.pos, 1.05f, 0,
                                         1, &t, &pa, &pb, &mid)) {
                ba->state.pos = pa;
                bb->state.pos = pb;
                Contact c = {};
                c.restitution = 0.5f;
                c.friction = c.friction2 = 0.1f;
                c.push = 1.0f;
                Vec3f dvel = sub(bb->state.vel, ba->state.vel);
                Vec3f_Normalize(&c.n, &dvel);
                Vec3f point = mid;
                point.y = f32(f64(point.y) + 0.05);
                c.pos = sub(point, pa);
                c.otherArm = sub(point, pb);
                c.vel = ba->state.vel;
                c.otherVel = bb->state.vel;
                Car_ApplyCollisionImpulse(a, b, &c);
            }
        }
        f32 rr = ba->boundRadius + bb->boundRadius;
        if (d2 < rr * rr && Obb_Overlap(&ba->halfExtents, ba->state.rot, &ba->state.pos, &bb->halfExtents,
                                        bb->state.rot, &bb->state.pos))
            Car_CollideCars(a, b);
    }
}
