/*
 * Validates a track's collision mesh and answers position, face and sight queries on it, and keeps
 * the table that maps track textures to surface types. Track_CheckMesh records the mesh that
 * passed, and Track_GetMesh hands out the running race's mesh only if it is that one, so the face
 * queries can index its tables without checking them again. A query goes from world position to
 * grid cell, from cell to span, and from span to face ids, which Track_GetFace turns into
 * polygons. Collecting ids uses the shared gFaceSeenBitmap, so two collections must not overlap.
 * Surface_InitTable must precede Surface_AddTexture.
 */
#include "game/vehicle/trackmesh.h"

#include <cmath>
#include <cstring>

#include "game/core/game.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/libc/convert.h"
#include "src/mem/mem.h"

namespace {
// The one mesh that passed Track_CheckMesh; queries answer only for it.
const TrackCollisionMesh* sCheckedMesh = nullptr;
// Entries Surface_InitTable allocated.
s32 sSurfaceCapacity = 0;
// A query of this mesh has dropped faces at its cap and said so.
bool sCapLogged = false;

bool finite(f32 v) { return std::isfinite(v); }

// Component by component: a whole-vector copy of cart data still in the
// cart's byte order would carry its bytes unconverted.
Vec3f loadVec(const Vec3f& v) { return {v.x, v.y, v.z}; }

// [block, block + size) as addresses, for the checks.
struct Range {
    u64 lo, hi;
    // count items of itemSize at addr lie inside, aligned to align.
    bool holds(u32 addr, u64 count, u32 itemSize, u32 align) const {
        if (addr % align) return false;
        // The sum is done in 64 bits so it cannot wrap: 8 items of 4 bytes at 0xFFFFFFF0 end at
        // 0x100000010 and fail, where 32 bits would give 0x10. An end equal to hi is still inside.
        u64 end = u64(addr) + count * itemSize;
        return addr >= lo && end <= hi;
    }
};

s32 refuse(const char* fault) {
    Port_Log("track: collision mesh refused: %s", fault);
    return -1;
}

// Walks the id table from firstId up to endId, including ids in gaps that no cell lists. The
// caller has already shown that the table is readable up to endId.
s32 checkFaces(const TrackCollisionMesh* m, const Range& r, u32 firstId, u32 endId) {
    u32 faces = m->faces.addr, verts = m->verts.addr;
    const u16* ids = m->faceIds;
    for (u32 k = firstId; k < endId; k++) {
        u32 id = ids[k];
        // The limit keeps id >> 3 inside the 2048-byte bitmap: the largest id, 16383, falls in
        // byte 2047.
        if (id >= u32(kMaxFaceId)) return refuse("a face id is 16384 or more");
        if (!r.holds(faces, id + 1, sizeof(TrackFace), 4)) return refuse("a face lies outside the block");
        const TrackFace* f = &m->faces[id];
        u32 count = f->count;
        // Code that copies a face's corners relies on this limit, such as the four-element array
        // in Car_GetFaceUnder.
        if (count > 4) return refuse("a face has more than 4 vertices");
        for (u32 v = 0; v < count; v++)
            if (!r.holds(verts, u32(f->v[v]) + 1, sizeof(TrackVertex), 4))
                return refuse("a vertex index lies outside the block");
        Vec3f n = loadVec(f->normal);
        if (!finite(n.x) || !finite(n.y) || !finite(n.z)) return refuse("a face normal is not finite");
    }
    return 0;
}

// Face grid cell of a world position, or -1 outside the grid.
s32 cellIndexOf(const TrackCollisionMesh* m, f32 x, f32 z) {
    // World units are scaled to grid units before the origin is taken off: with scale 2, origin
    // -100 and cell size 50, x = 10 gives (20 + 100) / 50 = 2.4, which is column 2. With faceH 20,
    // column 2 and row 3 make index 43.
    s32 gx = Math_TruncS32((x * m->faceScale - m->faceOriginX) / m->faceCellX);
    s32 gz = Math_TruncS32((z * m->faceScale - m->faceOriginZ) / m->faceCellZ);
    if (gx < 0 || gx >= m->faceW || gz < 0 || gz >= m->faceH) return -1;
    return gz + gx * m->faceH;
}

// The extra table lets several cells share one span. The cell is not tested here, so callers must
// pass an index inside the grid.
const CellSpan* spanOf(const TrackCollisionMesh* m, s32 cell) { return &m->spans[m->cellSpan[cell]]; }

s32 clampTo(s32 v, s32 hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Bits run from the top of each byte: id 10 is in byte 1 under mask 32.
bool isSeen(u32 id) { return gFaceSeenBitmap[id >> 3] & (128 >> (id & 7)); }
}  // namespace

s32 Track_CheckMesh(const TrackCollisionMesh* m, const void* block, u32 size) {
    // Cleared before any test, so a refused mesh also ends the answers for the one that passed
    // earlier.
    sCheckedMesh = nullptr;
    if (!m || !block) return refuse("no mesh");
    Range r = {GamePtr<void>::toAddr(block), u64(GamePtr<void>::toAddr(block)) + size};
    // The record itself must be inside the block before any of its fields is read.
    if (!r.holds(GamePtr<const void>::toAddr(m), 1, sizeof(TrackCollisionMesh), 4))
        return refuse("the mesh record lies outside its block");
    if (m->coarseW < 1 || m->coarseH < 1) return refuse("the object grid has no cells");
    if (m->faceW < 1 || m->faceH < 1) return refuse("the face grid has no cells");
    // The cell sizes are divisors in the position lookups, as are the object cell sizes tested
    // below.
    if (m->faceCellX < 1 || m->faceCellZ < 1) return refuse("a face cell size is 0");
    if (!(finite(m->faceScale) && m->faceScale > 0) || !(finite(m->scale) && m->scale > 0))
        return refuse("a scale is not a positive number");
    if (!(finite(m->coarseCellX) && m->coarseCellX > 0) || !(finite(m->coarseCellZ) && m->coarseCellZ > 0))
        return refuse("an object cell size is not a positive number");
    // Two 16-bit sizes multiply to at most 4294836225, which still fits in 32 bits.
    u32 cells = u32(m->faceW) * m->faceH;
    if (!r.holds(m->cellSpan.addr, cells, 2, 2)) return refuse("the cell table lies outside the block");
    // Only alignment is tested here, since the extent of the spans and ids is known only from the
    // cells that use them.
    if (m->spans.addr % 4) return refuse("the span table lies outside the block");
    if (m->faceIds.addr % 2) return refuse("the face-id table lies outside the block");
    // The ids every cell reaches, checked once whatever the number of cells
    // that list them: the smallest first and the largest end of their spans.
    u32 firstId = 0xFFFFFFFFu, endId = 0;
    for (u32 c = 0; c < cells; c++) {
        u32 s = m->cellSpan[c];
        if (!r.holds(m->spans.addr, u64(s) + 1, sizeof(CellSpan), 4))
            return refuse("a cell's span lies outside the block");
        const CellSpan* span = &m->spans[s];
        u32 first = span->first, count = span->count;
        // An empty span reads no ids, so its first index may be anything.
        if (count == 0) continue;
        if (!r.holds(m->faceIds.addr, u64(first) + count, 2, 2))
            return refuse("a cell's face ids lie outside the block");
        // Spans 0 to 3 and 10 to 12, ends excluded, merge into one range from 0 to 12, and
        // checkFaces reads each entry once.
        if (first < firstId) firstId = first;
        if (first + count > endId) endId = first + count;
    }
    // When no cell lists a face, endId is still 0 and the mesh passes with nothing to check.
    if (endId > firstId && checkFaces(m, r, firstId, endId) != 0) return -1;
    sCheckedMesh = m;
    sCapLogged = false;
    return 0;
}

void Track_ForgetMesh(void) { sCheckedMesh = nullptr; }

// The comparison is by address, so loading another track makes this null until Track_CheckMesh has
// accepted the new mesh.
TrackCollisionMesh* Track_GetMesh(void) {
    Game* g = gGame;
    if (!g) return nullptr;
    Race* race = g->race;
    if (!race) return nullptr;
    TrackRoot* root = race->trackRoot;
    if (!root) return nullptr;
    TrackCollisionMesh* m = root->data;
    return m && m == sCheckedMesh ? m : nullptr;
}

// -1 means there is no mesh; a position outside the grid gets the nearest border cell.
s32 Track_GetGridCell(Vec3f pos) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return -1;
    s32 cx = clampTo(Math_TruncS32((pos.x - m->coarseOriginX) / m->coarseCellX), m->coarseW - 1);
    s32 cz = clampTo(Math_TruncS32((pos.z - m->coarseOriginZ) / m->coarseCellZ), m->coarseH - 1);
    return cz + cx * m->coarseH;
}

s32 Car_GetGridCell(Car* car) { return Track_GetGridCell(car->rb.body.state.pos); }

void Track_PosToCoarseCell(const Vec3f* pos, u8* outX, u8* outZ) {
    *outX = *outZ = 0;
    // This pointer leads to the coarseW field, 4 bytes into the mesh record, which is why it is
    // compared with the checked mesh plus 4.
    const u8* grid = gTrackMeshGrid;
    // Only the grid of the checked mesh: its sizes and cells are known good.
    if (!grid || !sCheckedMesh || grid != reinterpret_cast<const u8*>(sCheckedMesh) + 4) return;
    const TrackCollisionMesh* m = sCheckedMesh;
    *outX = u8(clampTo(Math_TruncS32((pos->x - m->coarseOriginX) / m->coarseCellX), m->coarseW - 1));
    *outZ = u8(clampTo(Math_TruncS32((pos->z - m->coarseOriginZ) / m->coarseCellZ), m->coarseH - 1));
}

f32 Track_GetScale(void) {
    Game* g = gGame;
    u8* grid = gTrackMeshGrid;
    if (!g || g->kind != 2 || !grid) return 1.0f;
    // Byte 12 from the grid pointer is byte 16 of the mesh record, its scale field.
    return *reinterpret_cast<f32*>(grid + 12);
}

// Unlike cellIndexOf this does not apply faceScale, so callers scale first, as Track_GetCellsInBox
// does. The -1 pair given without a mesh looks the same as a cell outside the grid.
void Track_PosToCell(s32* outX, s32* outZ, f32 x, f32 z) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) {
        *outX = *outZ = -1;
        return;
    }
    *outX = Math_TruncS32((x - m->faceOriginX) / m->faceCellX);
    *outZ = Math_TruncS32((z - m->faceOriginZ) / m->faceCellZ);
}

s32 Track_GetCellIndex(f32 x, f32 z) {
    TrackCollisionMesh* m = Track_GetMesh();
    return m ? cellIndexOf(m, x, z) : -1;
}

// Solid means that the cell lists at least one face; height plays no part.
u8 Track_IsGridCellSolid(const Vec3f* pos) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return 0;
    s32 cell = cellIndexOf(m, pos->x, pos->z);
    return cell >= 0 && spanOf(m, cell)->count != 0;
}

void Track_ClearCellBitmap(void) { memset(gFaceSeenBitmap, 0, sizeof gFaceSeenBitmap); }

// The first pass sets a bit for each face, and the second takes a face at its first set bit and
// clears it. A face listed in two cells is therefore returned once, and a query that runs to its
// end leaves its own bits clear without wiping the whole bitmap.
void Track_CollectCellItems(s32* out, s32* outCount, s32 max, s32 x0, s32 z0, s32 x1, s32 z1) {
    *outCount = 0;
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m || z0 > z1 || max <= 0) return;
    s32 w = m->faceW, h = m->faceH;
    const u16* ids = m->faceIds;
    for (s32 z = z0; z <= z1; z++)
        for (s32 x = x0; x <= x1; x++) {
            if (x < 0 || x >= w || z < 0 || z >= h) continue;
            const CellSpan* s = spanOf(m, z + x * h);
            for (u32 k = s->first, end = k + s->count; k < end; k++) {
                u32 id = ids[k];
                gFaceSeenBitmap[id >> 3] |= u8(128 >> (id & 7));
            }
        }
    s32 count = 0;
    for (s32 z = z0; z <= z1; z++)
        for (s32 x = x0; x <= x1; x++) {
            if (x < 0 || x >= w || z < 0 || z >= h) continue;
            const CellSpan* s = spanOf(m, z + x * h);
            for (u32 k = s->first, end = k + s->count; k < end; k++) {
                u32 id = ids[k];
                if (!isSeen(id)) continue;
                // Tested after isSeen, so a full buffer counts as overflow only when another new
                // face turns up, not for repeats.
                if (count == max) {
                    // Faces past the cap are left out of this query (the
                    // console did the same); say so once per mesh, as
                    // a car may then miss a wall.
                    if (!sCapLogged) {
                        sCapLogged = true;
                        Port_Log("track: a query found more than %d faces; the rest are left out", max);
                    }
                    *outCount = count;
                    return;
                }
                gFaceSeenBitmap[id >> 3] &= u8(~(128 >> (id & 7)));
                out[count++] = s32(id);
            }
        }
    *outCount = count;
}

s32 Track_GetCellsInBox(const Vec3f* a, const Vec3f* b, s32* out, s32 max) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return 0;
    f32 s = m->faceScale;
    // Sorting lets a and b be any two opposite corners. Height is ignored, so faces above and
    // below the box are collected too.
    f32 minX = (a->x < b->x ? a->x : b->x) * s, maxX = (a->x < b->x ? b->x : a->x) * s;
    f32 minZ = (a->z < b->z ? a->z : b->z) * s, maxZ = (a->z < b->z ? b->z : a->z) * s;
    s32 x0, z0, x1, z1;
    Track_PosToCell(&x0, &z0, minX, minZ);
    Track_PosToCell(&x1, &z1, maxX, maxZ);
    // A box wholly outside the grid still collects the border cells nearest to it.
    s32 wl = m->faceW - 1, hl = m->faceH - 1;
    x0 = clampTo(x0, wl), x1 = clampTo(x1, wl), z0 = clampTo(z0, hl), z1 = clampTo(z1, hl);
    s32 n = 0;
    Track_CollectCellItems(out, &n, max, x0, z0, x1, z1);
    return n;
}

// The search covers a square of whole cells, so some polygons may lie beyond the radius and
// callers must still test distance. polys needs room for kFacesInRadiusMax entries.
s32 Track_GetFacesInRadius(const Vec3f* center, f32 radius, Poly* polys) {
    Vec3f lo = {center->x - radius, center->y, center->z - radius};
    Vec3f hi = {center->x + radius, center->y, center->z + radius};
    s32 ids[kFacesInRadiusMax];
    s32 n = Track_GetCellsInBox(&lo, &hi, ids, kFacesInRadiusMax);
    for (s32 i = 0; i < n; i++) Track_GetFace(&polys[i], ids[i]);
    return n;
}

// The result points into the mesh's own table and is not a copy. An empty cell gives a non-null
// pointer with a count of 0, so test the count.
const u16* Track_GetCellFaceIds(s32 cell, u32* count) {
    *count = 0;
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m || cell < 0 || cell >= s32(m->faceW) * m->faceH) return nullptr;
    const CellSpan* s = spanOf(m, cell);
    *count = s->count;
    return m->faceIds.get() + s->first;
}

// index is not checked against the mesh, so it must be an id that came from its face grid.
void Track_GetFace(Poly* out, s32 index) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) {
        memset(out, 0, sizeof *out);
        return;
    }
    TrackFace* f = &m->faces[index];
    out->surface = Surface_GetType(f->texture);
    // The normal is copied as one block, so its floats are made native first.
    Port_Convert(&f->normal, 3, 4);
    memcpy(&out->normal, &f->normal, sizeof out->normal);
    s32 count = f->count;
    out->count = count;
    const TrackVertex* verts = m->verts;
    for (s32 k = 0; k < count; k++) out->v[k] = loadVec(verts[f->v[k]].pos);
}

TrackFace* Car_GetFaceUnder(Car* car) {
    s32 cached = car->faceUnder;
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return nullptr;
    if (cached >= 0) return &m->faces[cached];
    if (cached == kFaceUnderNone) return nullptr;
    // Stored before the search so that each way of finding nothing leaves a cached miss, and later
    // calls skip the search until World_UpdateEffects resets it.
    car->faceUnder = kFaceUnderNone;
    f32 x = car->rb.body.state.pos.x, z = car->rb.body.state.pos.z;
    s32 cell = cellIndexOf(m, x, z);
    if (cell < 0) return nullptr;
    const CellSpan* s = spanOf(m, cell);
    const u16* ids = m->faceIds;
    const TrackVertex* verts = m->verts;
    // Height is not compared, so where faces overlap the first one listed in the cell wins.
    for (u32 k = s->first, end = k + s->count; k < end; k++) {
        u32 id = ids[k];
        TrackFace* f = &m->faces[id];
        s32 n = f->count;
        bool inside = true;
        if (n != 0) {
            Vec3f v[4];
            for (s32 i = 0; i < n; i++) v[i] = loadVec(verts[f->v[i]].pos);
            // p trails i and starts at the last corner, which closes the polygon. The sign tells
            // the side of each edge: for an edge from x 0, z 0 to x 0, z 10 the value is 10 * x,
            // so a point at x = -1 is outside and one on the edge counts as inside.
            for (s32 i = 0, p = n - 1; i < n && inside; p = i++)
                if ((v[i].z - v[p].z) * (x - v[p].x) - (v[i].x - v[p].x) * (z - v[p].z) < 0) inside = false;
        }
        if (inside) {
            car->faceUnder = s32(id);
            return f;
        }
    }
    return nullptr;
}

s32 Track_LineOfSight(const Vec3f* from, const Vec3f* to) {
    TrackCollisionMesh* m = Track_GetMesh();
    if (!m) return 0;
    Vec3f a = *from, d = {to->x - a.x, to->y - a.y, to->z - a.z};
    f32 len;
    Vec3f_Length(&len, &d);
    // The segment is cut into pieces of at most about 20 units so that each box covers few cells:
    // a length of 130 gives 7 pieces. Beyond 50 pieces they grow longer instead.
    s32 n = Math_TruncS32(f64(len) * 0.05) + 1;
    if (n > 50) n = 50;
    f32 step = 1.0f / f32(n);
    Vec3f start = a;
    s32 ids[kLineOfSightIds];
    for (s32 i = 1; i <= n; i++) {
        f32 f = f32(i) * step;
        // Each end is worked out from the original start, so rounding errors do not add up along
        // the line.
        Vec3f end = {a.x + d.x * f, a.y + d.y * f, a.z + d.z * f};
        s32 count = Track_GetCellsInBox(&start, &end, ids, kLineOfSightIds);
        for (s32 k = 0; k < count; k++) {
            if (m->faces[ids[k]].flags & kFaceSeeThrough) continue;
            Poly poly;
            Track_GetFace(&poly, ids[k]);
            Vec3f hit, on;
            f32 t;
            if (Poly_SegmentHit(&poly, 0.1f, &start, &end, &hit, &on, &t) && t > 0 && t < 1) return 1;
        }
        start = end;
    }
    return 0;
}

// With n of 0 or less, or a null allocation, the capacity is 0 and Surface_AddTexture only logs. A
// previous table is not freed here, so Surface_FreeTable must come first.
void Surface_InitTable(s32 n) {
    s32* table = n > 0 ? static_cast<s32*>(Mem_Alloc(u32(n) * 4)) : nullptr;
    gSurfaceTable = table;
    gSurfaceCount = 0;
    sSurfaceCapacity = table ? n : 0;
}

// Types are appended, and a face's texture field is the index into them, so the order of calls
// must follow the track's texture order.
void Surface_AddTexture(s32 key) {
    s32* table = gSurfaceTable;
    s32 count = gSurfaceCount;
    if (!table || count >= sSurfaceCapacity) {
        Port_Log("track: surface table full (%d entries): texture %d gets no surface", sSurfaceCapacity, key);
        return;
    }
    // Type 0 stands for a key that has no row.
    s32 type = 0;
    // The table ends at its -1 row, and at the end of the data segment for a
    // cart whose table has none.
    for (u32 addr = GameAddr::kSurfaceKeys; addr + sizeof(SurfaceKey) <= kDataSegEnd; addr += sizeof(SurfaceKey)) {
        const SurfaceKey* row = reinterpret_cast<const SurfaceKey*>(uintptr_t(addr));
        s32 k = row->key;
        if (k == -1) break;
        if (k == key) {
            type = row->type;
            break;
        }
    }
    table[count] = type;
    gSurfaceCount = count + 1;
}

s32 Surface_GetType(s32 index) {
    s32* table = gSurfaceTable;
    if (!table || index < 0 || index >= gSurfaceCount) return 0;
    // Only the low byte counts, and it is read as signed, so a stored 255 comes back as -1.
    return s8(table[index] & 0xFF);
}

void Surface_FreeTable(void) {
    Mem_Free(gSurfaceTable);
    // The null pointer is what makes Surface_GetType answer 0 from here on, as gSurfaceCount keeps
    // its value until the next Surface_InitTable.
    gSurfaceTable = nullptr;
    sSurfaceCapacity = 0;
}

// Unlisted types, including the 0 of an unknown texture, get 1.25, the highest grip here. Type 6
// alone changes the restitution.
void Surface_GetGrip(s32 type, SurfaceGrip* out) {
    f32 restitution = 0.1f, grip;
    switch (type) {
    case 2: grip = 0.65f; break;
    case 3: case 7: grip = 0.95f; break;
    case 4: grip = 0.8f; break;
    case 5: case 8: case 10: grip = 1.1f; break;
    case 6: restitution = 0.25f, grip = 1.1f; break;
    default: grip = 1.25f; break;
    }
    out->restitution = restitution;
    out->grip = grip;
    out->grip2 = grip;
    out->type = type;
}
