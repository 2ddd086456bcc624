#include "game/vehicle/rigidbody.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/vehicle/car.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/libc/convert.h"

namespace {
// Bytes between hull vertices once found; 0 unknown or unusable.
s32 sHullStride = 0;

// The built-in constants of Math_SinCos, in the order of the cart tables.
constexpr f64 kSinCosBuiltin[kScCount] = {
    3.14159265, -3.14159265, 3.14159265, 0.1591549, 6.283185,
    1.0, -0.1666667, 0.008333333, -0.0001984127, 2.755732e-6, -2.505211e-8,
    1.0, -0.5, 0.04166667, -0.001388889, 2.480159e-5, -2.755732e-7, 2.087675e-9,
};

// The angle is brought into [-pi, pi] by whole turns, then both Taylor
// polynomials run (sine to x^11, cosine to x^12).
void sinCosWith(const f64* k, f32 angle, f32* s, f32* c) {
    f64 x = angle;
    if (x > k[kScPosLimit]) {
        s32 turns = Math_TruncS32((k[kScHalfTurn] + x) * k[kScInvTurn]);
        x -= turns * k[kScTurn];
    } else if (x < k[kScNegLimit]) {
        s32 turns = Math_TruncS32((x - k[kScHalfTurn]) * k[kScInvTurn]);
        x -= turns * k[kScTurn];
    }
    f64 x2 = x * x;
    f64 sp = k[kScSin0 + 5];
    for (s32 i = 4; i >= 0; i--) sp = sp * x2 + k[kScSin0 + i];
    f64 cp = k[kScCos0 + 6];
    for (s32 i = 5; i >= 0; i--) cp = cp * x2 + k[kScCos0 + i];
    *s = f32(sp * x);
    *c = f32(cp);
}

void combine(Vec3f* out, const Vec3f& a, f32 ka, const Vec3f& b, f32 kb) {
    out->x = a.x * ka + b.x * kb;
    out->y = a.y * ka + b.y * kb;
    out->z = a.z * ka + b.z * kb;
}

// Turns rows i and j by (s, c): row i' = c ri + s rj, row j' = c rj - s ri.
void turnRows(Vec3f* rows, s32 i, s32 j, f32 s, f32 c) {
    Vec3f ri = rows[i], rj = rows[j];
    combine(&rows[i], ri, c, rj, s);
    combine(&rows[j], rj, c, ri, -s);
}

Vec3f hullVertex(s32 stride, s32 index) {
    const f32* p = reinterpret_cast<const f32*>(kHullVerts + stride * index);
    return {p[0], p[1], p[2]};
}

Vec3f faceNormal(s32 stride, const HullFace* f) {
    Vec3f a = hullVertex(stride, f->index[0]), b = hullVertex(stride, f->index[1]),
          c = hullVertex(stride, f->index[2]);
    Vec3f ab, ac, n;
    Vec3f_Sub(&ab, &b, &a);
    Vec3f_Sub(&ac, &c, &a);
    Vec3f_Cross(&n, &ab, &ac);
    Vec3f_Normalize(&n, &n);
    return n;
}

// How far the hull's quads are from flat when its vertices are read at
// `stride`: the largest distance of a quad's fourth vertex from the plane of
// its first three (0 without quads), or -1 when a face has more than 4
// vertices or names a vertex beyond the data at that stride.
constexpr f32 kHullFlatTolerance = 1e-3f;

f32 hullWarp(s32 stride) {
    s32 fit = kHullVertBytes / stride;
    f32 worst = 0;
    for (s32 i = 0; i < kHullFaceCount; i++) {
        const HullFace* f = &kHullFaces[i];
        s32 count = f->count;
        if (count < 0 || count > 4) return -1;
        s32 used = count > 3 ? count : 3;
        for (s32 k = 0; k < used; k++)
            if (f->index[k] < 0 || f->index[k] >= fit) return -1;
        Vec3f n = faceNormal(stride, f);
        f32 len;
        Vec3f_Dot(&len, &n, &n);
        // A face without a normal (its first three vertices in a line, as
        // when the data is read at the wrong stride) is as far from flat
        // as a face can be.
        if (!(std::fabs(len - 1.0f) < 1e-3f)) {
            worst = INFINITY;
            continue;
        }
        if (count == 4) {
            Vec3f v0 = hullVertex(stride, f->index[0]), v3 = hullVertex(stride, f->index[3]), d;
            Vec3f_Sub(&d, &v3, &v0);
            f32 dist;
            Vec3f_Dot(&dist, &n, &d);
            dist = std::fabs(dist);
            if (!(dist <= worst)) worst = std::isnan(dist) ? INFINITY : dist;
        }
    }
    return worst;
}
}  // namespace

s32 Hull_VertexStride(void) { return sHullStride; }
void Hull_Reset(void) { sHullStride = 0; }

void Init_TriNormals(void) {
    if (gHullNormalsReady) return;
    gHullNormalsReady = 1;
    sHullStride = 0;
    // The stride is the one whose quads are flat; the real cart's quads
    // may be warped, so failing that it is the one whose quads are the
    // flattest, and the hull is kept as it is (normals from each face's
    // first three vertices) rather than car-against-car contact given up.
    f32 warp = -1;
    for (s32 stride : {36, 12}) {
        f32 w = hullWarp(stride);
        if (w < 0 || (sHullStride && (warp < kHullFlatTolerance || !(w < warp)))) continue;
        sHullStride = stride, warp = w;
    }
    if (!sHullStride) {
        Port_Log("vehicle: the car hull fits neither vertex stride; hull contacts are off");
        for (s32 i = 0; i < kHullFaceCount; i++) gHullNormals[i] = {0, 0, 0};
        return;
    }
    if (!(warp < kHullFlatTolerance))
        Port_Log("vehicle: the car hull's quads are up to %g off flat; kept as they are", f64(warp));
    Port_Log("vehicle: hull vertex stride %d", sHullStride);
    for (s32 i = 0; i < kHullFaceCount; i++) gHullNormals[i] = faceNormal(sHullStride, &kHullFaces[i]);
}

void RigidBody_Init(RigidBody* rb, RigidBodyParams* p) {
    Port_Convert(p, sizeof(RigidBodyParams) / 4, 4);
    Body* b = &rb->body;
    f32 m = p->mass;
    b->mass = m;
    b->invMass = 1.0f / m;
    b->halfExtents = p->halfExtents;
    f32 len;
    Vec3f_Length(&len, &b->halfExtents);
    b->boundRadius = f32(len + 0.1);
    b->coef = p->bodyCoef;
    b->hullFaceCount = kHullFaceCount;
    b->hullEntryCount = kHullEntryCount;
    b->hullVertCount = kHullVertCount;
    b->hullFaces = &kHullFaces[0];
    b->hullNormals = &gHullNormals[0];
    b->hullEntries = &kHullEntries[0];
    b->hullVerts = &kHullVerts[0];
    Init_TriNormals();

    f32 hx = p->halfExtents.x, hy = p->halfExtents.y, hz = p->halfExtents.z;
    f32 ixx = (hy * hy + hz * hz) * m * 0.33333334f;
    f32 iyy = m * (hz * hz + hx * hx) * 0.33333334f;
    f32 izz = (hy * hy + hx * hx) * m * 0.33333334f;
    b->inertiaDiag[0] = ixx, b->inertiaDiag[1] = iyy, b->inertiaDiag[2] = izz;
    b->invInertiaDiag[0] = 1.0f / ixx, b->invInertiaDiag[1] = 1.0f / iyy, b->invInertiaDiag[2] = 1.0f / izz;
    for (BodyState* s : {&b->prev, &b->state}) {
        s->pos = s->vel = s->angvel = {0, 0, 0};
        s->rot[0] = {1, 0, 0}, s->rot[1] = {0, 1, 0}, s->rot[2] = {0, 0, 1};
        s->inertia = {ixx, iyy, izz, 0, 0, 0};
        s->invInertia = {1.0f / ixx, 1.0f / iyy, 1.0f / izz, 0, 0, 0};
    }
    b->contacts = nullptr;
    b->contactCount = 0;
    rb->engineRpm = 100;
    rb->gear = 1;
    rb->steerAngle = 0;
    rb->airborneTime = 0;

    // The steering law angle = k / (|v| + c) gives the standstill lock at 0
    // and the fast lock at 27.777779 units/s.
    f32 a = p->lockFast * 0.01745f, bl = p->lockStandstill * 0.01745f;
    if (bl == a) {
        // Equal locks are the law's limit as c grows: the same lock at
        // every speed. c = 0 / 0 would make every steer angle NaN and
        // the car after it; a c no speed can move keeps k / (|v| + c) = b.
        b->steerC = kSteerConstantLockC;
    } else {
        b->steerC = a * 27.777779f / (bl - a);
    }
    b->steerK = bl * b->steerC;

    p->dampingRatio = sqrtf(p->springRate * m) * p->dampingRatio;

    for (s32 i = 0; i < 4; i++) {
        Wheel* w = &rb->wheels[i];
        w->attach = p->attach[i];
        w->springRate = p->springRate;
        w->damping = p->dampingRatio;
        w->springOffset = p->springOffset;
        w->lift = p->lift;
        w->droop = p->droop;
        w->restHeight = p->restHeight;
        w->groundNormal[0] = 0, w->groundNormal[1] = 0, w->groundNormal[2] = 1.0f;
        w->surface = 0;
        w->gripFactor = 1.0f;
        w->mass = 30.0f;
        w->invMass = 1.0f / p->wheelInvMassDiv;
        f32 r = p->wheelRadius;
        w->radius = r;
        w->coef = p->wheelCoef;
        w->extents = p->wheelExtents;
        f32 ib = (3 * r * r + 0.36f) * 30.0f * 0.083333336f, is = 6 * r * r * 30.0f * 0.2f;
        w->inertiaDiag[0] = ib, w->inertiaDiag[1] = ib, w->inertiaDiag[2] = is;
        w->invInertiaDiag[0] = 1.0f / ib, w->invInertiaDiag[1] = 1.0f / ib, w->invInertiaDiag[2] = 1.0f / is;
        memset(w->hullFields, 0, sizeof w->hullFields);
        for (BodyState* s : {&w->prev, &w->state}) {
            s->pos = p->wheelPos[i];
            s->vel = s->angvel = {0, 0, 0};
            s->rot[0] = {1, 0, 0}, s->rot[1] = {0, 1, 0}, s->rot[2] = {0, 0, 1};
        }
    }
}

void Math_SinCos(f32 angle, f32* s, f32* c) { sinCosWith(kSinCosBuiltin, angle, s, c); }

s32 Math_SolveQuadratic(f32 a, f32 b, f32 c, f32* x1, f32* x2) {
    f32 d = b * b - 4 * a * c;
    if (!(d >= 0) || !(std::fabs(a) > kQuadraticEps)) return 0;
    f32 r = sqrtf(d);
    *x1 = (r - b) / (2 * a);
    *x2 = (-b - r) / (2 * a);
    return 1;
}

void Basis_RotateRows(Vec3f* basis, f32 angle) {
    f32 s, c;
    Math_SinCos(angle, &s, &c);
    turnRows(basis, 0, 1, s, c);
}

void Mtx2x3_RotateY(Vec3f* rows, f32 angle) {
    f32 s, c;
    sinCosWith(kRotY2x3Consts, angle, &s, &c);
    turnRows(rows, 0, 1, s, c);
}

void Mtx3_RotateY(Vec3f* rows, f32 angle) {
    f32 s, c;
    sinCosWith(kRotYConsts, angle, &s, &c);
    turnRows(rows, 2, 0, s, c);
}

void Mtx3_RotateAxisAngle(Vec3f* rows, const Vec3f* axis, f32 angle) {
    if (std::fabs(angle) < 1e-6f) return;
    f32 s, c;
    Math_SinCos(angle * 0.5f, &s, &c);
    f32 x = axis->x * s, y = axis->y * s, z = axis->z * s, w = c;
    f32 m[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
    };
    for (s32 i = 0; i < 3; i++) {
        Vec3f v = rows[i];
        rows[i].x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
        rows[i].y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
        rows[i].z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
    }
}

void Mtx3_RotateByVector(Vec3f* rows, const Vec3f* v) {
    f32 sq = v->x * v->x + v->y * v->y + v->z * v->z;
    if (!(sq >= 1e-12f)) return;
    f32 len = sqrtf(sq);
    Vec3f axis = {v->x / len, v->y / len, v->z / len};
    Mtx3_RotateAxisAngle(rows, &axis, len);
}

void Inertia_RotateDiag(const Vec3f* r, const f32* d, Tensor* out) {
    Tensor t = {0, 0, 0, 0, 0, 0};
    for (s32 k = 0; k < 3; k++) {
        t.xx += d[k] * r[k].x * r[k].x;
        t.yy += d[k] * r[k].y * r[k].y;
        t.zz += d[k] * r[k].z * r[k].z;
        t.xy += d[k] * r[k].x * r[k].y;
        t.xz += d[k] * r[k].x * r[k].z;
        t.yz += d[k] * r[k].y * r[k].z;
    }
    *out = t;
}

void Tensor_MulVec3f(Vec3f* out, const Tensor* t, const Vec3f* v) {
    Vec3f in = *v;
    out->x = t->xx * in.x + t->xy * in.y + t->xz * in.z;
    out->y = t->xy * in.x + t->yy * in.y + t->yz * in.z;
    out->z = t->xz * in.x + t->yz * in.y + t->zz * in.z;
}

void Basis_Orthonormalize(Vec3f* rows) {
    Vec3f c;
    Vec3f_Cross(&c, &rows[0], &rows[1]);
    f32 len;
    Vec3f_Length(&len, &c);
    // Parallel or zero rows have no basis to keep; normalising would give NaN.
    if (!(len >= 1e-6f)) return;
    Vec3f_Cross(&rows[1], &c, &rows[0]);
    Vec3f_Normalize(&rows[0], &rows[0]);
    Vec3f_Normalize(&rows[1], &rows[1]);
    Vec3f_Normalize(&rows[2], &c);
}

void Mtx3_MulVec3f(Vec3f* out, const Vec3f* r, const Vec3f* v) {
    Vec3f in = *v;
    out->x = r[0].x * in.x + r[0].y * in.y + r[0].z * in.z;
    out->y = r[1].x * in.x + r[1].y * in.y + r[1].z * in.z;
    out->z = r[2].x * in.x + r[2].y * in.y + r[2].z * in.z;
}

void Mtx3_MulVec3fTransposed(Vec3f* out, const Vec3f* r, const Vec3f* v) {
    Vec3f in = *v;
    out->x = in.x * r[0].x + in.y * r[1].x + in.z * r[2].x;
    out->y = in.x * r[0].y + in.y * r[1].y + in.z * r[2].y;
    out->z = in.x * r[0].z + in.y * r[1].z + in.z * r[2].z;
}

void Mtx3_MulDiff(Vec3f* out, const Vec3f* rows, const Vec3f* a, const Vec3f* b) {
    Vec3f d = {b->x - a->x, b->y - a->y, b->z - a->z};
    Mtx3_MulVec3f(out, rows, &d);
}

void Vec3f_TransformTransposed(Vec3f* out, const Vec3f* rows, const Vec3f* t, const Vec3f* v) {
    Vec3f origin = *t;
    Mtx3_MulVec3fTransposed(out, rows, v);
    out->x += origin.x;
    out->y += origin.y;
    out->z += origin.z;
}

void Mtx3_SetRotation(Car* car, f32 a, f32 b, f32 c) {
    Vec3f* rows = car->rb.body.prev.rot;
    for (s32 i = 0; i < 3; i++)
        rows[i] = {kSetRotationBasis[3 * i], kSetRotationBasis[3 * i + 1], kSetRotationBasis[3 * i + 2]};
    Mtx2x3_RotateY(rows, -a);
    Basis_RotateRows(rows, b);
    Mtx3_RotateY(rows, c);
}
