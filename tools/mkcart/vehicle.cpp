/*
 * Builds the car's hull, a box of 12 vertices and 10 quads, and writes it to the data segment with
 * the constants of the vehicle physics, damage and surfaces. Cart_DefaultVehicleData fills in the
 * values that are tables, the caller may change them, and Cart_PutVehicleData writes everything at
 * fixed addresses. Cart_HullVertex is the one source of the hull's shape: the face winding and the
 * stored vertices both come from it, so they agree when it changes.
 */
#include "tools/mkcart/vehicle.h"

#include <cmath>
#include <cstring>

#include "gmor_addr.h"
#include "port/src/ram.h"
#include "tools/mkcart/cart_bytes.h"
#include "tools/mkcart/dataseg.h"

namespace {
// Five range constants (pi, -pi, pi, 1/(2 pi), 2 pi), then six sine coefficients from 1 and -1/3!
// to -1/11!, then seven cosine coefficients from 1 and -1/2! to 1/12!. The order matters, since
// the table is copied out by position.
constexpr f64 kSinCos[18] = {
    3.14159265, -3.14159265, 3.14159265, 0.1591549, 6.283185,
    1.0, -0.1666667, 0.008333333, -0.0001984127, 2.755732e-6, -2.505211e-8,
    1.0, -0.5, 0.04166667, -0.001388889, 2.480159e-5, -2.755732e-7, 2.087675e-9,
};

// Gives a float's bit pattern, so that Cart_PutData32 can store it as a word without converting
// its value.
u32 bits(f32 v) { return CartWriter::bits(v); }

// The ten quads of the hull, each ordered so that the normal of its first
// three vertices points away from the centre.
void hullFaces(s32 faces[10][4]) {
    // n counts the faces filled; the eight side quads and two end caps below use up the ten rows
    // of the array exactly.
    s32 n = 0;
    auto add = [&](s32 a, s32 b, s32 c, s32 d) {
        f32 va[3], vb[3], vc[3], vd[3];
        Cart_HullVertex(a, va), Cart_HullVertex(b, vb), Cart_HullVertex(c, vc), Cart_HullVertex(d, vd);
        f32 e1[3] = {vb[0] - va[0], vb[1] - va[1], vb[2] - va[2]};
        f32 e2[3] = {vc[0] - va[0], vc[1] - va[1], vc[2] - va[2]};
        f32 nn[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The midpoint of the diagonal a to c serves as the outward direction, which works only
        // because the hull is centred on the origin.
        f32 centre[3] = {(va[0] + vc[0]) / 2, (va[1] + vc[1]) / 2, (va[2] + vc[2]) / 2};
        // A positive dot product means the normal already points outward; otherwise the order is
        // reversed. The first side quad comes in as 0, 4, 5, 1 with normal (0, 0, 2) and midpoint
        // (-1, 0, -1), which gives -2, so it is stored as 1, 5, 4, 0.
        bool out = nn[0] * centre[0] + nn[1] * centre[1] + nn[2] * centre[2] > 0;
        s32* f = faces[n++];
        if (out) f[0] = a, f[1] = b, f[2] = c, f[3] = d;
        else f[0] = d, f[1] = c, f[2] = b, f[3] = a;
    };
    // Each side quad joins corners j and j + 1 of one section to the same corners of the next; the
    // % 4 closes the ring from corner 3 back to 0.
    for (s32 s = 0; s < 2; s++)
        for (s32 j = 0; j < 4; j++) add(s * 4 + j, (s + 1) * 4 + j, (s + 1) * 4 + (j + 1) % 4, s * 4 + (j + 1) % 4);
    // Both caps are given in the same corner order, so the test in add reverses the one at x = -2
    // and keeps the one at x = 2.
    add(0, 1, 2, 3);
    add(8, 9, 10, 11);
}
}  // namespace

// index runs from 0 to 11: index / 4 picks the section at x = -2, 0 or 2, index % 4 the corner as
// (y, z). Index 6 is section 1, corner 2, so (0, 0.5, 1).
void Cart_HullVertex(s32 index, f32 out[3]) {
    // Three sections along x, four corners around each.
    static const f32 kCorner[4][2] = {{-0.5f, -1}, {0.5f, -1}, {0.5f, 1}, {-0.5f, 1}};
    out[0] = -2.0f + 2.0f * f32(index / 4);
    out[1] = kCorner[index % 4][0];
    out[2] = kCorner[index % 4][1];
}

CartVehicleData Cart_DefaultVehicleData(s32 hullStride) {
    CartVehicleData d;
    d.hullStride = hullStride;
    // The copy length is that of kSinCos, so both destination arrays must hold at least its 18
    // doubles.
    memcpy(d.rotYConsts, kSinCos, sizeof kSinCos);
    memcpy(d.rotY2x3Consts, kSinCos, sizeof kSinCos);
    d.surfaceKeys = {{2001, 2}, {2002, 3}, {2003, 4}, {2004, 5}, {2005, 6},
                     {2006, 7}, {2007, 8}, {2008, 10}, {2009, 1}, {2010, -3}};
    return d;
}

int Cart_PutVehicleData(Cart* cart, const CartVehicleData& d) {
    int rc = 0;
    s32 faces[10][4];
    hullFaces(faces);
    CartBytes faceBytes(10 * 24, 0);
    for (s32 i = 0; i < 10; i++) {
        // A face record is 24 bytes: a tag equal to its index, the vertex count 4, then four
        // vertex indices from offset 8.
        CartWriter f{faceBytes, 24 * u32(i)};
        f.u32at(0, u32(i));  // tag
        f.u32at(4, 4);
        for (s32 k = 0; k < 4; k++) f.u32at(8 + 4 * u32(k), u32(faces[i][k]));
    }
    // Any stride other than 36 or 12 lays the vertices out at 36, and the next line then spoils
    // the first face's first index. Vertex 40 would start at byte 1440 or 480, past the 432 bytes
    // of vertices at either stride.
    s32 stride = d.hullStride == 36 || d.hullStride == 12 ? d.hullStride : 36;
    if (stride != d.hullStride) CartWriter{faceBytes}.u32at(8, 40);  // fits neither stride
    rc |= Cart_PutData(cart, GameAddr::kHullFaces, faceBytes.data(), u32(faceBytes.size()));
    u8 entries[20 * 16] = {};
    rc |= Cart_PutData(cart, GameAddr::kHullEntries, entries, sizeof entries);
    // 432 bytes hold 12 vertices of 36. At stride 12 the vertices fill only the first 144, and the
    // rest is written as zeros.
    CartBytes verts(432, 0);
    for (s32 k = 0; k < 12; k++) {
        f32 v[3];
        Cart_HullVertex(k, v);
        CartWriter p{verts, u32(stride * k)};
        p.vecAt(0, v[0], v[1], v[2]);
        // What a 36-byte vertex carries beyond its position: not read here.
        if (stride == 36)
            for (u32 c = 12; c < 36; c++) p.u8at(c, u8(0xA0 + k));
    }
    rc |= Cart_PutData(cart, GameAddr::kHullVerts, verts.data(), u32(verts.size()));
    rc |= Cart_PutData32(cart, GameAddr::gHullNormalsReady, 0);
    rc |= Cart_PutDataF64(cart, GameAddr::kQuadraticEps, d.quadraticEps);
    // In this and the later loops the address step follows the element size: 8 bytes for an f64, 4
    // for an f32 or s32.
    for (s32 i = 0; i < 18; i++) {
        rc |= Cart_PutDataF64(cart, GameAddr::kRotYConsts + 8 * i, d.rotYConsts[i]);
        rc |= Cart_PutDataF64(cart, GameAddr::kRotY2x3Consts + 8 * i, d.rotY2x3Consts[i]);
    }
    for (s32 i = 0; i < 9; i++) rc |= Cart_PutData32(cart, GameAddr::kSetRotationBasis + 4 * i, bits(d.setRotationBasis[i]));
    rc |= Cart_PutDataF64(cart, GameAddr::kPolyMinSegLenSq, d.polyMinSegLenSq);
    rc |= Cart_PutDataF64(cart, GameAddr::kPlaneParallelEps, d.planeParallelEps);
    for (s32 i = 0; i < 13; i++) rc |= Cart_PutDataF64(cart, GameAddr::kWheelTorqueConsts + 8 * i, d.wheelTorque[i]);
    for (s32 i = 0; i < 4; i++)
        rc |= Cart_PutData32(cart, GameAddr::kSuspensionForwardOffsets + 4 * i, bits(d.suspensionForward[i]));
    rc |= Cart_PutDataF64(cart, GameAddr::kPullDownMinNormalY, d.pullDownMinNormalY);
    rc |= Cart_PutDataF64(cart, GameAddr::kPullDownRate, d.pullDownRate);
    for (s32 i = 0; i < 3; i++) {
        rc |= Cart_PutData32(cart, GameAddr::kUpAxis + 4 * i, bits(d.upAxis[i]));
        rc |= Cart_PutData32(cart, GameAddr::kZeroVector + 4 * i, bits(d.zeroVector[i]));
    }
    rc |= Cart_PutData32(cart, GameAddr::gKinematicEnabled, d.kinematicEnabled);
    rc |= Cart_PutDataF64(cart, GameAddr::kAngleEpsilon, d.angleEpsilon);
    rc |= Cart_PutDataF64(cart, GameAddr::kAngleScale, d.angleScale);
    for (s32 i = 0; i < 6; i++) rc |= Cart_PutData32(cart, GameAddr::kContactSumStart + 4 * i, bits(d.contactSumStart[i]));
    rc |= Cart_PutDataF64(cart, GameAddr::kTiltUpThreshold, d.tiltUpThreshold);
    for (s32 i = 0; i < 4; i++) rc |= Cart_PutDataF64(cart, GameAddr::kSweepConsts + 8 * i, d.sweep[i]);
    rc |= Cart_PutDataF64(cart, GameAddr::kHitForceTrack, d.hitForceTrack);
    rc |= Cart_PutDataF64(cart, GameAddr::kHitForceCars, d.hitForceCars);
    for (s32 i = 0; i < 5; i++) rc |= Cart_PutData32(cart, GameAddr::kHitZoneBounds + 4 * i, bits(d.zoneBounds[i]));
    rc |= Cart_PutData32(cart, GameAddr::kDamageDivisor, bits(d.damageDivisor));
    rc |= Cart_PutDataF64(cart, GameAddr::kWreckDelay, d.wreckDelay);
    rc |= Cart_PutDataF64(cart, GameAddr::kDentDistFactor, d.dentDistFactor);
    for (s32 i = 0; i < 3; i++) rc |= Cart_PutData32(cart, GameAddr::kLinesBigHit + 4 * i, u32(d.linesBigHit[i]));
    for (s32 i = 0; i < 4; i++) rc |= Cart_PutData32(cart, GameAddr::kLinesMidHit + 4 * i, u32(d.linesMidHit[i]));
    for (s32 i = 0; i < 5; i++) rc |= Cart_PutData32(cart, GameAddr::kLinesWreck + 4 * i, u32(d.linesWreck[i]));
    rc |= Cart_PutDataF64(cart, GameAddr::kHpPerDamage, d.hpPerDamage);
    for (s32 i = 0; i < 11; i++) rc |= Cart_PutDataF64(cart, GameAddr::kHitScoreConsts + 8 * i, d.hitScore[i]);
    rc |= Cart_PutDataF64(cart, GameAddr::kPropGravity, d.propGravity);
    rc |= Cart_PutDataF64(cart, GameAddr::kPropFlightEnd, d.propFlightEnd);
    // A single byte has no byte order, so the field's address can be passed as it is.
    rc |= Cart_PutData(cart, GameAddr::gRightingRequest, &d.rightingRequest, 1);
    rc |= Cart_PutDataF64(cart, GameAddr::kKinematicSlowDown, d.kinematicSlowDown);
    rc |= Cart_PutDataF64(cart, GameAddr::kReverseAngleScale, d.reverseAngleScale);
    rc |= Cart_PutDataF32(cart, GameAddr::kReverseAngleMin, d.reverseAngleMin);
    // Rows of 8 bytes follow one another from here: the key as a word, the type in one byte, three
    // zero bytes. A negative type keeps its low byte, so -3 is stored as 0xFD.
    u32 at = GameAddr::kSurfaceKeys;
    for (const CartSurfaceKey& k : d.surfaceKeys) {
        CartBytes row(8, 0);
        CartWriter{row}.u32at(0, u32(k.key));
        row[4] = u8(k.type);
        rc |= Cart_PutData(cart, at, row.data(), 8);
        at += 8;
    }
    // The end row, with key -1, goes where the loop stopped: at +80 after the ten default keys, or
    // at the table's start when there are none.
    if (d.endRow) {
        u8 row[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        rc |= Cart_PutData(cart, at, row, 8);
    }
    return rc ? -1 : 0;
}
