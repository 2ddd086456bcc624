/*
 * Geometry tests on planes, segments, polygons of up to four vertices, boxes and spheres. The
 * functions keep no state: they return a flag, or a point count from the clipper, and write
 * further results through pointers. The polygon tests walk the edges and reject a point at the
 * first edge it lies outside of. The polygon against polygon test first checks that each straddles
 * the other's plane, then clips both and overlaps the two cuts.
 */
#include "game/vehicle/prim.h"

#include <cmath>

#include "game/vehicle/rigidbody.h"

namespace {
f32 dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3f lerp(const Vec3f& a, const Vec3f& b, f32 t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Unit outward normal of the edge p -> c of a polygon with normal n.
Vec3f edgeNormal(const Vec3f& p, const Vec3f& c, const Vec3f& n) {
    // Points outward when the vertices run counterclockwise seen from the side n points to; the
    // opposite winding would turn every edge test round.
    Vec3f e = cross(sub(c, p), n), out;
    Vec3f_Normalize(&out, &e);
    return out;
}

// Clamped to 0..4 so that a bad count cannot take the vertex loops further.
s32 count(const Poly* poly) { return poly->count < 0 ? 0 : poly->count > 4 ? 4 : poly->count; }
}  // namespace

// Finds where the line through a and b reaches height d above the plane. With heights 3 and -1 and
// d = 1, t is 2 / 4 = 0.5. t is not limited to 0..1, so the hit may lie beyond either end. n must
// have unit length for onPlane to land on the plane. A segment parallel to the plane gives 0 and
// leaves the outputs untouched.
s32 Plane_IntersectSegment(const Vec3f* p0, const Vec3f* n, f32 d, const Vec3f* a, const Vec3f* b,
                           Vec3f* hit, Vec3f* onPlane, f32* t) {
    f32 da = dot(sub(*a, *p0), *n), db = dot(sub(*b, *p0), *n);
    if (std::fabs(f64(da) - db) < kPlaneParallelEps) return 0;
    f32 tt = (da - d) / (da - db);
    Vec3f h = lerp(*a, *b, tt);
    Vec3f nn = *n;
    *t = tt;
    *hit = h;
    *onPlane = {h.x - d * nn.x, h.y - d * nn.y, h.z - d * nn.z};
    return 1;
}

// The margin serves twice, as the height above the plane and as the slack outside each edge. The
// outputs are already written when an edge test returns 0.
s32 Poly_SegmentHit(const Poly* poly, f32 margin, const Vec3f* a, const Vec3f* b, Vec3f* hit,
                    Vec3f* onPlane, f32* t) {
    s32 n = count(poly);
    if (n == 0) return 0;
    if (!Plane_IntersectSegment(&poly->v[0], &poly->normal, margin, a, b, hit, onPlane, t)) return 0;
    Vec3f q = *onPlane;
    // p trails i by one and starts at the last vertex, so the closing edge is tested too.
    for (s32 i = 0, p = n - 1; i < n; p = i++) {
        Vec3f en = edgeNormal(poly->v[p], poly->v[i], poly->normal);
        if (dot(sub(q, poly->v[p]), en) > margin) return 0;
    }
    return 1;
}

// Vertices within 1e-5 of the plane count for neither side, so a polygon that merely touches it
// does not straddle.
s32 Poly_StraddlesPlane(const Poly* poly, const Vec3f* p, const Vec3f* n) {
    s32 above = 0, below = 0;
    for (s32 i = 0; i < count(poly); i++) {
        f64 s = f64(poly->v[i].x - p->x) * n->x + f64(poly->v[i].y - p->y) * n->y +
                f64(poly->v[i].z - p->z) * n->z;
        if (s > 1e-5) above++;
        else if (s < -1e-5) below++;
        if (above && below) return 1;
    }
    return 0;
}

// Collects the points where the outline meets the plane and returns their number; points needs
// room for four. minOut gets the deepest distance below the plane, or 0 when no vertex is below.
s32 Poly_ClipAgainstPlane(const Poly* poly, const Vec3f* p, const Vec3f* n, f32* minOut, Vec3f* points) {
    s32 nv = count(poly), k = 0;
    f32 lowest = 0;
    if (nv == 0) {
        *minOut = 0;
        return 0;
    }
    Vec3f prev = poly->v[nv - 1];
    f32 dp = dot(sub(prev, *p), *n);
    for (s32 i = 0; i < nv; i++) {
        Vec3f v = poly->v[i];
        f32 d = dot(sub(v, *p), *n);
        auto crossing = [&] {
            // Called with dp and d of opposite sign, so den is not zero. For dp = 2 and d = -1 the
            // point is (2v + prev) / 3, two thirds of the way to v.
            f32 den = dp - d;
            points[k++] = {(v.x * dp - prev.x * d) / den, (v.y * dp - prev.y * d) / den,
                           (v.z * dp - prev.z * d) / den};
        };
        if (d > 0) {
            if (dp < 0) {
                crossing();
                if (dp < lowest) lowest = dp;
            }
        } else if (d < 0) {
            if (dp > 0) crossing();
            if (d < lowest) lowest = d;
        } else {
            points[k++] = v;
        }
        prev = v;
        dp = d;
    }
    *minOut = lowest;
    return k;
}

s32 Poly_IntersectSegment(const Poly* a, f32* minA, const Poly* b, f32* minB, Vec3f* segment) {
    // Faces whose normals point to the same side are not treated as meeting.
    if (dot(a->normal, b->normal) > 0) return 0;
    if (count(a) == 0 || count(b) == 0) return 0;
    if (!Poly_StraddlesPlane(a, &b->v[0], &b->normal) || !Poly_StraddlesPlane(b, &a->v[0], &a->normal))
        return 0;
    // A convex polygon that straddles a plane cuts it in exactly two points;
    // room for four keeps a non-convex input from writing past the buffer.
    Vec3f pa[4], pb[4];
    s32 na = Poly_ClipAgainstPlane(a, &b->v[0], &b->normal, minA, pa);
    s32 nb = Poly_ClipAgainstPlane(b, &a->v[0], &a->normal, minB, pb);
    if (na < 2 || nb < 2) return 0;
    Vec3f s = sub(pa[1], pa[0]);
    f32 len = dot(s, s);
    if (len < kPolyMinSegLenSq) return 0;
    // Both cuts lie on the line shared by the two planes, so b's ends are placed along a's cut,
    // where 0 and 1 are its ends. Ends at 0.3 and 1.4 leave the overlap 0.3 to 1.
    f32 u0 = dot(sub(pb[0], pa[0]), s) / len, u1 = dot(sub(pb[1], pa[0]), s) / len;
    if (u0 > u1) {
        f32 t = u0;
        u0 = u1;
        u1 = t;
    }
    if (u0 < 0) u0 = 0;
    if (u1 > 1) u1 = 1;
    if (!(u0 < u1)) return 0;
    segment[0] = lerp(pa[0], pa[1], u0);
    segment[1] = lerp(pa[0], pa[1], u1);
    return 1;
}

s32 Poly_ContainsXZ(const Poly* poly, const Vec3f* pt) {
    s32 n = count(poly);
    for (s32 i = 0, p = n - 1; i < n; p = i++) {
        const Vec3f &pv = poly->v[p], &cv = poly->v[i];
        // This is the y part of edge x offset, so the outline must run counterclockwise about +y.
        // A point on an edge is inside.
        if ((cv.z - pv.z) * (pt->x - pv.x) - (cv.x - pv.x) * (pt->z - pv.z) < 0) return 0;
    }
    return 1;
}

s32 Poly_ContainsXZMargin(const Poly* poly, const Vec3f* pt, f32 m) {
    s32 n = count(poly);
    for (s32 i = 0, p = n - 1; i < n; p = i++) {
        const Vec3f &pv = poly->v[p], &cv = poly->v[i];
        f32 dz = cv.z - pv.z, dx = cv.x - pv.x;
        // Shifting against the edge's signs adds m * (|dx| + |dz|) of slack, which moves the edge
        // out by between m and 1.41 m. For dx = 3 and dz = 4 it is 7m / 5 = 1.4 m.
        f32 px = dz > 0 ? pt->x - pv.x + m : pt->x - pv.x - m;
        f32 pz = dx > 0 ? pt->z - pv.z - m : pt->z - pv.z + m;
        if (px * dz - pz * dx < 0) return 0;
    }
    return 1;
}

s32 Poly_ContainsPoint(const Poly* poly, const Vec3f* pt, f32 eps) {
    s32 n = count(poly);
    for (s32 i = 0, p = n - 1; i < n; p = i++) {
        Vec3f en = edgeNormal(poly->v[p], poly->v[i], poly->normal);
        // The edge normals have unit length, so eps is a real distance.
        if (dot(sub(*pt, poly->v[p]), en) > eps) return 0;
    }
    return 1;
}

s32 Poly_ContainsPointEdges(const Poly* poly, const Vec3f* pt) {
    s32 n = count(poly);
    for (s32 i = 0, p = n - 1; i < n; p = i++) {
        Vec3f c = cross(sub(poly->v[i], poly->v[p]), sub(*pt, poly->v[p]));
        if (dot(c, poly->normal) < 0) return 0;
    }
    return 1;
}

s32 Seg2D_Intersects(f32 x1, f32 y1, f32 x2, f32 y2, f32 x3, f32 y3, f32 x4, f32 y4) {
    f32 ax = x2 - x1, ay = y2 - y1;
    f32 r3 = ax * (y3 - y1) - ay * (x3 - x1), r4 = ax * (y4 - y1) - ay * (x4 - x1);
    // Both ends strictly on one side of the first line rule out a crossing; a zero means an end on
    // that line and goes on to the second test.
    if (r3 != 0 && r4 != 0 && (r3 > 0) == (r4 > 0)) return 0;
    f32 bx = x4 - x3, by = y4 - y3;
    f32 r1 = bx * (y1 - y3) - by * (x1 - x3), r2 = bx * (y2 - y3) - by * (x2 - x3);
    if (r1 == 0 || r2 == 0) return 1;
    return (r1 > 0) != (r2 > 0);
}

// d1 and d2 must have unit length, because the solution for s relies on it. Near-parallel lines
// have no single closest pair and return 0 with the outputs unset.
s32 Line_ClosestPoints(const Vec3f* p1, const Vec3f* d1, const Vec3f* p2, const Vec3f* d2, Vec3f* out1,
                       Vec3f* out2) {
    Vec3f w = sub(*p1, *p2);
    if (f64(dot(w, w)) < 1e-12) {
        *out1 = *p1;
        *out2 = *p2;
        return 1;
    }
    f32 b = dot(*d1, *d2), e = dot(w, *d2), f = dot(w, *d1);
    if (std::fabs(f64(b) * b - 1) < 1e-6) return 0;
    f32 s = (f - b * e) / (b * b - 1);
    f32 s2 = b * s + e;
    Vec3f a1 = *p1, a2 = *p2, u = *d1, v = *d2;
    *out1 = {a1.x + s * u.x, a1.y + s * u.y, a1.z + s * u.z};
    *out2 = {a2.x + s2 * v.x, a2.y + s2 * v.y, a2.z + s2 * v.z};
    return 1;
}

s32 Obb_OverlapsSphere(const f32* ext, const Vec3f* rows, const Vec3f* centre, f32 r, const Vec3f* c) {
    Vec3f q;
    Mtx3_MulDiff(&q, rows, centre, c);
    f32 qi[3] = {q.x, q.y, q.z}, sq = 0;
    for (s32 i = 0; i < 3; i++) {
        // Sums the squared distance by which the centre lies outside the box on each axis.
        // Excesses of 3 and 4 give 25, which a radius of 5 just touches.
        if (qi[i] < -ext[i]) sq += (qi[i] + ext[i]) * (qi[i] + ext[i]);
        else if (qi[i] > ext[i]) sq += (qi[i] - ext[i]) * (qi[i] - ext[i]);
    }
    return sq <= r * r;
}

void Obb_ToAabb(const Obb* box, Aabb* out) {
    f32 centre[3] = {box->centre.x, box->centre.y, box->centre.z};
    for (s32 j = 0; j < 3; j++) {
        f64 c = 0;
        for (s32 i = 0; i < 3; i++) {
            const f32* row = &box->rows[i].x;
            // Absolute values give the farthest corner on each world axis. Two unit extents turned
            // by 45 degrees reach 0.707 + 0.707 = 1.41.
            c += std::fabs(box->ext[i] * row[j]);
        }
        out->min[j] = f32(centre[j] - c);
        out->max[j] = f32(centre[j] + c);
    }
}

void Vec3_AddToArray(Vec3f* a, const Vec3f* v, s32 n) {
    // Copied first, as v may point into the array being changed.
    Vec3f d = *v;
    for (s32 i = 0; i < n; i++) a[i] = {a[i].x + d.x, a[i].y + d.y, a[i].z + d.z};
}

void Points_ComputeAABB(const Vec3f* pts, s32 n, Aabb* out) {
    if (n <= 0) {
        *out = {};
        return;
    }
    for (s32 a = 0; a < 3; a++) out->min[a] = out->max[a] = (&pts[0].x)[a];
    for (s32 i = 1; i < n; i++)
        for (s32 a = 0; a < 3; a++) {
            f32 v = (&pts[i].x)[a];
            if (v < out->min[a]) out->min[a] = v;
            if (v > out->max[a]) out->max[a] = v;
        }
}

s32 Aabb_Overlap(const Aabb* a, const Aabb* b) {
    for (s32 i = 0; i < 3; i++)
        if (a->max[i] < b->min[i] || b->max[i] < a->min[i]) return 0;
    return 1;
}

s32 Obb_Overlap(const Vec3f* extA, const Vec3f* rowsA, const Vec3f* centreA, const Vec3f* extB,
                const Vec3f* rowsB, const Vec3f* centreB) {
    auto dot = [](const Vec3f& p, const Vec3f& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
    auto cross = [](const Vec3f& p, const Vec3f& q) {
        return Vec3f{p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
    };
    const f32 ea[3] = {extA->x, extA->y, extA->z};
    const f32 eb[3] = {extB->x, extB->y, extB->z};
    Vec3f d = {centreB->x - centreA->x, centreB->y - centreA->y, centreB->z - centreA->z};
    auto separates = [&](const Vec3f& axis) {
        f32 ra = 0, rb = 0;
        for (s32 i = 0; i < 3; i++) {
            ra += ea[i] * std::fabs(dot(rowsA[i], axis));
            rb += eb[i] * std::fabs(dot(rowsB[i], axis));
        }
        // The axis need not have unit length, since both sides scale with it. Parallel edges give
        // a zero axis, where 0 > 0 fails and nothing is separated.
        return std::fabs(dot(d, axis)) > ra + rb;
    };
    // Separating axis test: the six face normals come first, then the nine edge cross products,
    // and one gap is enough to end it.
    for (s32 i = 0; i < 3; i++)
        if (separates(rowsA[i]) || separates(rowsB[i])) return 0;
    for (s32 i = 0; i < 3; i++)
        for (s32 j = 0; j < 3; j++)
            if (separates(cross(rowsA[i], rowsB[j]))) return 0;
    return 1;
}
