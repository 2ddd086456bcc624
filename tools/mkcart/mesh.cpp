/*
 * Builds track collision meshes as lists of vertices and faces, then packs them into one block of
 * bytes. The shape functions add quads through Mesh_AddQuad and end with Mesh_FitGrid, which sizes
 * the face grid from the vertices present, so vertices go in first. Mesh_Build then sorts faces
 * into grid cells, fixes the offset of each table and writes the tables through a CartWriter. The
 * block's pointers hold the caller's base plus an offset, so the bytes are right just for that
 * base.
 */
#include "tools/mkcart/mesh.h"

#include <algorithm>
#include <cmath>

#include "tools/mkcart/cart_bytes.h"

namespace {
MeshVec sub(MeshVec a, MeshVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
MeshVec cross(MeshVec a, MeshVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 dot(MeshVec a, MeshVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Uses the first three vertices alone, so a quad has to be planar for the result to hold for all
// of it. A face with no area has no direction and gets (0, 1, 0) rather than a division by zero.
MeshVec faceNormal(const MeshDesc& d, const MeshFace& f) {
    if (f.hasNormal || f.count < 3) return f.normal;
    MeshVec n = cross(sub(d.verts[f.v[1]], d.verts[f.v[0]]), sub(d.verts[f.v[2]], d.verts[f.v[0]]));
    f64 len = std::sqrt(f64(n.x) * n.x + f64(n.y) * n.y + f64(n.z) * n.z);
    if (len == 0) return {0, 1, 0};
    return {f32(n.x / len), f32(n.y / len), f32(n.z / len)};
}

// The cells [lo, hi] that the grid coordinate range [a, b] covers; a face
// ending exactly on a cell edge does not reach into the next cell.
void cellRange(f32 a, f32 b, s16 origin, u16 cell, s32 count, s32* lo, s32* hi) {
    // With origin 0 and cells of 16, the range 0 to 16 gives 0.0 and 1.0, and the whole upper end
    // is pulled back to cell 0. A range of no width, such as a wall at x = 32, keeps its one cell,
    // 2. The clamp puts anything beyond the grid into an edge cell, so no face goes unlisted.
    f64 ga = (f64(a) - origin) / cell, gb = (f64(b) - origin) / cell;
    s32 l = s32(std::floor(ga)), h = s32(std::floor(gb));
    if (gb == std::floor(gb) && h > l) h--;
    *lo = std::clamp(l, 0, count - 1);
    *hi = std::clamp(h, 0, count - 1);
}

u32 align4(u32 v) { return (v + 3) & ~3u; }
}  // namespace

s32 Mesh_AddQuad(MeshDesc* d, MeshVec a, MeshVec b, MeshVec c, MeshVec e, MeshVec facing, s16 texture, u8 flags) {
    // Each quad brings four vertices of its own and shares none with its neighbours. The indices
    // are 16 bits wide, which bounds a mesh at 65536 vertices.
    u16 base = u16(d->verts.size());
    MeshVec n = cross(sub(b, a), sub(c, a));
    // Reversing the order flips the normal. A floor given as (0,0,0), (4,0,0), (4,0,4), (0,0,4)
    // has a cross product of (0, -16, 0), against an upward facing, so it is stored from the last
    // corner back to the first.
    if (dot(n, facing) >= 0) d->verts.insert(d->verts.end(), {a, b, c, e});
    else d->verts.insert(d->verts.end(), {e, c, b, a});
    MeshFace f = {};
    for (s32 i = 0; i < 4; i++) f.v[i] = u16(base + i);
    f.count = 4;
    f.flags = flags;
    f.texture = texture;
    d->faces.push_back(f);
    return s32(d->faces.size() - 1);
}

void Mesh_FitGrid(MeshDesc* d, u16 cell) {
    f32 minX = 1e30f, minZ = 1e30f, maxX = -1e30f, maxZ = -1e30f;
    for (const MeshVec& v : d->verts) {
        minX = std::min(minX, v.x * d->gridScale), maxX = std::max(maxX, v.x * d->gridScale);
        minZ = std::min(minZ, v.z * d->gridScale), maxZ = std::max(maxZ, v.z * d->gridScale);
    }
    d->cellX = d->cellZ = cell;
    // The origin is rounded down to a whole cell, also below zero. For the ring, whose vertices
    // reach from -100 to 100, cells of 16 give an origin of -112 and ceil(212 / 16) = 14 cells.
    d->gridOriginX = s16(std::floor(minX / cell) * cell);
    d->gridOriginZ = s16(std::floor(minZ / cell) * cell);
    // A mesh with no extent along an axis still gets one cell.
    d->gridW = u16(std::max(1.0f, std::ceil((maxX - d->gridOriginX) / cell)));
    d->gridH = u16(std::max(1.0f, std::ceil((maxZ - d->gridOriginZ) / cell)));
    // The object grid is in vertex units, so the scale is divided out again. It starts at the same
    // corner in cells of 64, and its counts are held to 1 to 255 to fit a byte: the ring's 212
    // units take 4 cells.
    d->coarseOriginX = f32(d->gridOriginX) / d->gridScale;
    d->coarseOriginZ = f32(d->gridOriginZ) / d->gridScale;
    d->coarseCellX = d->coarseCellZ = 64;
    d->coarseW = u8(std::clamp(s32(std::ceil((maxX / d->gridScale - d->coarseOriginX) / 64)), 1, 255));
    d->coarseH = u8(std::clamp(s32(std::ceil((maxZ / d->gridScale - d->coarseOriginZ) / 64)), 1, 255));
}

MeshDesc Mesh_Plane(s32 n, f32 quad, f32 y) {
    MeshDesc d;
    for (s32 i = 0; i < n; i++)
        for (s32 k = 0; k < n; k++) {
            f32 x0 = i * quad, z0 = k * quad, x1 = x0 + quad, z1 = z0 + quad;
            // The face count is read before the quad is added, so it is the new face's own index.
            Mesh_AddQuad(&d, {x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, {0, 1, 0},
                         s16(d.faces.size() % 4));
        }
    Mesh_FitGrid(&d, 16);
    return d;
}

MeshDesc Mesh_Ramp(f32 degrees, s32 n, f32 quad) {
    MeshDesc d;
    // Height is x times the slope, so neighbouring quads share their edge heights and the ramp has
    // no steps.
    f32 slope = std::tan(degrees * 3.14159265f / 180.0f);
    for (s32 i = 0; i < n; i++) {
        f32 x0 = i * quad, x1 = x0 + quad;
        Mesh_AddQuad(&d, {x0, x0 * slope, 0}, {x1, x1 * slope, 0}, {x1, x1 * slope, quad}, {x0, x0 * slope, quad},
                     {0, 1, 0}, 1);
    }
    Mesh_FitGrid(&d, 16);
    return d;
}

MeshDesc Mesh_Wall(bool seeThrough) {
    MeshDesc d;
    // The wall goes in before the floor so that it is face 0. It stands on the edge between cells
    // 1 and 2 along x, and cellRange lists it in cell 2.
    Mesh_AddQuad(&d, {32, 0, 0}, {32, 8, 0}, {32, 8, 64}, {32, 0, 64}, {-1, 0, 0}, 2, seeThrough ? 4 : 0);
    for (s32 i = 0; i < 4; i++)
        for (s32 k = 0; k < 4; k++) {
            // Each floor quad matches one grid cell of 16, so a cell lists one floor face, and
            // those at x cell 2 the wall as well.
            f32 x0 = i * 16.0f, z0 = k * 16.0f;
            Mesh_AddQuad(&d, {x0, 0, z0}, {x0 + 16, 0, z0}, {x0 + 16, 0, z0 + 16}, {x0, 0, z0 + 16}, {0, 1, 0}, 0);
        }
    Mesh_FitGrid(&d, 16);
    return d;
}

namespace {
// The ring road of 32 segments between radius 80 and 100: per segment its
// road quad, then (on a circuit) its inner wall facing outward, then its
// outer wall facing inward, 3 high.
constexpr s32 kRingSegments = 32;
constexpr f32 kRingInner = 80, kRingOuter = 100, kRingWall = 3;
f32 ringAngle(s32 i) { return 6.2831853f * i / kRingSegments; }
MeshVec ringPoint(f32 r, f32 a) { return {r * std::cos(a), 0, r * std::sin(a)}; }

// Adds three faces a segment with the inner wall and two without it, which fixes the face
// numbering: 96 faces for the loop, and 64 for the arena before its infield.
void addRing(MeshDesc* d, bool innerWall) {
    for (s32 i = 0; i < kRingSegments; i++) {
        const f32 a0 = ringAngle(i), a1 = ringAngle(i + 1);
        const MeshVec i0 = ringPoint(kRingInner, a0), i1 = ringPoint(kRingInner, a1);
        const MeshVec o0 = ringPoint(kRingOuter, a0), o1 = ringPoint(kRingOuter, a1);
        auto up = [](MeshVec v) { return MeshVec{v.x, kRingWall, v.z}; };
        Mesh_AddQuad(d, i0, o0, o1, i1, {0, 1, 0}, s16(i % 4));
        // Walls face the road: the inner one outward, the outer one inward.
        const MeshVec mid = {std::cos((a0 + a1) / 2), 0, std::sin((a0 + a1) / 2)};
        if (innerWall) Mesh_AddQuad(d, i0, i1, up(i1), up(i0), mid, 2);
        Mesh_AddQuad(d, o0, o1, up(o1), up(o0), {-mid.x, 0, -mid.z}, 2);
    }
}
}  // namespace

MeshDesc Mesh_Loop(void) {
    MeshDesc d;
    addRing(&d, true);
    for (s32 i = 0; i < kRingSegments; i++) {
        const f32 a0 = ringAngle(i);
        // The edge points lie one unit inside each wall, at radii 81 and 99. They go in as inner
        // then outer, since Mesh_Build reads node i's pair at 2i and 2i + 1.
        d.nodeEdges.push_back(ringPoint(kRingInner + 1, a0));
        d.nodeEdges.push_back(ringPoint(kRingOuter - 1, a0));
        d.nodeSpeeds.push_back(30.0f);
    }
    Mesh_FitGrid(&d, 16);
    return d;
}

MeshDesc Mesh_Arena(void) {
    MeshDesc d;
    addRing(&d, false);
    // The infield meets the road's inner edge at its vertices, with no seam
    // for a wheel to drop through. Angles of 45 degrees are segment ends, so
    // both square points of a sector lie on one side of the square and each
    // quad is planar and convex.
    const f32 half = 20;
    // Stretches the direction until its larger component reaches 20. At 45 degrees the factor is
    // about 28.28 and the point is the corner (20, 20); at 22.5 degrees it is about (20, 8.28).
    auto onSquare = [&](f32 a) {
        const f32 c = std::cos(a), s = std::sin(a), k = half / std::max(std::fabs(c), std::fabs(s));
        return MeshVec{c * k, 0, s * k};
    };
    Mesh_AddQuad(&d, {-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}, {0, 1, 0}, 0);
    for (s32 i = 0; i < kRingSegments; i++) {
        const f32 a0 = ringAngle(i), a1 = ringAngle(i + 1);
        Mesh_AddQuad(&d, onSquare(a0), ringPoint(kRingInner, a0), ringPoint(kRingInner, a1), onSquare(a1), {0, 1, 0},
                     s16(i % 4));
    }
    Mesh_FitGrid(&d, 16);
    return d;
}

bool Mesh_IsFloor(const MeshDesc& d, const MeshFace& f) {
    // The heights are compared exactly, which works for floors whose corners were all given the
    // same y. A face without vertices is no floor.
    for (s32 k = 1; k < f.count; k++)
        if (d.verts[f.v[k]].y != d.verts[f.v[0]].y) return false;
    return f.count > 0;
}

MeshBlock Mesh_Build(const MeshDesc& d, u32 base, bool bigEndian) {
    // Cells are numbered z + x * gridH, so those along z are neighbours in the tables.
    const u32 cells = u32(d.gridW) * d.gridH;
    // Face ids per cell, in face order.
    std::vector<std::vector<u16>> lists(cells);
    for (size_t i = 0; i < d.faces.size(); i++) {
        const MeshFace& f = d.faces[i];
        f32 minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
        for (s32 k = 0; k < f.count; k++) {
            const MeshVec& v = d.verts[f.v[k]];
            minX = std::min(minX, v.x * d.gridScale), maxX = std::max(maxX, v.x * d.gridScale);
            minZ = std::min(minZ, v.z * d.gridScale), maxZ = std::max(maxZ, v.z * d.gridScale);
        }
        if (f.count == 0) minX = maxX = minZ = maxZ = f32(d.gridOriginX);  // a vertex-less face: the first cell
        s32 x0, x1, z0, z1;
        cellRange(minX, maxX, d.gridOriginX, d.cellX, d.gridW, &x0, &x1);
        cellRange(minZ, maxZ, d.gridOriginZ, d.cellZ, d.gridH, &z0, &z1);
        for (s32 x = x0; x <= x1; x++)
            for (s32 z = z0; z <= z1; z++) lists[z + x * d.gridH].push_back(u16(i));
    }
    // A face counts once for each cell that lists it, so this total can exceed the number of
    // faces.
    u32 ids = 0;
    for (const auto& l : lists) ids += u32(l.size());

    MeshBlock b = {};
    b.base = base;
    // The tables follow the 112-byte record in order, padded to 4 bytes where 16-bit entries come
    // before. Mesh_Wall has 16 cells, 20 ids, 17 faces and 68 vertices: spans at 144, ids at 208,
    // faces at 248, vertices at 656, end at 1744.
    b.cellSpanOffset = 112;
    b.spansOffset = align4(b.cellSpanOffset + 2 * cells);
    b.faceIdsOffset = b.spansOffset + 4 * cells;
    b.facesOffset = align4(b.faceIdsOffset + 2 * ids);
    b.vertsOffset = b.facesOffset + 24 * u32(d.faces.size());
    u32 end = b.vertsOffset + 16 * u32(d.verts.size());
    if (!d.nodeSpeeds.empty()) {
        b.nodesOffset = end;
        b.nodeInfoOffset = b.nodesOffset + 24 * u32(d.nodeSpeeds.size());
        end = b.nodeInfoOffset + 8 * u32(d.nodeSpeeds.size());
    }
    // Filled with zeros, so record fields and padding that no write below reaches read as 0.
    b.bytes.assign(end, 0);
    b.bigEndian = bigEndian;
    CartWriter w{b.bytes, 0, bigEndian};

    w.u8at(4, d.coarseW);
    w.u8at(5, d.coarseH);
    w.f32at(16, d.trackScale);
    w.f32at(20, d.coarseOriginX);
    w.f32at(24, d.coarseOriginZ);
    w.f32at(28, d.coarseCellX);
    w.f32at(32, d.coarseCellZ);
    w.u16at(48, d.gridW);
    w.u16at(50, d.gridH);
    w.f32at(52, d.gridScale);
    // The cast keeps the bits of a negative origin: -112 is stored as 0xFF90.
    w.u16at(56, u16(d.gridOriginX));
    w.u16at(58, u16(d.gridOriginZ));
    w.u16at(60, d.cellX);
    w.u16at(62, d.cellZ);
    w.u32at(80, base + b.cellSpanOffset);
    w.u32at(84, base + b.spansOffset);
    w.u32at(88, base + b.faceIdsOffset);
    w.u32at(92, base + b.facesOffset);
    w.u32at(96, base + b.vertsOffset);

    u32 first = 0;
    // Each cell has a span of its own, so the first table maps c to c. A span is a start and a
    // count in the id table: in Mesh_Wall cell 8 starts at 8 with two ids, 0 and 9, and cell 9
    // starts at 10. Starts are 16 bits wide, which bounds the id total.
    for (u32 c = 0; c < cells; c++) {
        w.u16at(b.cellSpanOffset + 2 * c, u16(c));
        w.u16at(b.spansOffset + 4 * c, u16(first));
        w.u16at(b.spansOffset + 4 * c + 2, u16(lists[c].size()));
        for (u16 id : lists[c]) w.u16at(b.faceIdsOffset + 2 * first++, id);
    }
    for (size_t i = 0; i < d.faces.size(); i++) {
        const MeshFace& f = d.faces[i];
        u32 at = b.facesOffset + 24 * u32(i);
        // All four indices are written whatever the count; the count at offset 20 tells how many
        // belong to the face.
        for (s32 k = 0; k < 4; k++) w.u16at(at + 2 * k, f.v[k]);
        MeshVec n = faceNormal(d, f);
        w.f32at(at + 8, n.x), w.f32at(at + 12, n.y), w.f32at(at + 16, n.z);
        w.u8at(at + 20, f.count);
        w.u8at(at + 21, f.flags);
        w.u16at(at + 22, u16(f.texture));
    }
    for (size_t i = 0; i < d.verts.size(); i++) {
        u32 at = b.vertsOffset + 16 * u32(i);
        w.f32at(at, d.verts[i].x), w.f32at(at + 4, d.verts[i].y), w.f32at(at + 8, d.verts[i].z);
        // The byte at 12 changes with the vertex index, from 0x40 up to 0x7F, and starts again at
        // vertex 64.
        w.u8at(at + 12, u8(0x40 + i % 64)), w.u8at(at + 13, 0x80), w.u8at(at + 14, 0xC0);
    }
    for (size_t i = 0; i < d.nodeSpeeds.size(); i++) {
        u32 at = b.nodesOffset + 24 * u32(i);
        for (s32 e = 0; e < 2; e++) {
            const MeshVec& v = d.nodeEdges[2 * i + e];
            w.f32at(at + 12 * e, v.x), w.f32at(at + 12 * e + 4, v.y), w.f32at(at + 12 * e + 8, v.z);
        }
        // The info record holds the path speed as a whole number (s32).
        w.u32at(b.nodeInfoOffset + 8 * u32(i), u32(s32(d.nodeSpeeds[i])));
    }
    return b;
}
