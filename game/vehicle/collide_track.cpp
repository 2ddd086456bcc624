#include <cmath>

#include "game/vehicle/collide.h"
#include "game/vehicle/prim.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/trackmesh.h"
#include "game/vehicle/wheels.h"

using namespace vec3;

namespace {
inline Vec3f normalize(Vec3f v) {
    Vec3f out;
    Vec3f_Normalize(&out, &v);
    return out;
}
inline f32 minf(f32 a, f32 b) { return a < b ? a : b; }
inline f32 maxf(f32 a, f32 b) { return a > b ? a : b; }

struct ProbeSet {
    f32 margin, radius, height;
    Vec3f top;   // probe 6
    f32 deep;    // K
};

ProbeSet probesFor(f32 mass) {
    if (mass == 2000.0f) return {0.9f, 0.9f, 0.4f, {0, 0.55f, 0}, 1.8f};
    return {0.5f, 0.5f, 0.0f, {0, 0.4f, 0}, 1.0f};
}

enum Kind { kCrossing, kResting, kDeep };

struct Best {
    f32 t = 2.0f;
    f32 depth = 0;
    s32 point = -1;
    s32 face = -1;
    bool rest = false, deep = false;
    Vec3f contactNormal = {};
};
}  // namespace

void Car_CollideTrack(Body* body, Contact* pool, s32* count) {
    BodyState& s = body->state;
    const Vec3f* R = s.rot;
    const Vec3f& h = body->halfExtents;
    f32 E[3];
    for (s32 a = 0; a < 3; a++)
        E[a] = f32(std::fabs(f64(h.x) * (&R[0].x)[a]) + std::fabs(f64(h.y) * (&R[1].x)[a]) +
                   std::fabs(f64(h.z) * (&R[2].x)[a]));
    Vec3f prevPos = body->prev.pos, curPos = s.pos;
    // The box swept over the tick, so that a car moving farther than its
    // own width in one chunk still meets the faces it passes.
    Aabb carBox;
    for (s32 a = 0; a < 3; a++) {
        f32 p = (&prevPos.x)[a], c = (&curPos.x)[a];
        carBox.min[a] = minf(p, c) - E[a];
        carBox.max[a] = maxf(p, c) + E[a];
    }

    const ProbeSet ps = probesFor(body->mass);
    const f32 r = ps.radius;
    const f32 X = h.x - ps.margin, Z = h.z - ps.margin, y = ps.height;
    const Vec3f local[kProbeCount] = {{X, y, Z}, {X, y, -Z}, {-X, y, -Z}, {-X, y, Z}, {0, y, Z}, {0, y, -Z}, ps.top};
    Vec3f P0[kProbeCount], P1[kProbeCount];
    for (s32 k = 0; k < kProbeCount; k++) {
        Vec3f w;
        Vec3f_TransformTransposed(&w, R, &prevPos, &local[k]);
        P0[k] = w;
        Vec3f_TransformTransposed(&w, R, &curPos, &local[k]);
        P1[k] = w;
    }

    Poly polys[kFacesInRadiusMax];
    s32 ids[kFacesInRadiusMax];
    const f32 br = body->boundRadius;
    Vec3f lo = {minf(prevPos.x, curPos.x) - br, curPos.y, minf(prevPos.z, curPos.z) - br};
    Vec3f hi = {maxf(prevPos.x, curPos.x) + br, curPos.y, maxf(prevPos.z, curPos.z) + br};
    s32 nFaces = Track_GetCellsInBox(&lo, &hi, ids, kFacesInRadiusMax);
    bool near[kFacesInRadiusMax];
    bool given[kFacesInRadiusMax] = {};
    for (s32 i = 0; i < nFaces; i++) {
        Track_GetFace(&polys[i], ids[i]);
        Aabb fb;
        Points_ComputeAABB(polys[i].v, polys[i].count, &fb);
        near[i] = polys[i].count > 0 && Aabb_Overlap(&fb, &carBox);
    }

    f32 w = std::sqrt(dot(s.angvel, s.angvel));
    f32 D = f32(minf(1.0f, f32(f64(w) * f64(gPhysicsDt) * 9.0 + 0.05)));
    s32 passesLeft = kTrackPasses;
    s32 prevCross = -1;

    for (;;) {
        Best best;
        for (s32 f = 0; f < nFaces; f++) {
            if (!near[f]) continue;
            const Poly& poly = polys[f];
            const Vec3f N = poly.normal;
            const Vec3f V = poly.v[poly.count - 1];
            const f32 L = N.y > 0.94f ? 1.3f : D;
            for (s32 k = 0; k < kProbeCount; k++) {
                f32 d0 = dot(sub(P0[k], V), N) - r;
                f32 d1 = dot(sub(P1[k], V), N) - r;
                Kind kind;
                f32 t;
                Vec3f H;
                f32 margin;
                bool recordEdges = false;
                if (d0 >= 0 && d1 < 0) {
                    t = d0 / (d0 - d1);
                    if (!(t < best.t || best.deep)) continue;
                    kind = kCrossing;
                    H = add(P0[k], scale(sub(P1[k], P0[k]), t));
                    margin = r;
                } else if (d0 < 0 && d0 > -L) {
                    if (!(-d0 > best.depth || best.deep)) continue;
                    kind = kResting;
                    t = 0;
                    H = P0[k];
                    margin = 0.15f;
                } else if (d0 <= -L) {
                    if (!(best.t > 1.0f && d1 < 0 && d1 > -ps.deep && -d1 > best.depth)) continue;
                    kind = kDeep;
                    t = 1.0f;
                    H = P1[k];
                    f32 q = r + d1;
                    margin = 0.9f * std::sqrt(std::fabs(r * r - q * q));
                    recordEdges = d1 > -0.2f * ps.deep;
                } else {
                    continue;
                }
                bool inside = true;
                bool edgeHit = false;
                Vec3f edgeNormal = {};
                f32 edgeDepth = 0;
                for (s32 e = 0; e < poly.count; e++) {
                    const Vec3f& Vp = poly.v[e == 0 ? poly.count - 1 : e - 1];
                    const Vec3f& Vi = poly.v[e];
                    Vec3f En = normalize(cross(sub(Vi, Vp), N));
                    f32 side = dot(sub(H, Vp), En);
                    if (side > margin) {
                        inside = false;
                        break;
                    }
                    if (recordEdges && dot(sub(P0[k], Vp), En) > margin) {
                        edgeHit = true;
                        edgeNormal = En;
                        edgeDepth = side - r;
                    }
                }
                if (!inside) continue;
                best.point = k;
                best.face = f;
                if (kind == kCrossing) {
                    best.t = t, best.depth = -d1, best.rest = false, best.deep = false;
                } else if (kind == kResting) {
                    best.t = 0, best.depth = -d0, best.rest = true, best.deep = false;
                } else {
                    best.t = 1.0f, best.depth = -(edgeHit ? edgeDepth : d1);
                    best.rest = true, best.deep = true;
                    best.contactNormal = edgeHit ? edgeNormal : N;
                }
            }
        }
        if (best.t > 1.0f) break;
        f32 t = best.t;
        if (t > 0.01f) t -= 0.01f;
        const Poly& poly = polys[best.face];
        const Vec3f N = poly.normal;
        Vec3f n = best.rest && best.deep ? best.contactNormal : N;
        const s32 k = best.point;
        f32 depth = best.depth;
        if (best.rest) {
            Vec3f push = scale(n, depth + 0.01f);
            for (s32 j = 0; j < kProbeCount; j++) P0[j] = add(P0[j], push), P1[j] = add(P1[j], push);
            prevPos = add(prevPos, push);
            curPos = add(curPos, push);
            prevCross = -1;
        } else {
            Vec3f advance = scale(sub(P1[k], P0[k]), t);
            if (prevCross >= 0) {
                const Vec3f Np = polys[prevCross].normal;
                if (dot(N, Np) < 0) {
                    // A crease between opposed faces: slide along it.
                    Vec3f c = normalize(cross(Np, N));
                    Vec3f e = cross(c, Np);
                    if (dot(e, e) > 0) {
                        n = dot(N, e) < 0 ? scale(e, -1.0f) : e;
                        f32 a = dot(N, n);
                        if (a != 0 && std::fabs(1.0f / a) < 10000.0f) depth *= 1.0f / a;
                    }
                }
            }
            Vec3f push = scale(n, depth + 0.01f);
            for (s32 j = 0; j < kProbeCount; j++) P0[j] = add(P0[j], advance), P1[j] = add(P1[j], push);
            prevPos = add(prevPos, advance);
            curPos = add(curPos, push);
            prevCross = best.face;
        }
        if (!given[best.face]) {
            SurfaceGrip g;
            Surface_GetGrip(poly.surface, &g);
            Contact c = {};
            c.restitution = g.restitution;
            c.friction = c.friction2 = f32(f64(g.grip) * 0.1);
            c.surface = poly.surface;
            c.n = n;
            Vec3f cp = sub(P0[k], scale(N, r));
            c.pos = sub(cp, prevPos);
            c.vel = add(cross(s.angvel, c.pos), s.vel);
            Physics_AddContact(pool, count, &c, body);
            given[best.face] = true;
        }
        if (--passesLeft == 0) {
            curPos = prevPos;
            break;
        }
    }
    s.pos = curPos;
}
